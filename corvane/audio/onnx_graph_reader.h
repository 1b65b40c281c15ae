#pragma once
// A minimal reader of an ONNX model file: the operator types of the graph's
// nodes in order, the names of its inputs and outputs, and its initializers
// (name, shape, element type, and the values of the float ones). Enough to
// check that a file holds the graph a hand-written forward pass expects and
// to take its weights; attributes, value infos and everything else in the
// file are skipped. The format is protobuf's wire format: varint keys,
// varints, fixed-width numbers and length-delimited fields.
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane {

// The file is not a readable ONNX model (truncated, an unknown wire type, a
// length past its end, tensor data that does not match its shape).
class OnnxFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// TensorProto.DataType values the reader tells apart.
inline constexpr std::int32_t ONNX_FLOAT = 1;
inline constexpr std::int32_t ONNX_INT64 = 7;

struct OnnxTensor {
  std::string name = {};
  std::vector<std::int64_t> dims = {};
  std::int32_t data_type = 0;
  // Filled for float tensors only, in row-major order; its size is the
  // product of dims.
  std::vector<float> floats = {};
};

struct OnnxGraph {
  std::vector<std::string> op_types = {};
  std::vector<std::string> inputs = {};
  std::vector<std::string> outputs = {};
  std::vector<OnnxTensor> initializers = {};

  // The initializer called `name`, or nullptr.
  const OnnxTensor* initializer(const std::string& name) const;
};

// "[2, 1, 128]".
std::string onnx_shape_text(const std::vector<std::int64_t>& dims);

// Parses a serialised ModelProto. Throws OnnxFormatError.
OnnxGraph parse_onnx_graph(std::span<const unsigned char> bytes);
// Reads and parses the file; throws OnnxFormatError also when it cannot be
// read.
OnnxGraph read_onnx_graph(const std::filesystem::path& path);

}  // namespace corvane

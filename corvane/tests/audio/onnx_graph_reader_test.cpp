// The model file reader on hand-encoded messages (both encodings protobuf
// allows for repeated numbers, fields it does not know, every wire type)
// and on broken input, including the real model file cut short.
#include "corvane/audio/onnx_graph_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corvane/audio/vad_model.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

using platform::testing::TempDir;

// Writes seven bits at a time, lowest group first, and sets the high bit on a byte when more
// follow. For 300 the low group 0x2c becomes 0xac and the rest is 0x02. The loop tests at its end
// so that zero still gives one byte.
std::string varint(std::uint64_t value) {
  std::string out;
  do {
    unsigned char byte = value & 0x7f;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out.push_back(static_cast<char>(byte));
  } while (value != 0);
  return out;
}

// Packs the field number above the three wire type bits, so key(7, 2) is 58, one byte, while field
// 99 needs two. The number is widened before the shift so that large field numbers keep their top
// bits.
std::string key(std::uint32_t number, std::uint32_t wire_type) {
  return varint(std::uint64_t{number} << 3 | wire_type);
}
std::string number_field(std::uint32_t number, std::uint64_t value) { return key(number, 0) + varint(value); }
// The length is taken from the finished payload, so nested calls build messages whose lengths
// agree from the inside out.
std::string bytes_field(std::uint32_t number, const std::string& bytes) {
  return key(number, 2) + varint(bytes.size()) + bytes;
}

// Copies the floats in the host's byte order, which is what protobuf expects on a little-endian
// machine.
std::string float_bytes(const std::vector<float>& values) {
  std::string out(values.size() * sizeof(float), '\0');
  std::memcpy(out.data(), values.data(), out.size());
  return out;
}

// Fields of every wire type under numbers no message here uses.
std::string unknown_fields() {
  // Covers a varint, a fixed64, a fixed32 and a length-delimited field in turn. A reader that
  // skips one by the wrong number of bytes misreads whatever comes after it.
  return number_field(99, 300) + key(98, 1) + std::string(8, '\x7f') + key(97, 5) + std::string(4, '\x01') +
         bytes_field(96, "ignored");
}

// The text in field 2 is not an encoded message, so the tests rely on the reader passing over it
// without decoding it.
std::string value_info(const std::string& name) { return bytes_field(1, name) + bytes_field(2, "type"); }
// A graph's node field.
std::string node(const std::string& op) {
  // The outer field 1 is the graph's own, so results can be joined straight into a graph; the op
  // type sits in the inner field 4.
  return bytes_field(1, bytes_field(1, "in") + bytes_field(2, "out") + bytes_field(4, op));
}
// The graph is field 7, with other fields on both sides that the reader has to step over.
std::string model_of(const std::string& graph) {
  return number_field(1, 6) + bytes_field(2, "maker") + bytes_field(7, graph) + bytes_field(8, number_field(2, 11));
}
std::vector<unsigned char> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

TEST(OnnxGraphReader, ReadsNodesValuesAndTensorsInEitherEncoding) {
  // dims packed, values as packed float_data
  const std::string listed = bytes_field(1, varint(2) + varint(3)) + number_field(2, ONNX_FLOAT) +
                             bytes_field(4, float_bytes({1, 2, 3, 4, 5, 6})) + bytes_field(8, "listed");
  // dims one by one, values as raw bytes, the name first
  const std::string raw = bytes_field(8, "raw") + number_field(1, 2) + number_field(1, 1) +
                          number_field(2, ONNX_FLOAT) + unknown_fields() + bytes_field(9, float_bytes({-0.5f, 7.25f}));
  // unpacked float_data: one fixed32 field a value
  std::string single = bytes_field(8, "single") + number_field(1, 2) + number_field(2, ONNX_FLOAT);
  // Writes a separate key and four bytes for each value, where the packed form has one key and one
  // length for the whole list.
  for (float v : {0.125f, -3.0f}) single += key(4, 5) + float_bytes({v});
  // An int64 tensor keeps its name, dims and type, but its value does not end up in floats, which
  // is expected to be empty.
  const std::string ints =
      bytes_field(8, "ints") + number_field(1, 1) + number_field(2, ONNX_INT64) + bytes_field(7, varint(5));
  // Other fields stand between the two nodes, so repeated entries must be gathered in order even
  // when they are not adjacent.
  const std::string graph = node("Conv") + bytes_field(2, "name") + unknown_fields() + node("Relu") +
                            bytes_field(5, listed) + bytes_field(5, raw) + bytes_field(5, single) +
                            bytes_field(5, ints) + bytes_field(11, value_info("input")) +
                            bytes_field(11, value_info("state")) + bytes_field(12, value_info("output"));

  const OnnxGraph parsed = parse_onnx_graph(bytes_of(unknown_fields() + model_of(graph)));
  EXPECT_EQ(parsed.op_types, (std::vector<std::string>{"Conv", "Relu"}));
  EXPECT_EQ(parsed.inputs, (std::vector<std::string>{"input", "state"}));
  EXPECT_EQ(parsed.outputs, (std::vector<std::string>{"output"}));
  ASSERT_EQ(parsed.initializers.size(), 4u);
  struct Expected {
    const char* name;
    std::vector<std::int64_t> dims;
    std::int32_t type;
    std::vector<float> floats;
  };
  // The values are exact in binary, so the floats can be compared for equality.
  const std::vector<Expected> expected = {
      {"listed", {2, 3}, ONNX_FLOAT, {1, 2, 3, 4, 5, 6}},
      {"raw", {2, 1}, ONNX_FLOAT, {-0.5f, 7.25f}},
      {"single", {2}, ONNX_FLOAT, {0.125f, -3.0f}},
      {"ints", {1}, ONNX_INT64, {}},
  };
  for (const Expected& e : expected) {
    const OnnxTensor* tensor = parsed.initializer(e.name);
    ASSERT_NE(tensor, nullptr) << e.name;
    EXPECT_EQ(tensor->dims, e.dims) << e.name;
    EXPECT_EQ(tensor->data_type, e.type) << e.name;
    EXPECT_EQ(tensor->floats, e.floats) << e.name;
  }
  EXPECT_EQ(parsed.initializer("absent"), nullptr);
}

TEST(OnnxGraphReader, BrokenMessagesAreFormatErrors) {
  // The shape is 2 by 2, so a complete tensor needs four floats, or 16 bytes. The cases below give
  // it 12 bytes, none, and 15, which is not a multiple of four.
  const std::string tensor_head =
      bytes_field(8, "w") + number_field(1, 2) + number_field(1, 2) + number_field(2, ONNX_FLOAT);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The length case promises 50 bytes and supplies 5. A 64-bit varint needs at most ten bytes, so
  // an eleventh is an error. The dimension -1 is cast to unsigned and travels as a ten-byte
  // varint.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"no graph", number_field(1, 6)},
      {"length past the end", key(7, 2) + varint(50) + "short"},
      {"a group (wire type 3)", key(7, 3)},
      {"wire type 7", key(7, 7)},
      {"field number zero", key(0, 0) + varint(1)},
      {"an eleven-byte number", key(1, 0) + std::string(10, '\x80') + "\x01"},
      {"a number cut off", key(1, 0) + "\x80"},
      {"a fixed64 cut off", key(9, 1) + "abc"},
      {"fewer values than the shape", model_of(bytes_field(5, tensor_head + bytes_field(9, float_bytes({1, 2, 3}))))},
      {"no values at all", model_of(bytes_field(5, tensor_head))},
      {"raw data not whole floats", model_of(bytes_field(5, tensor_head + bytes_field(9, std::string(15, 'x'))))},
      {"a negative dimension",
       model_of(bytes_field(
           5, bytes_field(8, "w") + number_field(1, static_cast<std::uint64_t>(-1)) + number_field(2, ONNX_FLOAT)))},
      {"a name in a number's encoding", model_of(bytes_field(1, number_field(4, 3)))},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(parse_onnx_graph(bytes_of(c.bytes)), OnnxFormatError) << c.what;
  }
}

TEST(OnnxGraphReader, TheModelFileCutShortOrMissingIsAFormatError) {
  const std::optional<std::filesystem::path> model = SileroVad::bundled_model_path(VadModelLocations::engine());
  ASSERT_TRUE(model);
  // Binary mode keeps Windows from translating line endings, which would change the bytes.
  std::ifstream in(*model, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that failed to open would read as empty and stop here. The size also makes sure that
  // keeping 100 bytes really is a cut.
  ASSERT_GT(whole.size(), 1000u);
  // The whole file must parse first, so that the failures below come from the cut.
  EXPECT_NO_THROW(parse_onnx_graph(bytes_of(whole)));
  for (const std::size_t keep :
       {std::size_t{1}, std::size_t{100}, whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
    EXPECT_THROW(parse_onnx_graph(bytes_of(whole.substr(0, keep))), OnnxFormatError) << keep << " bytes";
  }
  TempDir dir;
  // A file that cannot be found raises the same error type as a malformed one, so callers need one
  // handler.
  EXPECT_THROW(read_onnx_graph(dir.path() / "absent.onnx"), OnnxFormatError);
}

}  // namespace
}  // namespace corvane

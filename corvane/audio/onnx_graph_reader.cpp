/*
 * Reads the parts of an ONNX model that describe its graph by walking the protobuf wire format
 * directly, without a generated schema. Reader splits a message into fields, and each nested
 * message is handed as a span to a further Reader, from model to graph to node, value or tensor.
 * Fields with unknown numbers are skipped, while malformed ones throw OnnxFormatError. The spans
 * borrow the input buffer, but names and floats are copied into the result, so the buffer may go
 * once parsing returns.
 */
#include "corvane/audio/onnx_graph_reader.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>

namespace corvane {

namespace {

static_assert(std::endian::native == std::endian::little, "tensor data is read as little-endian floats");

// Field numbers of the messages the reader walks.
namespace model_field {
constexpr std::uint32_t kGraph = 7;
}
namespace graph_field {
constexpr std::uint32_t kNode = 1;
constexpr std::uint32_t kInitializer = 5;
constexpr std::uint32_t kInput = 11;
constexpr std::uint32_t kOutput = 12;
}  // namespace graph_field
namespace node_field {
constexpr std::uint32_t kOpType = 4;
}
namespace value_info_field {
constexpr std::uint32_t kName = 1;
}
namespace tensor_field {
constexpr std::uint32_t kDims = 1;
constexpr std::uint32_t kDataType = 2;
constexpr std::uint32_t kFloatData = 4;
constexpr std::uint32_t kName = 8;
constexpr std::uint32_t kRawData = 9;
}  // namespace tensor_field

// Being noreturn, it can end varint and stand in the switches without a dummy return value.
[[noreturn]] void fail(const std::string& what) { throw OnnxFormatError("not an ONNX model: " + what); }

// Wire types 3 and 4, the old protobuf groups, are left out, so a field using them is refused in
// next.
enum WireType : std::uint32_t { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kFixed32 = 5 };

// Either varint or bytes is filled, depending on the wire type. bytes points into the message and
// is valid only as long as that buffer.
struct Field {
  std::uint32_t number = 0;
  std::uint32_t wire_type = 0;
  std::uint64_t varint = 0;                   // kVarint
  std::span<const unsigned char> bytes = {};  // kLengthDelimited, kFixed32, kFixed64
};

// Walks the fields of one message.
class Reader {
 public:
  explicit Reader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

  bool done() const { return at_ == bytes_.size(); }

  // The key holds the wire type in its low three bits and the field number above them: 0x3A is 58,
  // so number 7 with type 2, which is how the graph field of a model begins. Call it only while
  // done() is false; at the end it fails as cut off.
  Field next() {
    const std::uint64_t key = varint();
    Field field;
    field.number = static_cast<std::uint32_t>(key >> 3);
    field.wire_type = static_cast<std::uint32_t>(key & 7);
    // The range test uses the full key, because field.number has already been narrowed to 32 bits.
    if (field.number == 0 || key >> 3 > std::numeric_limits<std::uint32_t>::max()) fail("a field number out of range");
    switch (field.wire_type) {
      case kVarint:
        field.varint = varint();
        break;
      case kFixed64:
        field.bytes = take(8);
        break;
      case kFixed32:
        field.bytes = take(4);
        break;
      case kLengthDelimited: {
        const std::uint64_t length = varint();
        // Compared as 64 bits before the cast below, which could shorten a huge length where
        // size_t is smaller.
        if (length > bytes_.size() - at_) fail("a field longer than what is left of the file");
        field.bytes = take(static_cast<std::size_t>(length));
        break;
      }
      default:
        fail("wire type " + std::to_string(field.wire_type));
    }
    return field;
  }

  // Seven bits per byte, lowest group first, with the high bit meaning that more follow: 0x96 0x01
  // gives 22 + (1 << 7) = 150. Shifts 0 to 63 allow ten bytes.
  std::uint64_t varint() {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (done()) fail("a number cut off by the end of the file");
      const unsigned char byte = bytes_[at_++];
      value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) return value;
    }
    fail("a number longer than ten bytes");
  }

 private:
  std::span<const unsigned char> take(std::size_t count) {
    // at_ never passes the size, so this subtraction cannot wrap, whereas at_ + count could.
    if (count > bytes_.size() - at_) fail("a value cut off by the end of the file");
    const std::span<const unsigned char> out = bytes_.subspan(at_, count);
    at_ += count;
    return out;
  }

  std::span<const unsigned char> bytes_;
  std::size_t at_ = 0;
};

// Hands back the field it was given, so a caller can check the encoding and use the field in one
// expression.
const Field& expect(const Field& field, std::uint32_t wire_type, const char* what) {
  if (field.wire_type != wire_type) fail(std::string("unexpected encoding of ") + what);
  return field;
}

std::string text_of(const Field& field, const char* what) {
  expect(field, kLengthDelimited, what);
  return {field.bytes.begin(), field.bytes.end()};
}

// Adds to what out already holds, as a list of floats may be spread over several fields; 8 bytes
// add two values.
void append_floats(std::vector<float>& out, std::span<const unsigned char> bytes, const std::string& tensor) {
  if (bytes.size() % sizeof(float) != 0) fail("the data of " + tensor + " is not a whole number of floats");
  const std::size_t first = out.size();
  out.resize(first + bytes.size() / sizeof(float));
  std::memcpy(out.data() + first, bytes.data(), bytes.size());
}

// Fields may come in any order, so the values are gathered first, and the shape and count are
// checked only after the loop.
OnnxTensor parse_tensor(std::span<const unsigned char> bytes) {
  OnnxTensor tensor;
  std::vector<float> raw;
  std::vector<float> listed;
  bool has_raw = false;
  Reader reader(bytes);
  while (!reader.done()) {
    const Field field = reader.next();
    switch (field.number) {
      case tensor_field::kDims:
        // Dims may come one per field or packed into a single run of varints; both forms append,
        // so they can also be mixed.
        if (field.wire_type == kVarint) {
          tensor.dims.push_back(static_cast<std::int64_t>(field.varint));
        } else {
          Reader packed(expect(field, kLengthDelimited, "a tensor's dims").bytes);
          while (!packed.done()) tensor.dims.push_back(static_cast<std::int64_t>(packed.varint()));
        }
        break;
      case tensor_field::kDataType:
        tensor.data_type = static_cast<std::int32_t>(expect(field, kVarint, "a tensor's type").varint);
        break;
      case tensor_field::kName:
        tensor.name = text_of(field, "a tensor's name");
        break;
      case tensor_field::kRawData:
        expect(field, kLengthDelimited, "a tensor's data");
        has_raw = true;
        // A repeated raw field replaces the earlier one, whereas the float list below accumulates.
        raw.clear();
        append_floats(raw, field.bytes, "a tensor");
        break;
      case tensor_field::kFloatData:
        // A packed list arrives as one run of bytes and an unpacked one as 4 bytes per field; both
        // go through append_floats.
        if (field.wire_type != kLengthDelimited && field.wire_type != kFixed32) {
          fail("unexpected encoding of a tensor's data");
        }
        append_floats(listed, field.bytes, "a tensor");
        break;
      default:
        break;
    }
  }
  // Another element type returns with its name, type and dims but no values, and its shape is not
  // checked.
  if (tensor.data_type != ONNX_FLOAT) return tensor;

  // Starting from 1 makes a tensor without dims a scalar that must hold one value.
  std::uint64_t count = 1;
  for (std::int64_t dim : tensor.dims) {
    // Tests by division before multiplying, so count stays within 32 bits: for 65536 x 65536 the
    // limit is 65535 at the second dim, and the tensor is refused. A zero dim skips the division
    // and makes the count 0.
    if (dim < 0 || (dim > 0 && count > std::numeric_limits<std::uint32_t>::max() / static_cast<std::uint64_t>(dim))) {
      fail("initializer " + tensor.name + " has the shape " + onnx_shape_text(tensor.dims));
    }
    count *= static_cast<std::uint64_t>(dim);
  }
  // Raw data wins when both forms are present, even if it is empty.
  tensor.floats = has_raw ? std::move(raw) : std::move(listed);
  if (tensor.floats.size() != count) {
    fail("initializer " + tensor.name + " holds " + std::to_string(tensor.floats.size()) + " values for the shape " +
         onnx_shape_text(tensor.dims));
  }
  return tensor;
}

// The string field `number` of a message (the last one when repeated).
std::string string_field(std::span<const unsigned char> bytes, std::uint32_t number, const char* what) {
  // Stays empty when the message lacks the field.
  std::string text;
  Reader reader(bytes);
  while (!reader.done()) {
    const Field field = reader.next();
    if (field.number == number) text = text_of(field, what);
  }
  return text;
}

OnnxGraph parse_graph(std::span<const unsigned char> bytes) {
  OnnxGraph graph;
  Reader reader(bytes);
  while (!reader.done()) {
    const Field field = reader.next();
    switch (field.number) {
      case graph_field::kNode:
        // Each node adds one entry, even an empty one, so op_types follows the nodes in file
        // order.
        graph.op_types.push_back(
            string_field(expect(field, kLengthDelimited, "a node").bytes, node_field::kOpType, "an operator type"));
        break;
      case graph_field::kInitializer:
        graph.initializers.push_back(parse_tensor(expect(field, kLengthDelimited, "an initializer").bytes));
        break;
      case graph_field::kInput:
        graph.inputs.push_back(
            string_field(expect(field, kLengthDelimited, "an input").bytes, value_info_field::kName, "a value's name"));
        break;
      case graph_field::kOutput:
        graph.outputs.push_back(string_field(expect(field, kLengthDelimited, "an output").bytes,
                                             value_info_field::kName, "a value's name"));
        break;
      default:
        break;
    }
  }
  return graph;
}

}  // namespace

// Gives "[2, 3]" for two dims and "[]" for a scalar.
std::string onnx_shape_text(const std::vector<std::int64_t>& dims) {
  std::string text = "[";
  for (std::size_t i = 0; i < dims.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(dims[i]);
  }
  text += "]";
  return text;
}

// Searches in file order and returns the first match, or null. The pointer refers into
// initializers and is valid only while that vector is unchanged.
const OnnxTensor* OnnxGraph::initializer(const std::string& name) const {
  for (const OnnxTensor& tensor : initializers) {
    if (tensor.name == name) return &tensor;
  }
  return nullptr;
}

OnnxGraph parse_onnx_graph(std::span<const unsigned char> bytes) {
  std::optional<OnnxGraph> graph;
  Reader reader(bytes);
  while (!reader.done()) {
    const Field field = reader.next();
    // A later graph field replaces an earlier one; the two are not merged.
    if (field.number == model_field::kGraph) graph = parse_graph(expect(field, kLengthDelimited, "the graph").bytes);
  }
  if (!graph) fail("no graph");
  return std::move(*graph);
}

OnnxGraph read_onnx_graph(const std::filesystem::path& path) {
  // Opened at the end, so that tellg below gives the file's size.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw OnnxFormatError("cannot open " + path.string());
  const std::streamoff size = in.tellg();
  // tellg returns -1 on failure, which must be caught before the cast to an unsigned size.
  if (size < 0) throw OnnxFormatError("cannot read " + path.string());
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  // A read that comes up short is an error, so a partly filled buffer is not parsed.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) throw OnnxFormatError("cannot read " + path.string());
  return parse_onnx_graph(bytes);
}

}  // namespace corvane

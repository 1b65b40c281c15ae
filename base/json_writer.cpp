#include "base/json_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/text_forms.h"
#include "base/utf.h"

namespace base {
namespace {

void append_hex4(std::string& out, unsigned v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const char text[6] = {'\\', 'u', kDigits[(v >> 12) & 0xF], kDigits[(v >> 8) & 0xF], kDigits[(v >> 4) & 0xF],
                        kDigits[v & 0xF]};
  out.append(text, sizeof text);
}

// The escape of a quote, a backslash or a control character below U+0020;
// false (nothing written) for any other character.
bool append_escape(std::string& out, char32_t c) {
  switch (c) {
    case U'"': out += "\\\""; return true;
    case U'\\': out += "\\\\"; return true;
    case U'\n': out += "\\n"; return true;
    case U'\r': out += "\\r"; return true;
    case U'\t': out += "\\t"; return true;
    case U'\b': out += "\\b"; return true;
    case U'\f': out += "\\f"; return true;
    default:
      if (c >= 0x20) return false;
      append_hex4(out, static_cast<unsigned>(c));
      return true;
  }
}

// The bytes that a JSON string cannot hold as themselves.
constexpr std::array<bool, 256> kEscapedBytes = [] {
  std::array<bool, 256> escaped{};
  for (std::size_t b = 0; b < 0x20; ++b) escaped[b] = true;
  escaped['"'] = true;
  escaped['\\'] = true;
  return escaped;
}();

// The high bit of each of the eight bytes of `word` (read little-endian)
// that needs a closer look: a control character, a quote, a backslash, DEL
// or a non-ASCII byte. Plain runs, most of a long text, are passed over
// eight bytes at a time.
std::uint64_t look_mask(std::uint64_t word) {
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kLows = 0x7F * kOnes;
  constexpr std::uint64_t kHighs = 0x80 * kOnes;
  // The high bit of exactly the zero bytes.
  const auto zero_bytes = [](std::uint64_t w) { return ~(((w & kLows) + kLows) | w | kLows); };
  return zero_bytes(word & (0xE0 * kOnes)) | zero_bytes(word ^ ('"' * kOnes)) | zero_bytes(word ^ ('\\' * kOnes)) |
         zero_bytes(word ^ (0x7F * kOnes)) | (word & kHighs);
}

// Writes `utf8` byte for byte, runs of plain bytes copied whole, when that
// is its whole form: ASCII, or well-formed UTF-8 when non-ASCII stays
// itself. Otherwise takes back what it wrote and returns false. Long texts
// for a language model pass here in one scan.
bool write_plain_bytes(std::string& out, std::string_view utf8, bool ascii_only) {
  const std::size_t mark = out.size();
  // Grown by at least double: a reserve of the exact size would copy the
  // whole text written so far for every string of many short ones.
  const std::size_t needed = mark + utf8.size() + utf8.size() / 8 + 2;
  if (needed > out.capacity()) out.reserve(std::max(needed, 2 * out.capacity()));
  const std::size_t size = utf8.size();
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < size) {
    if (size - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, utf8.data() + i, sizeof word);
      const std::uint64_t mask = look_mask(word);
      if (mask == 0) {
        i += 8;
        continue;
      }
      i += static_cast<std::size_t>(std::countr_zero(mask)) / 8;
    }
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b >= 0x7F) {
      const std::size_t length = b == 0x7F ? 1 : well_formed_sequence_length(utf8, i);
      if (ascii_only || length == 0) {
        out.resize(mark);
        return false;
      }
      i += length;
      continue;
    }
    if (kEscapedBytes[b]) {
      out.append(utf8.data() + run, i - run);
      append_escape(out, b);
      run = i + 1;
    }
    ++i;
  }
  out.append(utf8.data() + run, size - run);
  return true;
}

// A string with the quote, the backslash and the control characters below
// U+0020 escaped, and, when `ascii_only`, every other character outside
// printable ASCII too. Ill-formed UTF-8 is read as U+FFFD rather than
// rejected, so the writer never throws.
void write_string(std::string& out, std::string_view utf8, bool ascii_only) {
  out += '"';
  if (write_plain_bytes(out, utf8, ascii_only)) {
    out += '"';
    return;
  }
  for (const char32_t c : utf8_to_u32(utf8)) {
    if (append_escape(out, c)) continue;
    if (c < 0x7F) {
      out += static_cast<char>(c);
    } else if (!ascii_only) {
      out += u32_to_utf8(c);
    } else if (c < 0x10000) {
      append_hex4(out, static_cast<unsigned>(c));
    } else {
      const unsigned v = static_cast<unsigned>(c) - 0x10000;
      append_hex4(out, 0xD800 + (v >> 10));
      append_hex4(out, 0xDC00 + (v & 0x3FF));
    }
  }
  out += '"';
}

template <class Integer>
void write_integer(std::string& out, Integer value) {
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, static_cast<std::size_t>(end - text));
}

}  // namespace

JsonWriter::JsonWriter(std::string& out, JsonLayout layout)
    : out_(out),
      item_separator_(layout == JsonLayout::canonical_compact || layout == JsonLayout::wire ? "," : ", "),
      key_separator_(layout == JsonLayout::canonical_compact || layout == JsonLayout::wire ? ":" : ": "),
      sort_keys_(layout == JsonLayout::canonical_spaced || layout == JsonLayout::canonical_compact),
      ascii_only_(layout == JsonLayout::canonical_spaced || layout == JsonLayout::canonical_compact),
      nonfinite_as_null_(layout == JsonLayout::wire) {}

void JsonWriter::before_value() {
  if (after_item_) out_ += item_separator_;
  after_item_ = true;
}

void JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  after_item_ = false;
}

void JsonWriter::end_object() {
  out_ += '}';
  after_item_ = true;
}

void JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  after_item_ = false;
}

void JsonWriter::end_array() {
  out_ += ']';
  after_item_ = true;
}

void JsonWriter::key(std::string_view utf8) {
  before_value();
  write_string(out_, utf8, ascii_only_);
  out_ += key_separator_;
  after_item_ = false;
}

void JsonWriter::string(std::string_view utf8) {
  before_value();
  write_string(out_, utf8, ascii_only_);
}

void JsonWriter::integer(std::int64_t value) {
  before_value();
  write_integer(out_, value);
}

void JsonWriter::unsigned_integer(std::uint64_t value) {
  before_value();
  write_integer(out_, value);
}

// Non-finite reals are written NaN, Infinity, -Infinity (null on the wire).
void JsonWriter::real(double value) {
  before_value();
  if (nonfinite_as_null_ && !std::isfinite(value)) {
    out_ += "null";
  } else if (std::isnan(value)) {
    out_ += "NaN";
  } else if (std::isinf(value)) {
    out_ += value < 0 ? "-Infinity" : "Infinity";
  } else {
    out_ += real_text(value);
  }
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

void JsonWriter::value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object:
      begin_object();
      if (sort_keys_) {
        // UTF-8 byte order is code-point order, so a byte-wise sort of the
        // keys gives the same order as sorting the decoded texts.
        std::vector<Json::const_iterator> items;
        items.reserve(value.size());
        for (auto it = value.cbegin(); it != value.cend(); ++it) items.push_back(it);
        std::sort(items.begin(), items.end(), [](const auto& l, const auto& r) { return l.key() < r.key(); });
        for (const auto& it : items) {
          key(it.key());
          this->value(it.value());
        }
      } else {
        for (auto it = value.cbegin(); it != value.cend(); ++it) {
          key(it.key());
          this->value(it.value());
        }
      }
      end_object();
      break;
    case Json::value_t::array:
      begin_array();
      for (const auto& item : value) this->value(item);
      end_array();
      break;
    case Json::value_t::string:
      string(value.get_ref<const Json::string_t&>());
      break;
    case Json::value_t::boolean:
      boolean(value.get<bool>());
      break;
    case Json::value_t::number_integer:
      integer(value.get<Json::number_integer_t>());
      break;
    case Json::value_t::number_unsigned:
      unsigned_integer(value.get<Json::number_unsigned_t>());
      break;
    case Json::value_t::number_float:
      real(value.get<Json::number_float_t>());
      break;
    case Json::value_t::binary:
      // Not produced by this system's records; written as its bytes so the
      // writer stays total.
      begin_array();
      for (const auto b : value.get_binary()) unsigned_integer(b);
      end_array();
      break;
    case Json::value_t::null:
    case Json::value_t::discarded:
      null();
      break;
  }
}

}  // namespace base

#include "base/json.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json_as_given.h"
#include "base/text_forms.h"
#include "base/utf.h"

namespace base {
namespace {

void append_hex4(std::string& out, unsigned v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(v >> shift) & 0xF];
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

// Writes `utf8` byte for byte, runs of plain bytes copied whole, when that
// is its whole form: ASCII, or well-formed UTF-8 when non-ASCII stays
// itself. Otherwise takes back what it wrote and returns false. Long texts
// for a language model pass here in one scan.
bool write_plain_bytes(std::string& out, std::string_view utf8, bool ascii_only) {
  const std::size_t mark = out.size();
  unsigned char seen = 0;
  bool del = false;
  std::size_t run = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    seen |= b;
    del |= b == 0x7F;
    if (b >= 0x20 && b != '"' && b != '\\') continue;
    out.append(utf8.substr(run, i - run));
    append_escape(out, b);
    run = i + 1;
  }
  out.append(utf8.substr(run));
  const bool ascii = seen < 0x80;
  const bool plain = ascii_only ? ascii && !del : ascii || is_valid_utf8(utf8);
  if (!plain) out.resize(mark);
  return plain;
}

// A string with the quote, the backslash and the control characters below
// U+0020 escaped, and, when `ascii_only`, every other character outside
// printable ASCII too. Ill-formed UTF-8 is read as U+FFFD rather than
// rejected, so the writer never throws.
void write_string(std::string& out, std::string_view utf8, bool ascii_only = true) {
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

void write_real(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
  } else if (std::isinf(v)) {
    out += v < 0 ? "-Infinity" : "Infinity";
  } else {
    out += real_text(v);
  }
}

struct Separators {
  std::string_view item;
  std::string_view key;
  bool sort_keys = true;
  bool ascii_only = true;
};

void write_value(std::string& out, const Json& value, const Separators& sep) {
  switch (value.type()) {
    case Json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        break;
      }
      // UTF-8 byte order is code-point order, so a byte-wise sort of the keys
      // gives the same order as sorting the decoded texts.
      auto write_member = [&](const Json::const_iterator& it, bool first) {
        if (!first) out += sep.item;
        write_string(out, it.key(), sep.ascii_only);
        out += sep.key;
        write_value(out, it.value(), sep);
      };
      out += '{';
      if (sep.sort_keys) {
        std::vector<Json::const_iterator> items;
        items.reserve(value.size());
        for (auto it = value.cbegin(); it != value.cend(); ++it) items.push_back(it);
        std::sort(items.begin(), items.end(), [](const auto& l, const auto& r) { return l.key() < r.key(); });
        for (std::size_t i = 0; i < items.size(); ++i) write_member(items[i], i == 0);
      } else {
        for (auto it = value.cbegin(); it != value.cend(); ++it) write_member(it, it == value.cbegin());
      }
      out += '}';
      break;
    }
    case Json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        break;
      }
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += sep.item;
        first = false;
        write_value(out, item, sep);
      }
      out += ']';
      break;
    }
    case Json::value_t::string:
      write_string(out, value.get_ref<const Json::string_t&>(), sep.ascii_only);
      break;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
      out += std::to_string(value.get<Json::number_integer_t>());
      break;
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<Json::number_unsigned_t>());
      break;
    case Json::value_t::number_float:
      write_real(out, value.get<Json::number_float_t>());
      break;
    case Json::value_t::binary: {
      // Not produced by this system's records; written as its bytes so the
      // writer stays total.
      const auto& bytes = value.get_binary();
      if (bytes.empty()) {
        out += "[]";
        break;
      }
      out += '[';
      bool first = true;
      for (const auto b : bytes) {
        if (!first) out += sep.item;
        first = false;
        out += std::to_string(static_cast<unsigned>(b));
      }
      out += ']';
      break;
    }
    case Json::value_t::null:
    case Json::value_t::discarded:
      out += "null";
      break;
  }
}

// What the parser must not be given: a NUL byte, which it takes for the end
// of the text (so whatever follows would go unread), or nesting deeper than
// `max_depth`, which it and every later walk over the value would follow
// down the stack. One pass, no recursion: brackets count only outside
// strings, and a backslash in a string hides the character after it. Other
// faults are left to the parser.
std::optional<JsonParseError> scan_for_parse(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0') {
      return JsonParseError{JsonParseError::Kind::invalid, i + 1,
                            "syntax error at byte " + std::to_string(i + 1) + ": NUL byte in JSON text"};
    }
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > max_depth) {
          return JsonParseError{JsonParseError::Kind::too_deep, i + 1,
                                "nesting deeper than " + std::to_string(max_depth) + " levels at byte " +
                                    std::to_string(i + 1)};
        }
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string canonical_json(const Json& value, JsonSpacing spacing) {
  const Separators sep = spacing == JsonSpacing::compact ? Separators{",", ":"} : Separators{", ", ": "};
  std::string out;
  write_value(out, value, sep);
  return out;
}

std::string as_given_json(const Json& value) {
  std::string out;
  write_value(out, value, Separators{", ", ": ", false, false});
  return out;
}

Json parse_json(std::string_view text, JsonParseError& error, std::size_t max_depth) {
  if (auto fault = scan_for_parse(text, max_depth)) {
    error = std::move(*fault);
    return Json(Json::value_t::discarded);
  }
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& e) {
    error = {JsonParseError::Kind::invalid, e.byte, e.what()};
  } catch (const Json::exception& e) {
    error = {JsonParseError::Kind::invalid, 0, e.what()};
  }
  return Json(Json::value_t::discarded);
}

Json parse_json(std::string_view text, std::string* error) {
  JsonParseError failure;
  Json value = parse_json(text, failure, std::numeric_limits<std::size_t>::max());
  if (value.is_discarded() && error) *error = std::move(failure.message);
  return value;
}

Json parse_outside_json(std::string_view text, JsonParseError& error) {
  return parse_json(text, error, OUTSIDE_JSON_MAX_DEPTH);
}

}  // namespace base

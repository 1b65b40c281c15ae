#include "base/json.h"

#include <limits>
#include <optional>
#include <string_view>

#include "base/json_as_given.h"
#include "base/json_writer.h"

namespace base {
namespace {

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
  std::string out;
  JsonWriter(out, spacing == JsonSpacing::compact ? JsonLayout::canonical_compact : JsonLayout::canonical_spaced)
      .value(value);
  return out;
}

std::string as_given_json(const Json& value) {
  std::string out;
  JsonWriter(out, JsonLayout::as_given).value(value);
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

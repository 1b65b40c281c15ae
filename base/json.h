#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json_fwd.h"

namespace base {

// The canonical byte form used wherever output must be byte-exact: keys sorted
// by code point at every level, ", " between items and ": " after keys, every
// character outside printable ASCII escaped (\n, \r, \t, \b, \f, otherwise
// lowercase \uXXXX with surrogate pairs above the BMP; '/' is not escaped),
// integers as integers and reals in the shortest round-trip form with a ".0"
// or exponent so that a real never reads back as an integer ("0.0", "1e-05",
// "1e+16"). Non-finite reals are written NaN, Infinity, -Infinity.
//
// `spaced` is the default layout; `compact` writes "," and ":" with no spaces
// (for digests of a value, where only the bytes matter).
enum class JsonSpacing { spaced, compact };
std::string canonical_json(const Json& value, JsonSpacing spacing = JsonSpacing::spaced);

// The value, or null when it is absent.
template <class T>
Json json_or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// An empty object with room for `members` members. Growing an ordered
// object's storage copies every member it holds (the key is const, so a
// member cannot be moved), values and all: an object built member by member
// on a hot path reserves first.
inline Json json_object_with_room(std::size_t members) {
  Json object = Json::object();
  object.get_ref<Json::object_t&>().reserve(members);
  return object;
}

// Why text could not be read as JSON.
struct JsonParseError {
  enum class Kind { invalid, too_deep };
  Kind kind = Kind::invalid;
  std::size_t byte = 0;  // 1-based offset of the byte at which reading stopped
  std::string message;
};

// Parses the whole of `text` into an ordered JSON value: a NUL byte is a
// stray byte like any other, not the end of the text. Text whose arrays and
// objects nest deeper than `max_depth` is refused by a linear scan before the
// parser, or anything else that recurses over the value, sees it. Returns a
// discarded value and fills `error` instead of throwing.
Json parse_json(std::string_view text, JsonParseError& error, std::size_t max_depth);

// The same with no depth limit; `error`, when given, receives the message.
// For the program's own text only: JSON from outside goes through
// parse_outside_json.
Json parse_json(std::string_view text, std::string* error = nullptr);

// The deepest nesting accepted in JSON from outside the program (the app's
// frames, the recognition proxy's frames and replies, model replies). None
// of their messages comes near it, and every walk over a value (copies,
// dumps, log forms) recurses as deep as the value goes.
inline constexpr std::size_t OUTSIDE_JSON_MAX_DEPTH = 64;

// The one reader of outside JSON: parse_json with OUTSIDE_JSON_MAX_DEPTH. A
// number beyond the range of a double (1e999) is malformed text like any
// other, never a thrown error.
Json parse_outside_json(std::string_view text, JsonParseError& error);

}  // namespace base

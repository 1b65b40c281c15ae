#pragma once
// The updater's own strict JSON reader and string quoting. Small and
// unforgiving: bounded size and depth, the exact grammar, no duplicate
// member names, no NUL, and whole numbers only up to 2^53. Any fault gives
// no value; each caller turns that into its own failure code.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovelin::updater {

enum class JsonKind : std::uint32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

struct JsonValue {
  JsonKind kind = JsonKind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  // The elements of an array, or the member values of an object.
  std::vector<JsonValue> items;
  // The member names of an object in document order; keys[i] names items[i].
  std::vector<std::string> keys;
};

struct JsonLimits {
  std::uint64_t max_bytes = 65536;
  std::uint64_t max_depth = 16;
};

// The limits every document of the updater is read with.
inline constexpr JsonLimits kUpdaterJsonLimits{65536, 16};

std::optional<JsonValue> ParseJson(std::string_view text, const JsonLimits& limits);

// None when `value` is not an object or has no member named exactly so.
const JsonValue* FindMember(const JsonValue& value, std::string_view name);
std::optional<bool> AsBool(const JsonValue* value);
// A whole number from 0 to 2^53 (-0, 1.0 and 1e3 included).
std::optional<std::uint64_t> AsUnsigned(const JsonValue* value);
std::optional<std::string> AsString(const JsonValue* value);

// The text as a JSON string literal: '"' and '\' escaped, bytes below 0x20
// as \u00xx (lower case), every other byte as it is.
std::string QuoteJsonString(std::string_view bytes);

}  // namespace ovelin::updater

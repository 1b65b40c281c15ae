#include "app/store/records/values.h"

#include <bit>

#include "base/text_forms.h"

namespace app {

void appendValue(std::string& out, bool value) { out += value ? "true" : "false"; }
void appendValue(std::string& out, std::int64_t value) { out += std::to_string(value); }
void appendValue(std::string& out, double value) { out += base::real_text(value); }
void appendValue(std::string& out, const Text& value) { out += toUtf8(value); }
void appendValue(std::string& out, const TimePoint& value) { out += value.toString(); }
void appendValue(std::string& out, const Duration& value) { out += value.toString(); }
void appendValue(std::string& out, const base::Secret&) { out += kSecretMask; }
void appendValue(std::string& out, const JsonValue& value) { value.appendTo(out); }
void appendValue(std::string& out, const JsonMap& value) { value.appendTo(out); }

bool sameValue(bool a, bool b) { return a == b; }
bool sameValue(std::int64_t a, std::int64_t b) { return a == b; }
bool sameValue(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || a == b;
}
bool sameValue(PlainNumber a, PlainNumber b) { return a.value == b.value; }
bool sameValue(const Text& a, const Text& b) { return a == b; }
bool sameValue(const TimePoint& a, const TimePoint& b) { return a == b; }
bool sameValue(const Duration& a, const Duration& b) { return a == b; }
bool sameValue(const base::Secret& a, const base::Secret& b) { return a.matches(b.reveal()); }
bool sameValue(const JsonValue& a, const JsonValue& b) { return a == b; }
bool sameValue(const JsonMap& a, const JsonMap& b) { return a == b; }

std::size_t hashOf(bool value) { return value ? 0x74727565ULL : 0x66616c7365ULL; }
std::size_t hashOf(std::int64_t value) { return std::hash<std::int64_t>{}(value); }
std::size_t hashOf(double value) {
  // -0.0 equals 0.0, so both hash as 0.0.
  if (value == 0.0) value = 0.0;
  return std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(value));
}
std::size_t hashOf(PlainNumber value) { return hashOf(value.value); }
std::size_t hashOf(const Text& value) { return std::hash<Text>{}(value); }
std::size_t hashOf(const TimePoint& value) {
  return hashMix(std::hash<std::int64_t>{}(value.microsecondsSinceEpoch()), value.isUtc() ? 1 : 2);
}
std::size_t hashOf(const Duration& value) { return std::hash<std::int64_t>{}(value.inMicroseconds()); }
std::size_t hashOf(const base::Secret& value) { return std::hash<std::string>{}(value.reveal()); }
std::size_t hashOf(const JsonValue& value) { return value.hash(); }
std::size_t hashOf(const JsonMap& value) { return value.hash(); }

}  // namespace app

#include "corvane/text/placeholder_registry.h"

#include <initializer_list>

#include "base/regex.h"
#include "base/unicode.h"

namespace corvane {
namespace {

// PCRE2's \s and \w do not match the engine's classes, so both are spelled
// out: kWs is the engine's whitespace set, kWord letters, numbers and "_".
constexpr std::u32string_view kWs =
    U"[\\x{9}-\\x{D}\\x{1C}-\\x{1F}\\x{20}\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}"
    U"\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}]";
constexpr std::u32string_view kWord = U"[\\p{L}\\p{N}_]";

std::u32string concat(std::initializer_list<std::u32string_view> parts) {
  std::u32string out;
  for (auto part : parts) out += part;
  return out;
}

bool ends_with(const base::Regex& pattern, std::u32string_view trimmed) {
  const auto match = pattern.search(trimmed);
  return match && match->end() == trimmed.size();
}

}  // namespace

const base::Regex& placeholder_marker_pattern() {
  // {{ name }} with an optional trailing percent sign. Case-sensitive on
  // purpose: the name class spells out both cases, and caseless matching
  // would also let in letters that fold to ASCII (the Kelvin sign, long s).
  static const base::Regex pattern(
      concat({U"\\{\\{", kWs, U"*[a-zA-Z_][a-zA-Z0-9_]*", kWs, U"*\\}\\}", kWs, U"*%?"}));
  return pattern;
}

const base::Regex& macro_placeholder_pattern() {
  static const base::Regex pattern(U"\\{\\{[^{}]+\\}\\}");
  return pattern;
}

bool contains_macro_placeholders(std::u32string_view text) {
  return !text.empty() && macro_placeholder_pattern().contains(text);
}

const base::Regex& bracket_placeholder_pattern() {
  // [ ] (optionally with a percent sign), [date], [text] or [word].
  static const base::Regex pattern(
      concat({U"\\[", kWs, U"*\\]", kWs, U"*%?|\\[date\\]|\\[text\\]|\\[", kWord, U"+\\]"}),
      base::RegexFlags::case_insensitive);
  return pattern;
}

const std::array<const base::Regex*, 2>& all_placeholder_patterns() {
  static const std::array<const base::Regex*, 2> patterns{&placeholder_marker_pattern(),
                                                          &bracket_placeholder_pattern()};
  return patterns;
}

bool ends_with_placeholder_marker(std::u32string_view text) {
  return ends_with(placeholder_marker_pattern(), base::unicode::rstrip(text));
}

bool ends_with_any_placeholder(std::u32string_view text) {
  const std::u32string_view trimmed = base::unicode::rstrip(text);
  for (const base::Regex* pattern : all_placeholder_patterns()) {
    if (ends_with(*pattern, trimmed)) return true;
  }
  return false;
}

}  // namespace corvane

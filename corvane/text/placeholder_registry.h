#pragma once
// The placeholder blanks of clinical templates and macros: named markers
// ("{{spo2}}", "{{ temp }} %") and bracket blanks ("[ ]", "[date]", "[x]").
#include <array>
#include <string>
#include <string_view>

namespace base {
class Regex;
}

namespace corvane {

inline constexpr std::u32string_view PLACEHOLDER_START_DELIM = U"{{";
inline constexpr std::u32string_view PLACEHOLDER_END_DELIM = U"}}";

// The compiled patterns, built on first use. Whitespace in them is the
// engine's whitespace set. A marker name is ASCII letters of either case,
// digits and the underscore; the bracket pattern is case-insensitive, and a
// word character in it is a letter, a number or the underscore.
const base::Regex& placeholder_marker_pattern();
const base::Regex& bracket_placeholder_pattern();
// Both patterns, the marker pattern first.
const std::array<const base::Regex*, 2>& all_placeholder_patterns();

// An unfilled macro blank: a hint between double braces, any characters
// but braces ("{{a b}}" counts, "{{}}" and "{{a{b}}" do not).
const base::Regex& macro_placeholder_pattern();
bool contains_macro_placeholders(std::u32string_view text);

// True when `text`, with trailing whitespace removed, ends with a named
// marker. Only the leftmost marker of the text is considered: when an earlier
// marker stands in the text, the result is false.
bool ends_with_placeholder_marker(std::u32string_view text);

// True when `text`, with trailing whitespace removed, ends with a named
// marker or a bracket blank; for each kind only its leftmost match counts.
bool ends_with_any_placeholder(std::u32string_view text);

}  // namespace corvane

#pragma once
// Where the matches of a few costly clean-up rules can start, found by a
// scan far cheaper than the rule's own search. Each rule's pattern has a
// mark every match holds at a known place ("/", ",", a line break) with
// only a run of blanks or letters before it, so the scan looks for the mark
// and walks back over that run. The positions given are a superset of the
// real starts; `base::Regex::replace_in_place_at_starts` tries only those,
// anchored, which gives the plain replace's result.
//
// Wherever a character's class under the pattern is unclear (anything
// outside ASCII where the pattern reads \s, or letters under case-insensitive
// matching), the scan treats it as possibly in the run, so it never drops a
// real start.
#include <cstddef>
#include <string_view>
#include <vector>

namespace base {
class Regex;
}

namespace corvane::rules {

// The starts of a rule's matches in a text, ascending.
using MatchStarts = std::vector<std::size_t> (*)(std::u32string_view);

// A rule's pattern with the scan for its starts.
struct LocatedPattern {
  const base::Regex* pattern;
  MatchStarts starts;
};

// A rule's pattern with the ASCII characters one of which each of its
// matches holds: a text without any of them has no match.
struct MarkedPattern {
  const base::Regex* pattern;
  std::u32string_view needs;
};

// "(?<=\w)\s*/\s*(?=\w|$)": at a slash, from the whitespace before it.
std::vector<std::size_t> starts_at_slash(std::u32string_view text);
// The same at a backslash.
std::vector<std::size_t> starts_at_backslash(std::u32string_view text);
// "\s*,\s*\)": at a comma a closing parenthesis follows, from the
// whitespace before it.
std::vector<std::size_t> starts_at_comma(std::u32string_view text);
// "[ \t]*[,;]+[ \t]*(\n)": at a comma or semicolon a line break follows,
// from the blanks before it.
std::vector<std::size_t> starts_at_clause_mark(std::u32string_view text);
// "[ \t]+([.,!?;:)}\]])": the blanks before one of those marks.
std::vector<std::size_t> starts_blanks_before_closing_mark(std::u32string_view text);
// "[ \t]{2,}": where a run of two blanks or more begins.
std::vector<std::size_t> starts_blank_runs(std::u32string_view text);
// "([({\[}])[ \t]+": at a bracket.
std::vector<std::size_t> starts_at_bracket(std::u32string_view text);
// "(?<=\d)\s+\.\s+(?=\d)": the whitespace before a period.
std::vector<std::size_t> starts_blanks_before_period(std::u32string_view text);
// "(^|[\n])...": the text's start and every line feed.
std::vector<std::size_t> starts_at_line_start(std::u32string_view text);
// "(?<![A-Za-z])([A-Za-z]{3,}+)\s+/...": the ASCII word before the
// whitespace before a slash.
std::vector<std::size_t> starts_word_before_slash(std::u32string_view text);
// "(?<![A-Za-z])([A-Za-z]{2,}+)\.\s+..." under case-insensitive matching:
// the word before a period. The commit's pause-period rule
// ("([A-Za-z]{2,})\.\s+...", exact case) starts among these too.
std::vector<std::size_t> starts_word_before_period(std::u32string_view text);
// "([A-Za-z][a-z])(\d+)...": two letters before a digit.
std::vector<std::size_t> starts_letters_before_digit(std::u32string_view text);

}  // namespace corvane::rules

#pragma once
// The fixed patterns, character sets and unit-seam tables that the commit
// post-processor's steps share. Built once, on first use, and read-only
// afterwards: any thread may read them without locking.
//
// Pattern conventions: \d, \w, \s and \b are Unicode-aware, a class written
// with A-Za-z or 0-9 is ASCII only, "$" also matches before one final line
// feed, and "^" anchors at the start of the text unless the pattern is
// multi-line. Unit phrases match in any letter case. A \s stands for the
// engine's whitespace class, so it is never written inside brackets: an
// alternation takes its place there.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex.h"

namespace corvane::postprocess {

// Character sets, each character once.
inline constexpr std::u32string_view CLAUSE_CONTINUING_LEADS = U",;";
inline constexpr std::u32string_view INVENTED_TRAILING_CLAUSE_PUNCT = U",;";
inline constexpr std::u32string_view SEAM_LEADING_MARKS = U".,;:!?";
inline constexpr std::u32string_view PUNCT_BEFORE_MEDICATION_SHORTHAND = U".,;!?";
inline constexpr std::u32string_view CLOSE_BRACKET_CHARS = U")]}";
inline constexpr std::u32string_view SEAM_DEDUPED_BRACKETS = U"()[]{}";
inline constexpr std::u32string_view SENTENCE_END_PUNCT_BEFORE_CLOSE = U".!?";
inline constexpr std::u32string_view UNVOICED_SYMBOL_COMMIT_MARKS = U".,!?";
inline constexpr std::u32string_view CLAUSE_PUNCT_BEFORE_CLOSE = U",;:";
inline constexpr char32_t EM_DASH = U'\u2014';

// Word sets, lower case.
inline constexpr std::array<std::u32string_view, 4> CLAUSE_CONTINUATION_HEADS = {U"with", U"without", U"including",
                                                                               U"plus"};
inline constexpr std::array<std::u32string_view, 2> TIME_MERIDIEM = {U"am", U"pm"};

// At most this many words lose an invented final period mid-turn.
inline constexpr int MAX_WORDS_FOR_INVENTED_PERIOD_STRIP = 1;
// The non-blank tail characters a caret reading must end with to have
// caught up.
inline constexpr std::size_t CARET_CATCH_UP_CHARS = 8;
// The tail characters scanned for a digit before the split-unit seams run.
inline constexpr std::size_t SPLIT_UNIT_DIGIT_WINDOW = 40;

// One way a multi-word unit phrase can straddle a commit seam: `head` ends
// the earlier commit right after a number (group 1 the blank between digit
// and head, group 2 the head), `tail` opens the later one.
struct SplitUnitSeam {
  base::Regex head;
  base::Regex tail;
  std::u32string_view abbreviation;
};

struct PostprocessTables {
  PostprocessTables();
  PostprocessTables(const PostprocessTables&) = delete;
  PostprocessTables& operator=(const PostprocessTables&) = delete;

  // Every unit phrase of the formatter's unit map, longest first (equal
  // lengths in map order): the formatter's own list, not a copy.
  const std::vector<std::u32string_view>& CROSS_COMMIT_UNIT_PHRASES;
  // A unit phrase opening a commit: group 1 its leading blanks, group 2 the
  // phrase as dictated; the longest phrase wins.
  base::Regex CROSS_COMMIT_UNIT_PATTERN;
  // One entry per split point of every multi-word phrase, longest phrase
  // first, then by increasing split point; the first match wins.
  std::vector<SplitUnitSeam> SPLIT_UNIT_SEAMS;

  base::Regex OPEN_BRACKET_TAIL_PATTERN;
  base::Regex TRAILING_COMMA_AFTER_CLOSE_PAREN_PATTERN;
  base::Regex CLAUSE_MARK_BEFORE_STOP;
  base::Regex LEADING_NUMBERED_LIST_COMMA_PATTERN;
  base::Regex LEADING_ACTIVE_LIST_MARKER_PATTERN;
  base::Regex LEADING_NUMBERED_LIST_ITEM_PATTERN;
  base::Regex LEADING_BARE_LIST_MARKER_PATTERN;
  base::Regex TRAILING_EMPTY_NUMBERED_LIST_MARKER_PATTERN;
  base::Regex PARAGRAPH_BREAK_RE;
  base::Regex STT_PUNCT_AFTER_BREAK_RE;
  base::Regex LIST_MARKER_PREFIX;
  base::Regex TRAILING_LIST_MARKER;
  base::Regex LIST_ITEM_DOUBLE_SPACE;
  base::Regex LIST_ITEM_LETTER;
  base::Regex LIST_ITEM_COMMA_MARKER;
  base::Regex IN_COMMIT_PAUSE_PERIOD_PATTERN;
  base::Regex MEDICATION_SHORTHAND_HEAD_PATTERN;
  base::Regex PUNCT_BEFORE_MEDICATION_SHORTHAND_PATTERN;
  base::Regex ABBREV_PERIOD_TAIL_PATTERN;
  base::Regex LEADING_ONSET_HALLUCINATION_PATTERN;
  base::Regex DOTTED_ABBREV_BEFORE_CLOSER_RE;
  base::Regex DUP_DOTTED_ABBREV_AROUND_CLOSER_RE;
  base::Regex CAPITALIZE_PREFIX_RE;

  // Overlap trim and edge artifacts.
  base::Regex OVERLAP_TAIL_LAST_WORD;
  base::Regex OVERLAP_HEAD_FIRST_WORD;
  base::Regex PUNCTUATION_ONLY_REST;
  base::Regex EDGE_NUMBER_AT_END;
  base::Regex ECHOED_DEGREES;
  base::Regex NEW_RECENT_LABS;
  base::Regex LEADING_CLAUSE_MARKS;
  base::Regex LEADING_MARKS;
  base::Regex TAIL_LIST_MARKER;
  base::Regex FORMATTING_ONLY_TRAILING_MARKS;
  // Seam joins and spacing.
  base::Regex DECIMAL_TAIL;
  base::Regex DIGIT_SLASH_TAIL;
  base::Regex LEADING_DIGIT;
  base::Regex DIGIT_COLON_TAIL;
  base::Regex BLANKS_AFTER_LEADING_BREAKS;
  base::Regex BLANKS_BEFORE_LEADING_MARK;
  base::Regex LEADING_MARK_WIDE_GAP;
  base::Regex LEADING_SLASH_SPACING;
  // Back-deletes and brackets.
  base::Regex SINGLE_LETTER_INITIAL_TAIL;
  base::Regex LETTER_RUN_BEFORE_PERIOD;
  base::Regex CONTINUATION_BODY;
  base::Regex ASCII_LETTER_OR_DIGIT;
  base::Regex CLAUSE_MARK_BEFORE_CLOSER;
  // Casing.
  base::Regex LINE_END_TAIL;
  base::Regex LEADING_WORD;
  base::Regex ASCII_LETTER_RUN;
  base::Regex LINE_BREAK;
  base::Regex LINE_BREAK_KEPT;

  // The number of an "N over M" pair: up to three integer digits and an
  // optional decimal part (pattern text).
  std::u32string NUMBER;
  std::u32string NUMBER_AT_END;    // such a number ending the text, no digit before it
  std::u32string NUMBER_AT_START;  // such a number, no digit after it
  base::Regex NUMBER_AT_END_RE;
  base::Regex NUMBER_AT_START_RE;
  base::Regex TRAILING_OVER_RE;  // "170 over" ending the text; group 1 the blank and "over"
  base::Regex LEADING_OVER_RE;   // "over" and blanks before such a number
  base::Regex ROMAN_RATIO_LABEL_RE;
  base::Regex TRAILING_TIMES_RE;
  base::Regex LEADING_MULTIPLIER_COUNT_RE;
  base::Regex TRAILING_SPELLED_ONE_RE;
};

// Built on first use.
const PostprocessTables& postprocess_tables();

// `text` without its trailing spaces and tabs (line breaks stay).
inline std::u32string_view strip_spaces_and_tabs_right(std::u32string_view text) {
  while (!text.empty() && (text.back() == U' ' || text.back() == U'\t')) text.remove_suffix(1);
  return text;
}

// `text` without its leading spaces and tabs (line breaks stay).
inline std::u32string_view strip_spaces_and_tabs_left(std::u32string_view text) {
  while (!text.empty() && (text.front() == U' ' || text.front() == U'\t')) text.remove_prefix(1);
  return text;
}

inline bool is_line_break_char(char32_t c) { return c == U'\r' || c == U'\n'; }
inline bool holds_line_break(std::u32string_view text) {
  return text.find_first_of(U"\r\n") != std::u32string_view::npos;
}
inline bool is_ascii_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }
inline bool is_ascii_alnum(char32_t c) { return is_ascii_letter(c) || (c >= U'0' && c <= U'9'); }
// `c` is one of the characters of `set`.
inline bool is_one_of(char32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; }

}  // namespace corvane::postprocess

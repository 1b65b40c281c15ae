/*
 * Builds the shared patterns once and hands out one read-only object. Members are initialised in
 * the order the struct declares them, whatever the order in the constructor's list, so
 * CROSS_COMMIT_UNIT_PHRASES must stay declared before the unit pattern and the seams, and NUMBER
 * before the patterns spliced from it. The phrase member is a reference into number_tables(),
 * whose list therefore has to outlive this object. The helpers before the constructor turn each
 * multi-word phrase into regex pairs, one for each place where a commit seam can split it.
 */
#include "corvane/commit/postprocess/postprocess_tables.h"

#include <stdexcept>

#include "corvane/commands/phrase_match.h"
#include "corvane/format/rules/number_tables.h"

namespace corvane::postprocess {
namespace {

// The flag covers a whole pattern, so under it a class such as [a-z] takes capitals too.
constexpr auto kAnyCase = base::RegexFlags::case_insensitive;
// Named outright where letter case is the evidence: the pause pattern matches "stable. and" but
// not "stable. And", which ignoring case would let in.
constexpr auto kExactCase = base::RegexFlags::none;
// Lets "^" match at each line start; without it the list-item patterns would reach only a marker
// on the first line.
constexpr auto kEveryLine = base::RegexFlags::multiline;

// The returned views point into the characters of `phrase`, which must outlive them.
std::vector<std::u32string_view> words_of(std::u32string_view phrase) {
  std::vector<std::u32string_view> words;
  std::size_t start = 0;
  while (start < phrase.size()) {
    const std::size_t space = phrase.find(U' ', start);
    const std::size_t end = space == std::u32string_view::npos ? phrase.size() : space;
    // A zero-length piece is dropped, so doubled, leading or trailing spaces yield no empty word.
    if (end > start) words.push_back(phrase.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// Joins the half-open range [from, to) into pattern text. An empty range would give an empty
// pattern, which split_unit_seams avoids by keeping at least one word on each side.
std::u32string escaped_words(const std::vector<std::u32string_view>& words, std::size_t from, std::size_t to) {
  std::u32string out;
  for (std::size_t i = from; i < to; ++i) {
    // A run of whitespace of any length may stand between two words, so a doubled blank in the
    // text does not hide the phrase.
    if (i > from) out += U"\\s+";
    out += commands::regex_escape(words[i]);
  }
  return out;
}

std::vector<SplitUnitSeam> split_unit_seams(const std::vector<std::u32string_view>& phrases) {
  std::vector<SplitUnitSeam> seams;
  for (const std::u32string_view phrase : phrases) {
    const std::vector<std::u32string_view> words = words_of(phrase);
    const std::optional<std::u32string_view> abbreviation = lookup_folded(UNIT_MAP, phrase);
    // Tested before the loop over split points, so a one-word phrase without an abbreviation fails
    // too. The throw leaves through the PostprocessTables constructor, and no table object comes
    // into being.
    if (!abbreviation) throw std::logic_error("unit phrase without an abbreviation");
    // A phrase of n words gives n - 1 seams, a single word none. A phrase such as "milligrams per
    // deciliter" splits into "milligrams" and "per deciliter" at k = 1, then "milligrams per" and
    // "deciliter" at k = 2.
    for (std::size_t k = 1; k < words.size(); ++k) {
      // The head needs a digit before it and must end its text, so unit words without a number do
      // not count. The tail has no "^", so it opens the later text only if the match is tried at
      // position 0; its "\b" keeps it from ending inside a longer word.
      seams.push_back(SplitUnitSeam{
          .head = rule_pattern(U"\\d(\\s*)(" + escaped_words(words, 0, k) + U")$", kAnyCase),
          .tail = rule_pattern(escaped_words(words, k, words.size()) + U"\\b", kAnyCase),
          .abbreviation = *abbreviation,
      });
    }
  }
  return seams;
}

}  // namespace

// The phrase list comes first: the unit pattern and the split seams are
// derived from it, and the class-level number patterns from NUMBER.
PostprocessTables::PostprocessTables()
    : CROSS_COMMIT_UNIT_PHRASES(number_tables().unit_phrases),
      CROSS_COMMIT_UNIT_PATTERN(
          rule_pattern(U"^(\\s*)(" + literal_alternation(CROSS_COMMIT_UNIT_PHRASES) + U")\\b", kAnyCase)),
      SPLIT_UNIT_SEAMS(split_unit_seams(CROSS_COMMIT_UNIT_PHRASES)),
      OPEN_BRACKET_TAIL_PATTERN(rule_pattern(U"[\\(\\[\\{]\\s*$")),
      TRAILING_COMMA_AFTER_CLOSE_PAREN_PATTERN(rule_pattern(U"\\)\\s*,\\s*$")),
      CLAUSE_MARK_BEFORE_STOP(rule_pattern(U"[,;](?=[.:;!?])")),
      LEADING_NUMBERED_LIST_COMMA_PATTERN(rule_pattern(U"^(\\s*)(\\d+),\\s+")),
      LEADING_ACTIVE_LIST_MARKER_PATTERN(rule_pattern(U"^(\\s*)(\\d{1,2})[,:](?:\\s+(?=[A-Za-z])|\\s*$)")),
      LEADING_NUMBERED_LIST_ITEM_PATTERN(rule_pattern(U"^\\s*(?:\\d+\\.|\\d{1,2}[,)])\\s+[A-Za-z]")),
      LEADING_BARE_LIST_MARKER_PATTERN(rule_pattern(U"^\\s*\\d{1,2}\\.\\s*$")),
      TRAILING_EMPTY_NUMBERED_LIST_MARKER_PATTERN(rule_pattern(U"(?:^|[\\r\\n])\\s*\\d+\\.\\s*$")),
      PARAGRAPH_BREAK_RE(rule_pattern(U"(?:\\r\\n){2,}|\\n{2,}|\\r{2,}")),
      STT_PUNCT_AFTER_BREAK_RE(rule_pattern(U"([\\r\\n])[ \\t]*[.,;]+[ \\t]*$")),
      LIST_MARKER_PREFIX(rule_pattern(U"^(?:\\n*)(?:[-\u2022]|\\d+[.)])[ \\t]")),
      TRAILING_LIST_MARKER(rule_pattern(U"(?:^|[\\r\\n])(?:[-\u2022]|\\d+[.)])[ \\t]*$")),
      LIST_ITEM_DOUBLE_SPACE(rule_pattern(U"^((?:[-\u2022]|\\d+[.)]))[ \\t]{2,}", kEveryLine)),
      LIST_ITEM_LETTER(rule_pattern(U"^((?:[-\u2022]|\\d+[.)])[ \\t]+)([A-Za-z])", kEveryLine)),
      LIST_ITEM_COMMA_MARKER(rule_pattern(U"^(\\d{1,2}),[ \\t]+(?=[A-Za-z][^\\n]{0,96}:)", kEveryLine)),
      IN_COMMIT_PAUSE_PERIOD_PATTERN(rule_pattern(U"([A-Za-z]{2,})\\.\\s+([a-z][A-Za-z']*)", kExactCase)),
      MEDICATION_SHORTHAND_HEAD_PATTERN(rule_pattern(U"(?:QID|PRN)\\b", kAnyCase)),
      PUNCT_BEFORE_MEDICATION_SHORTHAND_PATTERN(rule_pattern(U"[.,;!?][ \\t]+(?=(?:QID|PRN)\\b)", kAnyCase)),
      ABBREV_PERIOD_TAIL_PATTERN(rule_pattern(U"[A-Za-z]\\.[A-Za-z]$")),
      LEADING_ONSET_HALLUCINATION_PATTERN(rule_pattern(U"^(Why|What|Huh)\\?\\s+(?=\\S)", kAnyCase)),
      DOTTED_ABBREV_BEFORE_CLOSER_RE(rule_pattern(U"(?<![A-Za-z]\\.[A-Za-z])([.!?])\\s*([)\\]}])")),
      DUP_DOTTED_ABBREV_AROUND_CLOSER_RE(rule_pattern(U"(?<![A-Za-z]\\.[A-Za-z])([.!?])\\s*([)\\]}])\\s*\\1")),
      CAPITALIZE_PREFIX_RE(
          rule_pattern(U"^(?:\\s*(?:[.!?]+\\s*|[\\)\\]}]+\\s*|(?:\\d{1,2}[.)]|[-\u2022])[ \\t]+))*")),
      OVERLAP_TAIL_LAST_WORD(rule_pattern(U"([A-Za-z][A-Za-z0-9-]{2,})[^\\w]*$")),
      OVERLAP_HEAD_FIRST_WORD(rule_pattern(U"([A-Za-z][A-Za-z0-9-]{2,})\\b", kAnyCase)),
      PUNCTUATION_ONLY_REST(rule_pattern(U"^(?:[.,!?;:]|\\s)+$")),
      EDGE_NUMBER_AT_END(rule_pattern(U"(?:\\d+\\s*(?:\u00B0|degrees?)(?:[CF])?|\\d+)\\.?$", kAnyCase)),
      ECHOED_DEGREES(rule_pattern(U"^degrees?\\b(?:,|\\s)*", kAnyCase)),
      NEW_RECENT_LABS(rule_pattern(U"^new\\s+recent labs\\b", kAnyCase)),
      LEADING_CLAUSE_MARKS(rule_pattern(U"^[,;:]+\\s*")),
      LEADING_MARKS(rule_pattern(U"^[.,;:!?]+\\s*")),
      TAIL_LIST_MARKER(rule_pattern(U"(?:^|[\\n\\r])(?:[-\u2022]|\\d+\\.)[ \\t]*$")),
      FORMATTING_ONLY_TRAILING_MARKS(rule_pattern(U"[.,!?;:]+$")),
      DECIMAL_TAIL(rule_pattern(U"\\d\\.$")),
      DIGIT_SLASH_TAIL(rule_pattern(U"\\d\\s*/\\s*$")),
      LEADING_DIGIT(rule_pattern(U"\\s*\\d")),
      DIGIT_COLON_TAIL(rule_pattern(U"\\d:$")),
      BLANKS_AFTER_LEADING_BREAKS(rule_pattern(U"^([\\r\\n]+)[ \\t]+")),
      BLANKS_BEFORE_LEADING_MARK(rule_pattern(U"^[ \\t]+(?=[,.;:!?])")),
      LEADING_MARK_WIDE_GAP(rule_pattern(U"^([,.;:!?])[ \\t]{2,}")),
      LEADING_SLASH_SPACING(rule_pattern(U"^[ \\t]*/[ \\t]*(?=[A-Za-z0-9])")),
      SINGLE_LETTER_INITIAL_TAIL(rule_pattern(U"(?:^|\\s)[A-Za-z]\\.$")),
      LETTER_RUN_BEFORE_PERIOD(rule_pattern(U"([A-Za-z]+)\\.$")),
      CONTINUATION_BODY(rule_pattern(U"([A-Za-z]+)(.*)", base::RegexFlags::dot_all)),
      ASCII_LETTER_OR_DIGIT(rule_pattern(U"[A-Za-z0-9]")),
      CLAUSE_MARK_BEFORE_CLOSER(rule_pattern(U"[,;:]\\s*([)\\]}])")),
      LINE_END_TAIL(rule_pattern(U"[\\r\\n][ \\t]*$")),
      LEADING_WORD(rule_pattern(U"[^A-Za-z]*([A-Za-z]+)")),
      ASCII_LETTER_RUN(rule_pattern(U"[A-Za-z]+")),
      LINE_BREAK(rule_pattern(U"\\r\\n|\\n|\\r")),
      LINE_BREAK_KEPT(rule_pattern(U"(\\r\\n|\\n|\\r)")),
      NUMBER(U"\\d{1,3}(?:\\.\\d+)?"),
      NUMBER_AT_END(U"(?<!\\d)" + NUMBER + U"$"),
      NUMBER_AT_START(NUMBER + U"(?!\\d)"),
      NUMBER_AT_END_RE(rule_pattern(NUMBER_AT_END)),
      NUMBER_AT_START_RE(rule_pattern(NUMBER_AT_START)),
      TRAILING_OVER_RE(rule_pattern(U"(?<!\\d)" + NUMBER + U"(\\s+over)$", kAnyCase)),
      LEADING_OVER_RE(rule_pattern(U"^over\\s+(?=" + NUMBER_AT_START + U")", kAnyCase)),
      ROMAN_RATIO_LABEL_RE(rule_pattern(U"\\b(?:grade|stage)\\s+$", kAnyCase)),
      TRAILING_TIMES_RE(rule_pattern(U"\\btimes[ \\t]*$", kAnyCase)),
      LEADING_MULTIPLIER_COUNT_RE(rule_pattern(U"(\\d+(?:\\.\\d+)?|one\\b)(?![\\d.,:/]\\d|\\w)", kAnyCase)),
      TRAILING_SPELLED_ONE_RE(rule_pattern(U"(?<![\\w'])one[ \\t]*$", kAnyCase)) {}

const PostprocessTables& postprocess_tables() {
  // The language lets one thread run the constructor while others wait, and a constructor that
  // throws is run again at the next call. The constructor must not call postprocess_tables()
  // itself, since entering this initialisation again is undefined behaviour.
  static const PostprocessTables tables;
  return tables;
}

}  // namespace corvane::postprocess

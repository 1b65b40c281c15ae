/*
 * Answers questions about the text around a spoken mark: where its sentence starts, which mark
 * touches it, and whether a quote opens or closes. The sentence functions join the field's text
 * and the commit's through left_context and cut the result at the last stop, which
 * last_sentence_stop finds by skipping abbreviation periods. quote_is_closing builds on the same
 * stops and counts straight quotes. recase_continuations works on resolved output instead. Some
 * functions return views into their argument, which must outlive them.
 */
#include "corvane/format/spoken_mark_context.h"

#include <algorithm>
#include <array>

#include "base/regex.h"
#include "base/unicode.h"
#include "corvane/format/quote_punctuation.h"
#include "corvane/format/rules/number_tables.h"

namespace corvane {
namespace {

namespace uc = base::unicode;

// Entries must be lower-case, since they are compared with a case-folded word; single characters
// have their own rule in is_abbreviation_period.
constexpr std::array<std::u32string_view, 10> kDottedAbbreviations = {U"dr", U"jr",   U"mr", U"mrs", U"ms",
                                                                      U"mx", U"prof", U"pt", U"sr",  U"vs"};

bool is_space_or_tab(char32_t c) { return c == U' ' || c == U'\t'; }
bool is_line_break(char32_t c) { return c == U'\r' || c == U'\n'; }

std::u32string_view rstrip_blanks(std::u32string_view text) {
  while (!text.empty() && is_space_or_tab(text.back())) text.remove_suffix(1);
  return text;
}

std::u32string_view lstrip_blanks(std::u32string_view text) {
  while (!text.empty() && is_space_or_tab(text.front())) text.remove_prefix(1);
  return text;
}

// A mark counts when a quote, whitespace or the end follows, so the point in "3.5 mg" is no stop;
// a line break counts by itself.
const base::Regex& sentence_stop_pattern() {
  static const base::Regex pattern = rule_pattern(U"[.!?](?=\"|\\s|$)|[\\r\\n]");
  return pattern;
}

const base::Regex& word_pattern() {
  static const base::Regex pattern(U"[A-Za-z0-9]+(?:['\u2019-][A-Za-z0-9]+)*");
  return pattern;
}

// A blank must follow "period" directly, so a mark in between prevents a match, and the word
// boundary keeps "Island" from matching "is".
const base::Regex& continuation_after_period() {
  static const base::Regex pattern(
      U"[ \\t]+(are|as|beginning|had|has|have|is|lasting|occur|occurring|occurs|starting|was|were)\\b",
      base::RegexFlags::case_insensitive);
  return pattern;
}

// The sentence after `stop` (all of `text` without one), less the quote that
// closed the sentence the stop ended.
std::u32string_view sentence_after(std::u32string_view text, const std::optional<SentenceStop>& stop) {
  if (!stop) return text;
  std::u32string_view sentence = text.substr(stop->end);
  // Left in, this quote would make the new sentence look as if a quotation were open.
  if (!sentence.empty() && sentence.front() == U'"') sentence.remove_prefix(1);
  return sentence;
}

bool odd_quotes(std::u32string_view text) { return std::count(text.begin(), text.end(), U'"') % 2 == 1; }

// The commit's text before the candidate, or the caret's when it is empty.
std::u32string_view stop_prefix(std::u32string_view text_before, std::u32string_view context_before) {
  const std::u32string_view own = rstrip_blanks(text_before);
  return own.empty() ? rstrip_blanks(context_before) : own;
}

}  // namespace

bool is_abbreviation_period(std::u32string_view text, std::size_t index) {
  if (index == 0 || index >= text.size() || text[index] != U'.') return false;
  std::size_t start = index;
  while (start > 0 && uc::is_alnum(text[start - 1])) --start;
  const std::u32string_view word = text.substr(start, index - start);
  if (word.empty()) return false;
  // A lone character is an initial when a capital follows at once ("U.S") or when the next text is
  // lower-case ("H. pylori"); in "vitamin C. Then", or at the end of the text, the period remains
  // a stop.
  if (word.size() == 1) {
    std::size_t next = index + 1;
    if (next < text.size() && uc::is_upper(text[next])) return true;
    while (next < text.size() && uc::is_whitespace(text[next])) ++next;
    return next < text.size() && uc::is_lower(text[next]);
  }
  const std::u32string folded = uc::case_fold(word);
  return std::find(kDottedAbbreviations.begin(), kDottedAbbreviations.end(), folded) != kDottedAbbreviations.end();
}

std::optional<SentenceStop> last_sentence_stop(std::u32string_view text) {
  std::optional<SentenceStop> last;
  sentence_stop_pattern().for_each(text, [&](const base::Match& m) {
    if (text[m.start()] == U'.' && is_abbreviation_period(text, m.start())) return;
    last = SentenceStop{.start = m.start(), .end = m.end()};
  });
  return last;
}

std::u32string_view last_sentence_of(std::u32string_view text) {
  const std::optional<SentenceStop> stop = last_sentence_stop(text);
  return stop ? text.substr(stop->end) : text;
}

std::u32string left_context(std::u32string_view context_before, std::u32string_view text_before) {
  if (context_before.empty()) return std::u32string(text_before);
  if (text_before.empty()) return std::u32string(context_before);
  std::u32string out(context_before);
  // Without this space "pain." and "New" would join as "pain.New", where no whitespace follows the
  // period and it no longer counts as a stop.
  if (!uc::is_whitespace(context_before.back()) && !uc::is_whitespace(text_before.front())) out += U' ';
  out += text_before;
  return out;
}

std::u32string current_sentence_before(std::u32string_view context_before, std::u32string_view text_before) {
  // The copy is made while the joined temporary, which the view points into, still exists.
  return std::u32string(last_sentence_of(left_context(context_before, text_before)));
}

std::u32string sentence_closed_by_adjacent_stop(std::u32string_view context_before,
                                                std::u32string_view text_before) {
  const std::u32string left = left_context(context_before, text_before);
  std::u32string_view trimmed = rstrip_blanks(left);
  // A run such as "?!" is removed whole; a mark left behind would be found as the last stop and
  // the result would be empty.
  while (!trimmed.empty() && (trimmed.back() == U'.' || trimmed.back() == U'!' || trimmed.back() == U'?')) {
    trimmed.remove_suffix(1);
  }
  return std::u32string(last_sentence_of(trimmed));
}

bool ends_with_sentence_stop(std::u32string_view text_before, std::u32string_view context_before) {
  const std::u32string_view prefix = stop_prefix(text_before, context_before);
  if (prefix.empty()) return false;
  if (prefix.back() == U'!' || prefix.back() == U'?') return true;
  if (prefix.back() != U'.') return false;
  // Nothing follows the period in this prefix, so "vitamin C." counts as a stop and "Dr." does
  // not.
  return !is_abbreviation_period(prefix, prefix.size() - 1);
}

bool ends_with_heading_mark(std::u32string_view text_before, std::u32string_view context_before) {
  const std::u32string_view prefix = stop_prefix(text_before, context_before);
  return !prefix.empty() && prefix.back() == U':';
}

bool continues_lowercase_after(std::u32string_view text_after) {
  const std::u32string_view rest = lstrip_blanks(text_after);
  return !rest.empty() && uc::is_lower(rest.front());
}

bool next_word_lowercase(std::u32string_view text_after) {
  // The search passes over marks: for ", and" this is true where continues_lowercase_after is
  // false.
  const std::optional<base::Match> word = word_pattern().search(text_after);
  return word && uc::is_lower(text_after[word->start()]);
}

bool ends_in_closing_quote(std::u32string_view text) {
  if (text.size() < 2 || text.back() != U'"') return false;
  const char32_t before = text[text.size() - 2];
  return !uc::is_whitespace(before) && NO_SPACE_BEFORE_OPEN_QUOTE.find(before) == std::u32string_view::npos;
}

bool quote_is_closing(std::u32string_view context_before, std::u32string_view emitted,
                      std::u32string_view remainder) {
  std::u32string left(context_before);
  left += emitted;
  const std::u32string_view trimmed = rstrip_blanks(left);
  if (!trimmed.empty() && (std::u32string_view(U"([{").find(trimmed.back()) != std::u32string_view::npos ||
                           is_line_break(trimmed.back()))) {
    return false;
  }
  const std::optional<SentenceStop> stop = last_sentence_stop(left);
  const std::u32string_view sentence = sentence_after(left, stop);
  // An odd count since the last stop means a quotation is still open in this sentence.
  if (odd_quotes(sentence)) return true;
  // What goes on from here is a stop directly before the quote. After the text He said "stop. the
  // sentence before the stop holds the open quote, so this one closes it.
  if (!stop || !uc::strip(sentence).empty() || !odd_quotes(left)) return false;
  const std::u32string_view head = std::u32string_view(left).substr(0, stop->start);
  if (odd_quotes(sentence_after(head, last_sentence_stop(head)))) return true;
  // The quotation began in an earlier sentence, as in "One. Two. and the new quote closes it when
  // no word follows; otherwise it opens another.
  return std::none_of(remainder.begin(), remainder.end(), [](char32_t c) { return uc::is_word_char(c); });
}

std::u32string recase_continuations(std::u32string resolved, const std::vector<std::size_t>& word_period_positions) {
  constexpr std::size_t kPeriodLength = 6;
  for (const std::size_t position : word_period_positions) {
    // In "the period Was" the position is 4, so matching starts at 10 and the verb at 11 is
    // lowered.
    const std::size_t at = position + kPeriodLength;
    if (at > resolved.size()) continue;
    const std::optional<base::Match> verb = continuation_after_period().match_at(resolved, at);
    if (!verb) continue;
    const std::u32string lowered = uc::to_lower(verb->str(1));
    // Replacement in place must keep the length, or the later positions in the list would no
    // longer point at their words.
    if (lowered.size() != verb->end(1) - verb->start(1)) continue;
    std::copy(lowered.begin(), lowered.end(), resolved.begin() + static_cast<std::ptrdiff_t>(verb->start(1)));
  }
  return resolved;
}

}  // namespace corvane

#include "corvane/commit/postprocess/quote_context.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "base/unicode.h"
#include "corvane/commit/postprocess/postprocess_tables.h"
#include "corvane/format/rules/number_tables.h"

namespace corvane::postprocess {
namespace {

namespace uc = base::unicode;

constexpr std::array<std::u32string_view, 10> kDottedAbbreviations = {U"dr",   U"jr", U"mr", U"mrs", U"ms",
                                                                      U"mx",   U"prof", U"pt", U"sr", U"vs"};

struct Stop {
  std::size_t start = 0;
  std::size_t end = 0;
};

const base::Regex& sentence_stop_pattern() {
  static const base::Regex pattern = rule_pattern(U"[.!?](?=\"|\\s|$)|[\\r\\n]");
  return pattern;
}

std::optional<Stop> last_sentence_stop(std::u32string_view text) {
  std::optional<Stop> last;
  sentence_stop_pattern().for_each(text, [&](const base::Match& m) {
    if (text[m.start()] == U'.' && is_abbreviation_period(text, m.start())) return;
    last = Stop{.start = m.start(), .end = m.end()};
  });
  return last;
}

// The sentence after `stop` (all of `text` without one), less the quote that
// closed the sentence the stop ended.
std::u32string_view sentence_after(std::u32string_view text, const std::optional<Stop>& stop) {
  if (!stop) return text;
  std::u32string_view sentence = text.substr(stop->end);
  if (!sentence.empty() && sentence.front() == U'"') sentence.remove_prefix(1);
  return sentence;
}

bool odd_quotes(std::u32string_view text) { return std::count(text.begin(), text.end(), U'"') % 2 == 1; }

}  // namespace

bool is_abbreviation_period(std::u32string_view text, std::size_t index) {
  if (index == 0 || index >= text.size() || text[index] != U'.') return false;
  std::size_t start = index;
  while (start > 0 && uc::is_alnum(text[start - 1])) --start;
  const std::u32string_view word = text.substr(start, index - start);
  if (word.empty()) return false;
  if (word.size() == 1) {
    std::size_t next = index + 1;
    if (next < text.size() && uc::is_upper(text[next])) return true;
    while (next < text.size() && uc::is_whitespace(text[next])) ++next;
    return next < text.size() && uc::is_lower(text[next]);
  }
  const std::u32string folded = uc::case_fold(word);
  return std::find(kDottedAbbreviations.begin(), kDottedAbbreviations.end(), folded) != kDottedAbbreviations.end();
}

bool quote_is_closing(std::u32string_view context_before, std::u32string_view emitted,
                      std::u32string_view remainder) {
  std::u32string left(context_before);
  left += emitted;
  const std::u32string_view trimmed = strip_spaces_and_tabs_right(left);
  if (!trimmed.empty() && (is_one_of(trimmed.back(), U"([{") || is_line_break_char(trimmed.back()))) return false;
  const std::optional<Stop> stop = last_sentence_stop(left);
  const std::u32string_view sentence = sentence_after(left, stop);
  if (odd_quotes(sentence)) return true;
  if (!stop || !uc::strip(sentence).empty() || !odd_quotes(left)) return false;
  const std::u32string_view head = std::u32string_view(left).substr(0, stop->start);
  if (odd_quotes(sentence_after(head, last_sentence_stop(head)))) return true;
  return std::none_of(remainder.begin(), remainder.end(), [](char32_t c) { return uc::is_word_char(c); });
}

}  // namespace corvane::postprocess

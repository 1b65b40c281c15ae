/*
 * Joins the end of the current on-screen line to the incoming commit and runs the notation rules
 * over the result. The first match that crosses the seam and changes is turned into an edit:
 * characters shared with the screen are kept, the rest of the tail is deleted and the remainder is
 * injected. Early checks return the commit untouched.
 */
#include "corvane/format/notation/seam.h"

#include <algorithm>
#include <array>

#include "base/regex.h"
#include "base/unicode.h"
#include "corvane/format/notation/rules.h"
#include "corvane/format/notation/tnm.h"

namespace corvane::notation {

namespace {

constexpr std::array<char32_t, 5> kSentenceEndMarks{U'.', U'!', U'?', U':', U';'};

bool is_line_break(char32_t c) { return c == U'\r' || c == U'\n'; }

// The end of the current line within the last `window` characters.
std::u32string_view current_line_tail(std::u32string_view prev_tail, std::size_t window) {
  // The min keeps the subtraction from wrapping when the tail is shorter than the window.
  std::u32string_view tail = prev_tail.substr(prev_tail.size() - std::min(window, prev_tail.size()));
  const auto last_break = std::find_if(tail.rbegin(), tail.rend(), is_line_break);
  // The distance from rend is the index just past the last break: 3 for "ab\ncd", leaving "cd",
  // and 0 without a break, leaving the whole tail.
  return tail.substr(static_cast<std::size_t>(tail.rend() - last_break));
}

bool ends_sentence(std::u32string_view line_tail) {
  const std::u32string_view trimmed = base::unicode::rstrip(line_tail);
  return !trimmed.empty() &&
         std::find(kSentenceEndMarks.begin(), kSentenceEndMarks.end(), trimmed.back()) != kSentenceEndMarks.end();
}

}  // namespace

SeamNormalization apply_seam_normalization(std::u32string_view prev_tail, std::u32string_view text,
                                           const SeamLimits& limits) {
  const SeamNormalization unchanged{std::u32string(text), 0, false};
  // A window of 0 would otherwise be the whole tail.
  if (limits.window < 1 || limits.max_delete < 0) return unchanged;
  if (prev_tail.empty() || text.empty()) return unchanged;
  if (is_line_break(prev_tail.back()) || is_line_break(text.front())) return unchanged;
  if (std::none_of(text.begin(), text.end(), base::unicode::is_alnum)) return unchanged;
  const std::u32string_view line_tail = current_line_tail(prev_tail, static_cast<std::size_t>(limits.window));
  if (line_tail.empty()) return unchanged;
  // Recognition closes a dictated "PT" with a period before the stage goes
  // on; that period is the one sentence mark the seam crosses.
  if (ends_sentence(line_tail) && !tnm::ends_with_open_t_fragment(line_tail)) return unchanged;

  const bool spaced = base::unicode::is_whitespace(line_tail.back()) || base::unicode::is_whitespace(text.front());
  std::u32string combined(line_tail);
  // The added blank belongs to neither side, so seam_start and seam_end bracket it: 7 and 8 for
  // "BI-RADS" plus "4a". With whitespace already at the seam they are equal.
  if (!spaced) combined += U' ';
  const std::size_t seam_start = line_tail.size();
  const std::size_t seam_end = combined.size();
  combined += text;

  for (const NotationRule& rule : notation_rules()) {
    for (const base::Match& match : rule.pattern.find_all(combined)) {
      // A straddling match needs at least one character from the tail and one from the commit.
      if (match.start() >= seam_start || match.end() <= seam_end) continue;
      const std::u32string replacement = rule.replacer(match);
      if (replacement == match.str()) continue;
      const std::u32string_view tail_span = line_tail.substr(match.start());
      // Whatever follows the match in the commit is carried along, since new_text replaces the
      // whole commit.
      const std::u32string rewritten = replacement + std::u32string(std::u32string_view(combined).substr(match.end()));
      const std::size_t limit = std::min(tail_span.size(), rewritten.size());
      std::size_t common = 0;
      while (common < limit && tail_span[common] == rewritten[common]) ++common;
      // "by rads" plus "4 a" shares no first character with "BI-RADS 4A", so 7 are deleted;
      // "BI-RADS 4" plus " a" shares all 9, so only "A" is injected, joined.
      const std::size_t delete_count = tail_span.size() - common;
      if (delete_count > static_cast<std::size_t>(limits.max_delete)) return unchanged;
      std::u32string new_text = rewritten.substr(common);
      const bool join = delete_count == 0 && !new_text.empty() && !base::unicode::is_whitespace(new_text.front());
      return SeamNormalization{std::move(new_text), static_cast<int>(delete_count), join};
    }
  }
  return unchanged;
}

SeamEdit seam_normalization(std::u32string_view prev_tail, std::u32string_view text, const SeamLimits& limits) {
  SeamNormalization result = apply_seam_normalization(prev_tail, text, limits);
  return SeamEdit{std::move(result.new_text), result.delete_preceding_count};
}

}  // namespace corvane::notation

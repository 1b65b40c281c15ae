/*
 * Sorts a turn's head into settled, lowercased on the spot, or left for the hop to judge.
 * classify_turn_seam reads the text before the turn from its end backwards, and each early return
 * of an empty kind means there is nothing to ask. function_word_head looks at the turn alone, and
 * recase_head writes a decided head back while keeping the command positions aligned.
 */
#include "corvane/turns/turn_seam_words.h"

#include <algorithm>

#include "base/regex.h"
#include "base/unicode.h"
#include "corvane/text/placeholder_registry.h"
#include "corvane/turns/seam_words.h"
#include "corvane/turns/turn_head_words.h"

namespace corvane {

namespace {

bool is_blank(char32_t c) { return c == U' ' || c == U'\t'; }

// The result is a view into the caller's text and lives no longer than that text.
std::u32string_view strip_trailing(std::u32string_view text, bool (*drop)(char32_t)) {
  while (!text.empty() && drop(text.back())) text.remove_suffix(1);
  return text;
}

bool is_closing(char32_t c) { return std::u32string_view(U")]}\"'").find(c) != std::u32string_view::npos; }

bool is_one_of(char32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; }

// The last line is only a list marker: a hyphen, a bullet, or a number
// closed by a full stop or a parenthesis.
const base::Regex& list_marker_at_caret() {
  // "Plan\n2. " matches, but "dose 2." does not, because the number must open its line. The
  // pattern is built once, on first use.
  static const base::Regex pattern(U"(?:^|\n)[ \t]*(?:[-\u2022]|\\d+[.)])[ \t]*$");
  return pattern;
}

}  // namespace

bool is_continuation_function_word(std::u32string_view word) {
  // The search needs the list sorted and the word already case-folded; an entry out of order could
  // be missed without any error.
  return std::binary_search(CONTINUATION_FUNCTION_WORDS.begin(), CONTINUATION_FUNCTION_WORDS.end(), word);
}

std::string_view classify_turn_seam(std::u32string_view text_before, std::u32string_view turn_text) {
  if (std::none_of(turn_text.begin(), turn_text.end(), [](char32_t c) { return base::unicode::is_letter(c); })) {
    return {};
  }
  if (contains_macro_placeholders(turn_text) || head_settled_by_turn_lead(turn_text)) return {};
  // Line breaks are kept at this step, so the next test can still see that the turn starts on a
  // new line.
  const std::u32string_view before = strip_trailing(text_before, is_blank);
  if (base::unicode::strip(before).empty() || before.back() == U'\n' || before.back() == U'\r') return {};
  if (list_marker_at_caret().search(before)) return {};
  const std::u32string_view stop = base::unicode::rstrip(before);
  const std::u32string_view tail = strip_trailing(stop, is_closing);
  // Closing brackets and quotes are looked through, so "pain.)" counts as ending in a full stop.
  // If nothing but closers is left, the last of them is used; stop cannot be empty here, since
  // blank text has already returned.
  const char32_t last_mark = tail.empty() ? stop.back() : tail.back();
  if (is_one_of(last_mark, U".!?:")) return {};
  const bool title = head_streams_title_case(turn_text);
  const std::u32string_view head_text = base::unicode::lstrip(turn_text);
  // Next to an existing mark just a capital is in doubt: after "no fever," the head "The" is sent
  // to the hop, while "the" is settled.
  if ((!head_text.empty() && is_one_of(head_text.front(), U";,.!:?")) || is_one_of(last_mark, U";,")) {
    return title ? SEAM_TITLE_HEAD_AFTER_CLAUSE_MARK : std::string_view();
  }
  // With join marks off the hop can change nothing but letter case, so a head not in Title case
  // leaves it nothing to decide.
  if (!JOIN_MARKS_ENABLED && !title) return {};
  return SEAM_OPEN_CLAUSE;
}

std::u32string function_word_head(std::u32string_view turn_text) {
  // With join marks on the hop may also have to choose a mark, so the shortcut stands aside.
  if (JOIN_MARKS_ENABLED || head_settled_by_turn_lead(turn_text) || !head_streams_title_case(turn_text)) return {};
  const std::u32string head = first_word(turn_text);
  if (!is_continuation_function_word(base::unicode::case_fold(head))) return {};
  return base::unicode::to_lower(head);
}

std::pair<std::u32string, std::set<std::int64_t>> recase_head(std::u32string_view text,
                                                               const std::set<std::int64_t>& positions,
                                                               std::u32string_view new_head) {
  const std::u32string head = first_word(text);
  const std::size_t at = head.empty() ? std::u32string_view::npos : text.find(head);
  if (at == std::u32string_view::npos) return {std::u32string(text), positions};
  std::u32string out(text.substr(0, at));
  out += new_head;
  out += text.substr(at + head.size());
  const auto old_end = static_cast<std::int64_t>(at + head.size());
  const auto delta = static_cast<std::int64_t>(new_head.size()) - static_cast<std::int64_t>(head.size());
  std::set<std::int64_t> moved;
  // Words that match with case folded can differ in length. A 7-character head at 0 replaced by 6
  // characters gives a delta of -1, so position 8 becomes 7, while positions before the old end
  // stay.
  for (const std::int64_t position : positions) moved.insert(position >= old_end ? position + delta : position);
  return {std::move(out), std::move(moved)};
}

}  // namespace corvane

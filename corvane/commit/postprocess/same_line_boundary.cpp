#include "corvane/commit/postprocess/same_line_boundary.h"

#include <optional>

#include "base/unicode.h"
#include "corvane/commit/postprocess/postprocess_tables.h"
#include "corvane/turns/seam_words.h"

namespace corvane::postprocess {
namespace {

namespace uc = base::unicode;

bool blank(std::u32string_view text) { return uc::strip(text).empty(); }

}  // namespace

std::string_view wire_value(SameLineBoundary value) {
  switch (value) {
    case SameLineBoundary::CONTINUE:
      return "continue";
    case SameLineBoundary::NEW_SENTENCE:
      return "new_sentence";
    case SameLineBoundary::UNKNOWN:
      break;
  }
  return "unknown";
}

SameLineBoundary classify_same_line_boundary(std::u32string_view previous, std::u32string_view current) {
  const std::u32string_view prev = strip_spaces_and_tabs_right(previous);
  const std::u32string_view curr = strip_spaces_and_tabs_left(current);
  if (blank(prev) || is_line_break_char(prev.back())) return SameLineBoundary::NEW_SENTENCE;
  if (blank(curr)) return SameLineBoundary::CONTINUE;
  if (is_line_break_char(curr.front()) || is_one_of(curr.front(), U".!?")) return SameLineBoundary::NEW_SENTENCE;
  std::u32string_view closed = uc::rstrip(previous);
  while (!closed.empty() && is_one_of(closed.back(), U")]}\"'")) closed.remove_suffix(1);
  if (!closed.empty() && is_one_of(closed.back(), U".!?:")) return SameLineBoundary::NEW_SENTENCE;
  if (is_one_of(curr.front(), U",;:")) return SameLineBoundary::CONTINUE;
  const std::u32string word = first_word(curr);
  if (!is_title_case(word) && word != U"I") return SameLineBoundary::CONTINUE;
  if (is_continuation_head(word)) return SameLineBoundary::CONTINUE;
  return SameLineBoundary::UNKNOWN;
}

std::u32string lowercase_continuation_head(std::u32string_view text) {
  std::u32string out(text);
  const std::optional<SeamWord> head = find_first_word(text);
  if (!head || !is_title_case(head->text) || !is_continuation_head(head->text)) return out;
  const std::u32string lowered = uc::to_lower(head->text.substr(0, 1));
  out.replace(head->start, 1, lowered);
  return out;
}

std::u32string ensure_period_before_new_sentence(std::u32string_view previous, std::u32string_view current) {
  const std::u32string unchanged(current);
  if (blank(previous) || blank(current)) return unchanged;
  const std::u32string_view prev_line = strip_spaces_and_tabs_right(previous);
  if (!prev_line.empty() && is_line_break_char(prev_line.back())) return unchanged;
  const std::u32string_view curr_line = strip_spaces_and_tabs_left(current);
  if (!curr_line.empty() && is_line_break_char(curr_line.front())) return unchanged;
  const std::u32string_view prev = uc::rstrip(previous);
  // A comma stops the rule as a stop does: the period it would add lands
  // behind the comma the line already ends with, and ",." is typed.
  if (is_one_of(prev.back(), U".!?;:,")) return unchanged;
  const std::u32string_view body = uc::lstrip(current);
  if (is_one_of(body.front(), U".!?")) return unchanged;
  const std::optional<SeamWord> head = find_first_word(body);
  if (!head || !is_new_sentence_head(head->text)) return unchanged;
  if (!uc::is_upper(head->text.front()) && uc::case_fold(head->text) != U"i") return unchanged;
  if (is_unfinished_tail(last_word(previous))) return unchanged;
  std::u32string out = U". ";
  out += body;
  const std::size_t initial = 2 + head->start;
  if (uc::is_lower(out[initial])) out.replace(initial, 1, uc::to_upper(out.substr(initial, 1)));
  return out;
}

}  // namespace corvane::postprocess

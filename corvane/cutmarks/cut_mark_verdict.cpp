/*
 * Answers membership and naming questions about cut marks by scanning the constant tables of the
 * header; it keeps no state.
 */
#include "corvane/cutmarks/cut_mark_verdict.h"

#include <algorithm>

namespace corvane {

bool is_cut_mark_outcome(std::string_view outcome) {
  return std::find(CUT_MARK_OUTCOMES.begin(), CUT_MARK_OUTCOMES.end(), outcome) != CUT_MARK_OUTCOMES.end();
}

bool is_trailing_mark(char32_t c) { return TRAILING_MARKS.find(c) != std::u32string_view::npos; }

bool is_joiner_mark(char32_t c) { return JOINER_MARKS.find(c) != std::u32string_view::npos; }

// The size test must come first, since front() on an empty view is undefined.
bool is_placeable_cut_mark(std::u32string_view mark) {
  return mark.size() == 1 && (is_trailing_mark(mark.front()) || is_joiner_mark(mark.front()));
}

// Labels need an exact single-character match, so "?" gives "question_mark" but "?!" gives
// "other".
std::string_view mark_label(std::u32string_view mark) {
  if (mark.size() != 1) return UNLABELLED_MARK;
  for (const MarkLabel& entry : MARK_LABELS) {
    if (entry.mark == mark.front()) return entry.label;
  }
  return UNLABELLED_MARK;
}

}  // namespace corvane

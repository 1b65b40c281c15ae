/*
 * Decides from a text's first word, and from what stands before it, whether the word's casing is
 * still open at the caret.
 */
#include "corvane/turns/turn_head_words.h"

#include "corvane/turns/seam_words.h"

namespace corvane {

bool head_streams_title_case(std::u32string_view text) {
  const std::u32string head = first_word(text);
  if (head.size() == 1) return head == U"A";
  return is_title_case(head);
}

bool head_settled_by_turn_lead(std::u32string_view text) {
  const std::u32string head = first_word(text);
  // A text without a word is all lead, so a bare "." counts as settled.
  const std::u32string_view lead = head.empty() ? text : text.substr(0, text.find(head));
  return lead.find_first_of(U"\n\r.!?:") != std::u32string_view::npos;
}

bool head_casing_needs_judgement(std::u32string_view text, const InjectionContext& context) {
  if (head_settled_by_turn_lead(text)) return false;
  // An ambiguous caret needs judgement whatever the head's casing.
  if (context.is_ambiguous_boundary()) return true;
  return !context.insertion_starts_sentence() && head_streams_title_case(text);
}

}  // namespace corvane

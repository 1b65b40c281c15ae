#include "corvane/postedit/guard/pronoun_guards.h"

#include <algorithm>

#include "base/unicode.h"
#include "corvane/postedit/guard/guard_text.h"
#include "corvane/postedit/guard/guard_vocabulary.h"

namespace corvane::guard {
namespace {

constexpr std::u32string_view kEdgeMarks = U".,;:!?\"'()[]{}";

bool is_subject_pronoun(std::u32string_view word) {
  return std::find(SUBJECT_PRONOUNS.begin(), SUBJECT_PRONOUNS.end(), word) != SUBJECT_PRONOUNS.end();
}

}  // namespace

std::u32string_view first_alpha_word(std::u32string_view text) {
  for (std::u32string_view word : split_words(text)) {
    if (std::none_of(word.begin(), word.end(), base::unicode::is_letter)) continue;
    const std::size_t from = word.find_first_not_of(kEdgeMarks);
    const std::size_t to = word.find_last_not_of(kEdgeMarks);
    return word.substr(from, to - from + 1);
  }
  return {};
}

bool introduces_pronoun(std::u32string_view old_segment, std::u32string_view replacement_text) {
  const std::u32string new_word = base::unicode::to_lower(first_alpha_word(replacement_text));
  if (new_word.empty() || !is_subject_pronoun(new_word)) return false;
  // An insertion, or a segment of digits and marks, had no pronoun at its
  // head either: letting those through would let the model add a subject
  // the clinician never said ("he", "she") wherever it inserts words, the
  // very edit this guard is there to stop.
  return !is_subject_pronoun(base::unicode::to_lower(first_alpha_word(old_segment)));
}

bool preserves_status_post(std::u32string_view old_segment, std::u32string_view replacement_text) {
  if (!status_post_pattern().contains(old_segment)) return true;
  return base::unicode::to_lower(replacement_text).find(U"status") != std::u32string::npos;
}

bool adds_status_post_unit_modifier(std::u32string_view old_segment, std::u32string_view replacement_text) {
  const auto old_match = status_post_numeric_tail_pattern().search(old_segment);
  if (!old_match) return false;
  const auto new_match = status_post_numeric_tail_pattern().search(replacement_text);
  if (!new_match) return false;
  if (old_match->str(1) != new_match->str(1)) return false;
  return base::unicode::strip(old_match->str(2)).empty() && !base::unicode::strip(new_match->str(2)).empty();
}

}  // namespace corvane::guard

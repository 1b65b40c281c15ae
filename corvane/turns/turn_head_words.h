#pragma once
// The head tests of a turn or commit: whether its first word is
// capitalised the way the recogniser capitalises a fresh utterance, and
// whether the hop must be asked how to case it at the caret. Pure; any
// thread.
#include <string>
#include <string_view>

#include "corvane/records/injection_context.h"
#include "corvane/turns/seam_words.h"

namespace corvane {

// Join marks between turns stay off: real-time turns carry the
// recogniser's own punctuation.
inline constexpr bool JOIN_MARKS_ENABLED = false;

// A one-letter head counts only as "A"; else head_is_title_case.
bool head_streams_title_case(std::u32string_view text);
// A line break, a sentence end or a colon ahead of the first word.
bool head_settled_by_turn_lead(std::u32string_view text);
// Not settled by the lead, and either an ambiguous caret or a Title-case
// head where the context does not start a sentence.
bool head_casing_needs_judgement(std::u32string_view text, const InjectionContext& context);

}  // namespace corvane

#pragma once
// The head tests of a turn or commit: whether its first word is
// capitalised the way the recogniser capitalises a fresh utterance, and
// whether the hop must be asked how to case it at the caret. Pure; any
// thread.
#include <array>
#include <string>
#include <string_view>

#include "corvane/records/injection_context.h"

namespace corvane {

// Join marks between turns stay off: real-time turns carry the
// recogniser's own punctuation.
inline constexpr bool JOIN_MARKS_ENABLED = false;

// Heads that open a sentence after an open clause (compared casefolded).
inline constexpr std::array<std::u32string_view, 10> NEW_SENTENCE_HEADS = {
    U"additionally", U"furthermore", U"he", U"however", U"i", U"please", U"she", U"therefore", U"they", U"we"};
bool is_new_sentence_head(std::u32string_view word);

// First letter upper case, and not all capitals.
bool head_is_title_case(std::u32string_view word);
// A one-letter head counts only as "A"; else head_is_title_case.
bool head_streams_title_case(std::u32string_view text);
// A line break, a sentence end or a colon ahead of the first word.
bool head_settled_by_turn_lead(std::u32string_view text);
// Not settled by the lead, and either an ambiguous caret or a Title-case
// head where the context does not start a sentence.
bool head_casing_needs_judgement(std::u32string_view text, const InjectionContext& context);

}  // namespace corvane

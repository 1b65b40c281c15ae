#pragma once
// A subject pronoun the model puts at the head of a segment, and the
// clinical phrase "status post": neither rewritten away nor given a word
// after its number. Pure.
#include <string>
#include <string_view>

namespace corvane::guard {

// The first white-space word holding a letter, its edge marks stripped;
// empty when there is none.
std::u32string_view first_alpha_word(std::u32string_view text);

// The replacement's first word is a subject pronoun and the old segment's
// is not; an old segment without a word has no pronoun.
bool introduces_pronoun(std::u32string_view old_segment, std::u32string_view replacement_text);

// False when the old segment holds "status post" and the replacement holds
// no "status".
bool preserves_status_post(std::u32string_view old_segment, std::u32string_view replacement_text);

// "status post 2" made into "status post 2 days": the same number, and a
// word after it that the old segment did not have.
bool adds_status_post_unit_modifier(std::u32string_view old_segment, std::u32string_view replacement_text);

}  // namespace corvane::guard

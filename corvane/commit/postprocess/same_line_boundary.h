#pragma once
// The closed-class joins at a same-line sentence boundary: the recogniser
// ends every turn with a stop and Title-cases every head, so a seam on one
// line is judged from grammar alone. A continuation word after an open
// clause is lowercased, a few new-sentence heads get the period the pause
// swallowed, and anything that needs context is left undecided. Open-class
// heads (a drug name, a verb) are never recased here.
//
// Words have the seam word shape of `last_word` (corvane/turns/seam_words.h);
// a word is Title-case when its first character is upper case and it is
// not all capitals. Pure; any thread.
#include <string>
#include <string_view>

namespace corvane::postprocess {

enum class SameLineBoundary { CONTINUE, NEW_SENTENCE, UNKNOWN };

std::string_view wire_value(SameLineBoundary value);

// What the seam between `previous` (the typed text) and `current` (the
// commit) is.
SameLineBoundary classify_same_line_boundary(std::u32string_view previous, std::u32string_view current);
// The first word's initial lowercased when that word is a Title-case
// closed-class continuation ("And" -> "and", "Which" -> "which").
std::u32string lowercase_continuation_head(std::u32string_view text);
// ". " in front of a new-sentence head ("We", "I", "However") on the same
// line after a clause no mark ends (no stop, colon, semicolon or comma);
// `current`'s leading whitespace goes.
std::u32string ensure_period_before_new_sentence(std::u32string_view previous, std::u32string_view current);

}  // namespace corvane::postprocess

#pragma once
// Spacing repair after a label colon or semicolon.
#include <string>
#include <string_view>

namespace corvane {

// Puts one space after every colon, then after every semicolon, that stands
// directly before an ASCII letter ("includes:paroxysmal" ->
// "includes: paroxysmal"). A mark followed by anything else (whitespace, a
// digit, another mark, a non-ASCII letter, the end of the text) is left alone,
// so clock times ("12:30") and scheme separators ("://") stay as they are.
// This is the same clean-up the chunk formatter applies, for text that does
// not pass through the formatter.
std::u32string ensure_label_separator_word_spacing(std::u32string_view text);

}  // namespace corvane

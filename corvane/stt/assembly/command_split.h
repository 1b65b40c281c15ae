#pragma once
// Cuts a coarse multi-word emission so that every registered multi-word
// command phrase is a token of its own. A structural command fires only at
// the trailing edge of a token, and the app executes one only when the phrase
// is the whole commit; buried mid-token it would be typed as literal text.
//
// Pure; the words and their order never change.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/stt/assembly/command_words.h"

namespace corvane::assembly {

// The segments of `text`: at each position the longest registered phrase
// (first registered among equals) becomes its own segment, and the words
// between phrases form the others. Every segment is its words joined with
// single spaces behind one space. A text of fewer than two words comes back
// unchanged as the only segment.
std::vector<std::u32string> split_at_command_boundaries(std::u32string_view text,
                                                        std::span<const CommandPhrase> phrases);

}  // namespace corvane::assembly

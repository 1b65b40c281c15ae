#pragma once
// Spelled-out codes ("why pee tee one ay en zero" for "ypT1aN0") cannot be
// joined with confidence, so they are only found: runs of at least four
// spoken letter or digit names, one of them a letter, that a proposer may be
// asked about. Nothing here rewrites text.
#include <string>
#include <string_view>
#include <vector>

namespace corvane::notation {

// Each suspect is the exact stretch of `text` from its run's first word to
// its last, in text order. Only a word that is not a spelled letter or digit
// ends a run; numerals, punctuation and line breaks between words do not.
std::vector<std::u32string> find_spelled_code_suspects(std::u32string_view text);

}  // namespace corvane::notation

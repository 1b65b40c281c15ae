#pragma once
// Gleason scores (ISUP 2019, WHO 2022): two patterns from 1 to 5 and their
// computed sum. "Gleason 3 plus 4" becomes "Gleason 3+4=7"; the head words
// the clinician chose ("Gleason score of") stay, in canonical case. No number
// is invented or overruled: a dictated total that contradicts the patterns
// leaves the span as dictated, and "is N" with another N stays behind the
// canonical score ("Gleason 3+4=7 is 2 of 12 cores").
//
// Pure functions over two patterns compiled once; safe from any thread.
#include <optional>
#include <string>
#include <string_view>

#include "base/regex.h"

namespace corvane::notation::gleason {

// The in-text score pattern, for the rule table and the commit seam.
const base::Regex& in_text_pattern();

// The canonical score, or the span unchanged when it must stay.
std::u32string replace_match(const base::Match& match);

// One substitution pass of the in-text pattern with replace_match.
std::u32string normalize_gleason(std::u32string_view text);

// The canonical score when `candidate`, stripped of surrounding white
// space, is a head, primary "+" secondary, and optionally "=" and the right
// total, with no spaces inside the numeric part.
std::optional<std::u32string> canonical_gleason(std::u32string_view candidate);

}  // namespace corvane::notation::gleason

#pragma once
// The spacing and punctuation clean-up of one chunk: spaces before marks and
// inside brackets go, the marks the recogniser put beside line breaks and
// brackets go, sentence marks move outside closing brackets, a sentence the
// recogniser split before "and", "but" or "or" is joined again, doubled and
// conflicting marks are resolved, slashes tighten, sentence and clause marks
// get their space, dotted abbreviations rejoin, numbers glued to words come
// apart, and line breaks and blank runs are normalised. Pure.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/format/rules/match_starts.h"

namespace corvane::rules {

// The whole clean-up, its rules in a fixed order, each on the result of the
// one before; blanks are trimmed from both ends, line breaks at the ends
// stay.
std::u32string clean_spacing(std::u32string_view text);

// The last step of the clean-up before the trim: blanks (spaces, tabs)
// next to a line break go, three or more line breaks in a row become two,
// and two or more blanks become one space.
std::u32string collapse_blank_runs(std::u32string_view text);

// The clean-up's patterns that search only where their scan says a match
// can start, with that scan.
std::vector<LocatedPattern> spacing_located_patterns();
// The clean-up's patterns that are passed over on a text without the marks
// they need, with those marks.
std::vector<MarkedPattern> spacing_marked_patterns();

// How far before a mark the dotted-abbreviation test looks: this many
// characters before the whitespace that precedes the mark. The test reads
// only the last three characters before that whitespace, so the window gives
// the same answer as the whole text while keeping each test short.
inline constexpr std::size_t kMarkContextWindow = 64;

}  // namespace corvane::rules

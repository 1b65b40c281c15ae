#pragma once
// Removing the recogniser's hesitations from a chunk before voice commands
// are replaced: filler words and trailing-off ellipses. It runs before the
// commands so that the three periods a spoken "ellipsis" produces later are
// never taken for a hesitation. Pure.
#include <string>
#include <string_view>
#include <vector>

#include "corvane/format/rules/match_starts.h"

namespace corvane::rules {

// Deletes the fillers (uh, um, uhm and their drawn-out forms), turns every
// run of three or more periods into one space, drops the blanks before
// , . ; : ! ? and collapses blank runs to one space. The text is not
// trimmed: a filler at the start leaves one leading space.
std::u32string strip_disfluencies(std::u32string_view text);

// The step's patterns that search only where their scan says a match can
// start, with that scan.
std::vector<LocatedPattern> disfluency_located_patterns();

}  // namespace corvane::rules

#pragma once
// Repairs of the recogniser's frequent artefacts in a formatted chunk:
// decimal points written apart ("98 . 6"), a degree word after a degree
// sign, spoken bracket words left beside the brackets, a list number said
// twice, "and a half milligrams", and a space before a slash. Pure.
#include <string>
#include <string_view>
#include <vector>

#include "corvane/format/rules/match_starts.h"

namespace corvane::rules {

// The thirteen artefact rules, in order, each on the result of the one
// before.
std::u32string normalize_stt_artifacts(std::u32string_view text);

// The clean-up's patterns that search only where their scan says a match
// can start, with that scan.
std::vector<LocatedPattern> stt_artifact_located_patterns();

}  // namespace corvane::rules

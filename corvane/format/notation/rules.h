#pragma once
// The ordered notation rules and the combined pass that the chunk formatter
// runs over every chunk (twice: the pass is idempotent).
#include <array>
#include <string>
#include <string_view>

#include "corvane/format/notation/grammar.h"

namespace corvane::notation {

// TNM, then *-RADS, then Gleason: each grammar's own in-text pattern and
// replacer, shared with the commit seam. Built once.
const std::array<NotationRule, 3>& notation_rules();

// One substitution pass per rule, in table order, each over the output of
// the one before: every legal notation in canonical form, everything else
// (refused spans included) exactly as it came. Never fails.
std::u32string normalize_clinical_notation(std::u32string_view text);

}  // namespace corvane::notation

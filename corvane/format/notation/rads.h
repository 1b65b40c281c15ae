#pragma once
// The ACR reporting and data systems (BI-RADS, Lung-RADS, PI-RADS, TI-RADS,
// LI-RADS, O-RADS, CAD-RADS, NI-RADS, VI-RADS). In running text every
// mention of a family gets its canonical name and a legal category its
// canonical form ("by rads 4 a" -> "BI-RADS 4A"); an illegal category stays
// as dictated behind the name, and a homophone of a family ("by rads") is
// rewritten only when a category or the word "category" follows.
//
// Pure functions over tables and one pattern built once; safe from any thread.
#include <optional>
#include <string>
#include <string_view>

#include "base/regex.h"

namespace corvane::notation::rads {

// The mention pattern; it also serves as the validator's pattern.
const base::Regex& in_text_pattern();

// The canonical mention, the family name in front of the dictated category
// when that category is illegal, or the span unchanged (a homophone without
// a category).
std::u32string replace_match(const base::Match& match);

// One substitution pass of the in-text pattern with replace_match.
std::u32string normalize_rads(std::u32string_view text);

// The canonical mention when `candidate`, stripped of surrounding white
// space, is exactly one legal mention; an illegal category rejects it.
std::optional<std::u32string> canonical_rads(std::u32string_view candidate);

}  // namespace corvane::notation::rads

#pragma once
// The word tables and patterns of the formatter's text-hygiene steps: the
// fillers the disfluency step deletes, the recogniser marks after list
// sentinels, the sentence breaks before a conjunction that spacing undoes,
// the phrases the repeats step never collapses, and the tokens and letter
// designators whose casing the casing steps protect or restore.
//
// Everything here is built once, on first use, and read-only afterwards, so
// it may be read from any thread. The commit post-processor reads
// TITLE_ABBREVIATIONS for the same decisions across a commit boundary; the
// tokens whose casing capitalisation keeps come from the unit tables
// (is_protected_lowercase_token in units.h).
#include <array>
#include <string>
#include <string_view>

#include "base/regex.h"

namespace corvane::rules {

// The words that may open the continuation of a sentence, in sorted order;
// they belong to the post-edit guard, which reads the same set.
inline constexpr std::array<std::u32string_view, 3> LEADING_CONJUNCTIONS = {U"and", U"but", U"or"};

// Abbreviations, lower case, whose period ends no sentence.
inline constexpr std::array<std::u32string_view, 13> TITLE_ABBREVIATIONS = {
    U"ms", U"approx", U"fig", U"vs", U"vol", U"jr", U"sr", U"pt", U"eq", U"mrs", U"dr", U"mr", U"st"};

// Phrases spoken twice on purpose (two line breaks), compared lower-cased
// and trimmed.
inline constexpr std::array<std::u32string_view, 3> DEDUPE_EXCLUDED_PHRASES = {U"new line", U"newline",
                                                                               U"new paragraph"};

// True when `word`, lower-cased, is one of TITLE_ABBREVIATIONS.
bool is_title_abbreviation(std::u32string_view word);
// True when `word`, lower-cased and trimmed, is one of DEDUPE_EXCLUDED_PHRASES.
bool is_dedupe_excluded_phrase(std::u32string_view phrase);

// "and|but|or" between an ASCII word of two or more letters and its period
// (group 1) and the conjunction as a whole word (group 2); any case.
const base::Regex& conjunction_continuation_pattern();
// One list sentinel (named group "sentinel"), then optional blanks, a run of
// . , ! ? ; : and optional blanks.
const base::Regex& punct_after_formatting_sentinel();
// A lower-case "l" with no ASCII letter or digit on either side.
const base::Regex& lone_litre_pattern();
// "vitamin" or "vitamins" with its blanks (group 1), a letter a to e or k
// (group 2) and up to two digits (group 3), as a whole word; any case.
const base::Regex& vitamin_designator_pattern();
// A lower-case "b12" as a whole word.
const base::Regex& bare_b12_pattern();
// The hesitations uh, um and uhm, the last letter repeated at will, as whole
// words; any case. "mm" and "hmm" are not among them: "mm" is a unit.
const base::Regex& filler_word_pattern();


}  // namespace corvane::rules

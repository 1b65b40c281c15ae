#pragma once
// Units after numbers, spoken rates and unit-abbreviation casing. The
// predicates and the rate writers are shared with the commit
// post-processor, so that a unit or rate split by a commit boundary gets
// the same spelling and spacing as inside one commit. Pure functions; any
// thread.
#include <string>
#include <string_view>

namespace base {
class Match;
}

namespace corvane {

// True when `abbreviation` is written flush against its number ("%", "°",
// "°C", "°F"); case-sensitive.
bool is_tight_unit_symbol(std::u32string_view abbreviation);

// The written form of a rate denominator: "m^2" for an area ("square
// meters", "Metres squared"), else its abbreviation in any letter case
// ("Hour" -> "hr"). A word that is no denominator comes back unchanged, so
// a caller working across a commit seam never fails on it.
std::u32string rate_denominator_abbrev(std::u32string_view denominator);

// A match of the spoken-rate pattern (unit word, "per", denominator word)
// written as numerator "/" denominator ("milligrams per deciliter" ->
// "mg/dL").
std::u32string per_rate_replacer(const base::Match& m);

// Whether `word` (a run of letters) is a unit token whose casing the
// capitalisation steps keep ("MG", "Ph"); false for an empty word.
bool is_protected_lowercase_token(std::u32string_view word);

// A number, whitespace and a spoken unit become the number and the unit's
// abbreviation, after one space or flush for a tight symbol ("5 milligrams"
// -> "5 mg", "98.6 degrees fahrenheit" -> "98.6°F").
std::u32string normalize_units(std::u32string_view text);

// Every stand-alone unit abbreviation in its canonical casing ("50 Mg" ->
// "50 mg", "5 ML" -> "5 mL"), also without a number before it.
std::u32string fix_unit_abbreviation_casing(std::u32string_view text);

}  // namespace corvane

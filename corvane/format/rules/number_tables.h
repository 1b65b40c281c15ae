#pragma once
// The lookup tables and compiled patterns behind the formatter's number,
// multiplier, unit, rate and clinical-phrase steps, shared with the commit
// post-processor so that a phrase split by a commit boundary lands as it
// would inside one commit.
//
// The fixed tables are constants. Everything derived from them (the rate
// maps, the alternations built from the tables, the compiled patterns) is
// built once, on first use, in dependency order, and is read-only after
// that: any thread may read it without locking.
//
// Pattern conventions: Unicode word characters, digits and word boundaries;
// "any case" patterns fold Unicode case; "$" also matches before one final
// line feed. An alternation built from a table takes each entry literally
// and puts longer entries first (equal lengths keep table order), so the
// longest phrase wins where several start at the same place.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/regex.h"

namespace corvane {

// One row of a fixed lookup table, in table order.
struct TextMapping {
  std::u32string_view key;
  std::u32string_view value;
};

// A derived lookup table, in build order.
using OwnedTextTable = std::vector<std::pair<std::u32string, std::u32string>>;

// Spoken unit phrase (lower case) to its written abbreviation.
inline constexpr std::array<TextMapping, 48> UNIT_MAP = {{
    {U"milligrams", U"mg"},
    {U"milligram", U"mg"},
    {U"micrograms", U"mcg"},
    {U"microgram", U"mcg"},
    {U"grams", U"g"},
    {U"gram", U"g"},
    {U"kilograms", U"kg"},
    {U"kilogram", U"kg"},
    {U"milliliters", U"mL"},
    {U"milliliter", U"mL"},
    {U"liters", U"L"},
    {U"liter", U"L"},
    {U"centimeters", U"cm"},
    {U"centimeter", U"cm"},
    {U"centimeters squared", U"cm\u00b2"},
    {U"centimeter squared", U"cm\u00b2"},
    {U"cm squared", U"cm\u00b2"},
    {U"millimeters squared", U"mm\u00b2"},
    {U"millimeter squared", U"mm\u00b2"},
    {U"mm squared", U"mm\u00b2"},
    {U"millimeters", U"mm"},
    {U"millimeter", U"mm"},
    {U"meters", U"m"},
    {U"meter", U"m"},
    {U"inches", U"in"},
    {U"inch", U"in"},
    {U"feet", U"ft"},
    {U"foot", U"ft"},
    {U"pounds", U"lbs"},
    {U"pound", U"lb"},
    {U"ounces", U"oz"},
    {U"ounce", U"oz"},
    {U"deciliters", U"dL"},
    {U"deciliter", U"dL"},
    {U"millimoles", U"mmol"},
    {U"millimole", U"mmol"},
    {U"milliequivalents", U"mEq"},
    {U"milliequivalent", U"mEq"},
    {U"units", U"units"},
    {U"percent", U"%"},
    {U"degrees fahrenheit", U"\u00b0F"},
    {U"degrees celsius", U"\u00b0C"},
    {U"degrees", U"\u00b0"},
    {U"beats per minute", U"bpm"},
    {U"breaths per minute", U"breaths/min"},
    {U"millimeters of mercury", U"mmHg"},
    {U"mm of mercury", U"mmHg"},
    {U"mm hg", U"mmHg"},
}};

// Abbreviations written flush against their number.
inline constexpr std::array<std::u32string_view, 4> TIGHT_UNIT_SYMBOLS = {U"%", U"\u00b0", U"\u00b0C", U"\u00b0F"};

// Lower-case unit abbreviation to its canonical casing.
inline constexpr std::array<TextMapping, 15> UNIT_ABBREV_CASING = {{
    {U"mg", U"mg"},
    {U"mcg", U"mcg"},
    {U"ml", U"mL"},
    {U"dl", U"dL"},
    {U"meq", U"mEq"},
    {U"mmol", U"mmol"},
    {U"mmhg", U"mmHg"},
    {U"kg", U"kg"},
    {U"cm", U"cm"},
    {U"mm", U"mm"},
    {U"bpm", U"bpm"},
    {U"lbs", U"lbs"},
    {U"lb", U"lb"},
    {U"oz", U"oz"},
    {U"ft", U"ft"},
}};

// Arabic digit to Roman numeral, for clinical grades, stages and classes.
inline constexpr std::array<TextMapping, 6> ROMAN_MAP = {{
    {U"1", U"I"},
    {U"2", U"II"},
    {U"3", U"III"},
    {U"4", U"IV"},
    {U"5", U"V"},
    {U"6", U"VI"},
}};

// Lower-case number word to its value in digits.
inline constexpr std::array<TextMapping, 30> WORD_NUMBERS = {{
    {U"zero", U"0"},     {U"one", U"1"},      {U"two", U"2"},        {U"three", U"3"},     {U"four", U"4"},
    {U"five", U"5"},     {U"six", U"6"},      {U"seven", U"7"},      {U"eight", U"8"},     {U"nine", U"9"},
    {U"ten", U"10"},     {U"eleven", U"11"},  {U"twelve", U"12"},    {U"thirteen", U"13"}, {U"fourteen", U"14"},
    {U"fifteen", U"15"}, {U"sixteen", U"16"}, {U"seventeen", U"17"}, {U"eighteen", U"18"}, {U"nineteen", U"19"},
    {U"twenty", U"20"},  {U"thirty", U"30"},  {U"forty", U"40"},     {U"fifty", U"50"},    {U"sixty", U"60"},
    {U"seventy", U"70"}, {U"eighty", U"80"},  {U"ninety", U"90"},    {U"hundred", U"100"}, {U"thousand", U"1000"},
}};

// The single words the word-number step converts: all but the table's last
// two, "hundred" and "thousand".
inline constexpr std::span<const TextMapping> SIMPLE_NUMBERS{WORD_NUMBERS.data(), WORD_NUMBERS.size() - 2};

// Pattern fragments for what is counted in doses and time, in match order.
inline constexpr std::array<std::u32string_view, 43> ONE_COUNT_NOUNS = {
    U"doses?",        U"tablets?", U"tabs?",      U"capsules?", U"caps?",    U"pills?",    U"vials?",
    U"injections?",   U"bags?",    U"infusions?", U"puffs?",    U"drops?",   U"sprays?",   U"patch(?:es)?",
    U"ampules?",      U"units?",   U"seconds?",   U"secs?",     U"minutes?", U"mins?",     U"hours?",
    U"hrs?",          U"days?",    U"weeks?",     U"wks?",      U"months?",  U"mos?",      U"years?",
    U"yrs?",          U"daily",    U"nightly",    U"weekly",    U"monthly",  U"twice",     U"bid",
    U"tid",           U"qid",      U"qd",         U"qhs",       U"prn",      U"q\\d+\\w*", U"by\\s+mouth",
    U"at\\s+bedtime",
};

// `first`, then `second`, then `third`, as one table.
template <std::size_t A, std::size_t B, std::size_t C>
constexpr std::array<std::u32string_view, A + B + C> concatenated(const std::array<std::u32string_view, A>& first,
                                                                   const std::array<std::u32string_view, B>& second,
                                                                   const std::array<std::u32string_view, C>& third) {
  std::array<std::u32string_view, A + B + C> out{};
  std::size_t at = 0;
  for (std::u32string_view entry : first) out[at++] = entry;
  for (std::u32string_view entry : second) out[at++] = entry;
  for (std::u32string_view entry : third) out[at++] = entry;
  return out;
}

// Laboratory analytes, after which a number is the measured value
// ("potassium 4.2"). The bundle's laboratory-test word list
// (dictionaries/lab_tests.txt) is written from this table.
inline constexpr std::array<std::u32string_view, 20> LAB_ANALYTE_WORDS = {
    U"creatinine", U"potassium",  U"sodium",   U"chloride", U"magnesium", U"calcium",  U"phosphorus",
    U"phosphate",  U"lactate",    U"bilirubin", U"albumin", U"troponin",  U"hemoglobin", U"hematocrit",
    U"glucose",    U"platelets",  U"ferritin", U"lipase",   U"bicarbonate", U"bicarb",
};

// Words after which a number labels or measures something, in match order:
// the labels, the laboratory analytes, then the vital signs and measures.
inline constexpr std::array<std::u32string_view, 80> ONE_LABEL_WORDS = concatenated(
    std::array<std::u32string_view, 50>{
        U"number",  U"grade",     U"stage",  U"class",   U"type",       U"level",    U"step",   U"item",
        U"question", U"section",  U"part",   U"phase",   U"tier",       U"category", U"cycle",  U"round",
        U"visit",   U"room",      U"bed",    U"page",    U"line",       U"figure",   U"table",  U"option",
        U"problem", U"diagnosis", U"dose",   U"day",     U"week",       U"month",    U"year",   U"hour",
        U"zone",    U"lead",      U"rib",    U"segment", U"score",      U"scale",    U"trial",  U"attempt",
        U"version", U"gravida",   U"para",   U"pod",     U"mallampati", U"tanner",   U"apgar",  U"times",
        U"x",       U"point",
    },
    LAB_ANALYTE_WORDS,
    std::array<std::u32string_view, 10>{
        U"temperature", U"temp", U"pulse", U"rate", U"saturation", U"weight", U"value", U"count", U"ratio", U"index",
    });

// A compiled pattern and the fixed text that replaces each of its matches.
struct PatternReplacement {
  base::Regex pattern;
  std::u32string_view replacement;
};

// The derived tables and compiled patterns, named as the steps and the
// commit post-processor know them.
struct NumberTables {
  NumberTables();
  // Some lists view the strings of other members.
  NumberTables(const NumberTables&) = delete;
  NumberTables& operator=(const NumberTables&) = delete;

  // Unit word (spoken, or a written abbreviation lower-cased) to its
  // abbreviation: the non-symbol units of UNIT_MAP, then their
  // abbreviations lower-cased.
  OwnedTextTable UNIT_TO_ABBREV;
  // A rate denominator word to its abbreviation: the units, then the spans
  // of time and "dose".
  OwnedTextTable DENOM_TO_ABBREV;

  // Pattern texts, spliced into the patterns below.
  std::u32string AREA_DENOMINATOR;  // "meter squared" or "square meter", any spelling
  std::u32string RATE_DENOMINATOR;  // one group: an area or a denominator word
  std::u32string RATE_NUMERATOR;    // a written unit abbreviation, no group

  // Spoken rates, any case.
  base::Regex PER_RATE_PATTERN;                   // unit word, "per", denominator word
  base::Regex PER_SQUARE_METER_PATTERN;           // unit word, "per square meter"
  base::Regex SQUARED_METER_DENOMINATOR_PATTERN;  // "/m squared", "/m2", "/m²"
  base::Regex AREA_DENOMINATOR_PATTERN;           // AREA_DENOMINATOR on its own

  // A rate cut by a commit boundary, any case: the three end patterns read
  // the end of the earlier commit, the three leading ones the start of the
  // later one.
  base::Regex RATE_NUMERATOR_AT_END;      // "5 mcg"
  base::Regex RATE_NUMERATOR_PER_AT_END;  // "110 mg per", group 1 the blank and "per"
  base::Regex PER_METER_AT_END;           // "5 mg/m"
  base::Regex LEADING_PER_RATE;           // "per" and a denominator (group 1)
  base::Regex LEADING_RATE_DENOMINATOR;   // a denominator (group 1)
  base::Regex LEADING_SQUARED;            // "squared"

  // A kidney-disease or GOLD word, which keeps a following bare stage Arabic.
  base::Regex CKD_GOLD_CONTEXT;
  // Blood-gas and spirometry parameter casings, applied in order.
  std::vector<PatternReplacement> PARAM_CASING;
  base::Regex NUMERIC_RANGE_HYPHEN;  // "3-5", exact case
  base::Regex NPLUS_PATTERN;         // "2 plus", any case, no number after it

  // A number, whitespace and a spoken unit phrase (group 1 the number,
  // group 2 the phrase).
  std::vector<std::u32string_view> unit_phrases;  // UNIT_MAP keys, longest first
  base::Regex unit_pattern;
  // A unit abbreviation in any casing, optionally after a digit and blanks
  // (group 1); group 2 the abbreviation.
  base::Regex unit_abbrev_pattern;
  // Unit tokens whose casing the capitalisation step keeps, lower case.
  std::set<std::u32string, std::less<>> PROTECTED_LOWERCASE_TOKENS;

  // A number word from zero to ninety other than "one", any case.
  base::Regex number_word_pattern;
  // Every unit word the "one" test knows, longest first.
  std::vector<std::u32string_view> ONE_UNIT_WORDS;
  std::u32string ONE_NUMBER;           // a digit or the word "one"
  base::Regex ONE_QUANTITY_AFTER;      // matched at the start of the text after "one"
  base::Regex ONE_ACRONYM_AFTER;       // "one ECG", exact case
  base::Regex ONE_QUANTITY_BEFORE;     // ends at the end of the text before
  base::Regex ONE_ACRONYM_BEFORE;      // "T2 one", exact case
  base::Regex SPELLED_ONE_PATTERN;     // the word "one", any case
  base::Regex BARE_DIGIT_ONE_PATTERN;  // a lone recogniser "1" before a word
  // "times N" (N group 1), any case.
  base::Regex TIMES_MULTIPLIER_PATTERN;
  std::u32string LENGTH_UNIT;
  base::Regex TIMES_NOT_MULTIPLIER_BEFORE;  // ends at the end of the text before
  base::Regex TIMES_COUNT_AFTER;            // matched at the start of the text after N
};

// Built on first use; shared by every formatter and the commit
// post-processor.
const NumberTables& number_tables();

// The value of `key` in `table`, comparing the case-folded key (the keys are
// stored folded already); nullopt when absent. Case folding finds every key
// that a case-insensitive table pattern matched.
std::optional<std::u32string_view> lookup_folded(std::span<const TextMapping> table, std::u32string_view key);
std::optional<std::u32string_view> lookup_folded(const OwnedTextTable& table, std::u32string_view key);

// `pattern` compiled with every `\s` (outside an escape pair) spelled as the
// engine's whitespace set, so that whitespace in these rules is what the
// rest of the engine strips and splits on.
base::Regex rule_pattern(std::u32string_view pattern, base::RegexFlags flags = base::RegexFlags::none);

// A pattern alternation of `entries` taken literally, longest first (equal
// lengths in the given order), repeats dropped.
std::u32string literal_alternation(std::vector<std::u32string_view> entries);

}  // namespace corvane

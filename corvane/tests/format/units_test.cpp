/*
 * Runs the unit-formatting rules, and the regex tables behind them, over short texts and compares
 * exact results. The rewriting functions take and return UTF-32, so inputs go in through
 * utf8_to_u32 and results come back through u32_to_utf8, which keeps the tables and failure
 * messages readable. The patterns and maps held by number_tables() are also queried directly, with
 * their capture groups checked by number, because replacement code depends on that numbering. A
 * change to the units can therefore show up twice: in rewritten text and in the pinned table
 * sizes.
 */
#include "corvane/format/rules/units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/utf.h"
#include "corvane/format/rules/number_tables.h"

namespace corvane {
namespace {

using base::u32_to_utf8;
using base::utf8_to_u32;

// Both strings are UTF-8. Where expected equals input, the row states that the rule has to leave
// that text alone.
struct Row {
  const char* input;
  const char* expected;
};

// Whitespace between number and unit becomes one space, or none before a symbol: "5\tmilligrams"
// gives "5 mg", but "37 degrees celsius" gives "37°C". The unit has to be a whole word set apart
// from its number, so "5milligrams" and "5 gramsX" stay. For pounds the amount picks the form: 1
// gives "lb", 150 gives "lbs".
TEST(NormalizeUnits, SpokenUnitsAfterANumber) {
  const Row rows[] = {
      {"5 milligrams", "5 mg"},
      {"5\tmilligrams", "5 mg"},
      {"5\nmilligrams", "5 mg"},
      {"5   milligrams", "5 mg"},
      {"3 MILLIGRAMS", "3 mg"},
      {"98.6 degrees fahrenheit", "98.6\u00b0F"},
      {"37 degrees celsius", "37\u00b0C"},
      {"90 degrees", "90\u00b0"},
      {"50 percent", "50%"},
      {"120 beats per minute", "120 bpm"},
      {"16 breaths per minute", "16 breaths/min"},
      {"5 mm of mercury", "5 mmHg"},
      {"5 millimeters of mercury", "5 mmHg"},
      {"2 cm squared", "2 cm\u00b2"},
      {"3 centimeters squared", "3 cm\u00b2"},
      {"6 foot 2 inches", "6 ft 2 in"},
      {"150 pounds", "150 lbs"},
      {"1 pound", "1 lb"},
      {"2 units", "2 units"},
      {"1,000 milligrams", "1,000 mg"},
      {"milligrams", "milligrams"},
      {"5 gramsX", "5 gramsX"},
      {"5milligrams", "5milligrams"},
      // The pattern folds case beyond ASCII (KELVIN SIGN for "k"); the lookup
      // finds the unit all the same.
      {"5 \u212Ailograms", "5 kg"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(u32_to_utf8(normalize_units(utf8_to_u32(row.input))), row.expected) << row.input;
  }
}

TEST(NormalizeUnits, TheLongestPhraseWins) {
  // Group 2 holds the unit. If the alternation tried "millimeters" first, the match would end
  // there and leave "of mercury" behind in the text.
  const auto m = number_tables().unit_pattern.search(U"5 millimeters of mercury");
  // Stops the test on no match, since dereferencing an empty optional below would be undefined.
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(std::u32string(m->str(2)), U"millimeters of mercury");
  const auto squared = number_tables().unit_pattern.search(U"2 cm squared");
  ASSERT_TRUE(squared.has_value());
  EXPECT_EQ(std::u32string(squared->str(2)), U"cm squared");
}

// Changes letters only: the tab in "50\tMG" survives, whereas normalize_units turns it into a
// space. A bare unit such as "MMHG" needs no number, yet one glued to its digits ("50MG") is left
// as it is.
TEST(FixUnitAbbreviationCasing, CanonicalCasing) {
  const Row rows[] = {
      {"50 Mg", "50 mg"},
      {"5 ML", "5 mL"},
      {"50 ML", "50 mL"},
      {"Mg by mouth", "mg by mouth"},
      {"50\tMG", "50\tmg"},
      {"50MG", "50MG"},
      {"MM and FT", "mm and ft"},
      {"MMHG", "mmHg"},
      {"120 mmhg", "120 mmHg"},
      {"2 MEQ", "2 mEq"},
      {"mgs", "mgs"},
      {"", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(u32_to_utf8(fix_unit_abbreviation_casing(utf8_to_u32(row.input))), row.expected) << row.input;
  }
}

TEST(FixUnitAbbreviationCasing, DigitGroupIsOptional) {
  const base::Regex& pattern = number_tables().unit_abbrev_pattern;
  const auto opening = pattern.search(U"Mg by mouth");
  ASSERT_TRUE(opening.has_value());
  // At the start of the text group 1 takes no part in the match, so code that puts it back has to
  // cope with an unset group.
  EXPECT_FALSE(opening->matched(1));
  EXPECT_EQ(std::u32string(opening->str(2)), U"Mg");
  const auto numbered = pattern.search(U"50 ML");
  ASSERT_TRUE(numbered.has_value());
  // Group 1 takes just the last digit and the space, with the 5 outside the match. A replacement
  // has to put the group back, or "50 ML" would lose its zero.
  EXPECT_EQ(std::u32string(numbered->str(1)), U"0 ");
  EXPECT_EQ(std::u32string(numbered->str(2)), U"ML");
  EXPECT_FALSE(pattern.contains(U"mgs"));
}

// The two predicates treat case differently: "°F" is a tight symbol and "°f" is not, while "MG"
// and "mL" are both protected tokens.
TEST(UnitPredicates, TightSymbolsAndProtectedTokens) {
  for (const char* symbol : {"%", "\u00b0", "\u00b0C", "\u00b0F"}) {
    EXPECT_TRUE(is_tight_unit_symbol(utf8_to_u32(symbol))) << symbol;
  }
  for (const char* other : {"\u00b0f", "mg", "units", ""}) {
    EXPECT_FALSE(is_tight_unit_symbol(utf8_to_u32(other))) << other;
  }
  for (const char* token : {"MG", "Ph", "mL", "iu", "ng", "LPF", "mmHg"}) {
    EXPECT_TRUE(is_protected_lowercase_token(utf8_to_u32(token))) << token;
  }
  for (const char* word : {"", "mgs", "Patient", "l"}) {
    EXPECT_FALSE(is_protected_lowercase_token(utf8_to_u32(word))) << word;
  }
}

// The whole text has to be a denominator: "square meters" gives "m^2", but with "please" after it
// nothing changes. Areas use "^2" here, not the superscript that normalize_units writes.
TEST(RateDenominatorAbbrev, AreasWordsAndStrangers) {
  const Row rows[] = {
      {"Square Metres", "m^2"},
      {"meters squared", "m^2"},
      {"square meters", "m^2"},
      {"Metres squared", "m^2"},
      {"DECILITER", "dL"},
      {"deciliter", "dL"},
      {"hour", "hr"},
      {"Hour", "hr"},
      {"min", "min"},
      {"minute", "min"},
      {"dose", "dose"},
      {"kilogram", "kg"},
      {"ml", "mL"},
      {"\u212Ailogram", "kg"},
      // Not a denominator: returned as given rather than failing.
      {"fortnight", "fortnight"},
      {"square meters please", "square meters please"},
      {"", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(u32_to_utf8(rate_denominator_abbrev(utf8_to_u32(row.input))), row.expected) << row.input;
  }
}

TEST(PerRateReplacer, SpokenRates) {
  const Row rows[] = {
      {"milligrams per deciliter", "mg/dL"},
      {"milliliters per hour", "mL/hr"},
      {"mg per day", "mg/day"},
      {"micrograms per kilogram", "mcg/kg"},
      {"units per hour", "units/hr"},
      {"mg per dose", "mg/dose"},
      {"mL per minute", "mL/min"},
      {"mcg per dose", "mcg/dose"},
      {"MILLIGRAMS PER DECILITER", "mg/dL"},
      {"\u212Ailograms per day", "kg/day"},
      {"percent per day", "percent per day"},
      {"beats per minute", "beats per minute"},
      {"milligrams per person", "milligrams per person"},
  };
  // Both sides of "per" must be known for a rewrite: "percent" is no numerator here and "person"
  // no denominator, so those phrases come through whole.
  const base::Regex& pattern = number_tables().PER_RATE_PATTERN;
  for (const Row& row : rows) {
    EXPECT_EQ(u32_to_utf8(pattern.replace(utf8_to_u32(row.input), per_rate_replacer)), row.expected) << row.input;
  }
}

TEST(SeamRatePatterns, EndsAndStartsOfCommits) {
  const NumberTables& t = number_tables();
  const auto per_at_end = t.RATE_NUMERATOR_PER_AT_END.search(U"glucose 110 mg per ");
  ASSERT_TRUE(per_at_end.has_value());
  // The group covers "per" with both its spaces and leaves out the numerator "mg".
  EXPECT_EQ(std::u32string(per_at_end->str(1)), U" per ");
  EXPECT_FALSE(t.RATE_NUMERATOR_PER_AT_END.contains(U"110 per"));
  EXPECT_TRUE(t.RATE_NUMERATOR_AT_END.contains(U"give 5 mcg"));
  // Trailing whitespace, a newline included, still counts as the end; a further word, as in the
  // next line, does not.
  EXPECT_TRUE(t.RATE_NUMERATOR_AT_END.contains(U"give 5 breaths/min \n"));
  EXPECT_FALSE(t.RATE_NUMERATOR_AT_END.contains(U"give 5 mcg now"));
  EXPECT_TRUE(t.PER_METER_AT_END.contains(U"dose 5 mg/m"));
  const auto leading = t.LEADING_PER_RATE.match_at(U"per square meter daily");
  ASSERT_TRUE(leading.has_value());
  EXPECT_EQ(std::u32string(leading->str(1)), U"square meter");
  const auto denominator = t.LEADING_RATE_DENOMINATOR.match_at(U"deciliters");
  ASSERT_TRUE(denominator.has_value());
  EXPECT_EQ(std::u32string(denominator->str(1)), U"deciliters");
  EXPECT_FALSE(t.LEADING_RATE_DENOMINATOR.match_at(U"decilitre").has_value());
  EXPECT_TRUE(t.LEADING_SQUARED.match_at(U"Squared.").has_value());
  // A full stop may follow the word, but more letters make it another word.
  EXPECT_FALSE(t.LEADING_SQUARED.match_at(U"squaredness").has_value());
}

TEST(NumberTables, DerivedTablesFromTheUnitMap) {
  const NumberTables& t = number_tables();
  // These sizes are exact, so adding or removing a unit can move several of them at once and they
  // have to be updated together.
  EXPECT_EQ(t.UNIT_TO_ABBREV.size(), 60u);
  EXPECT_EQ(t.DENOM_TO_ABBREV.size(), 68u);
  EXPECT_EQ(t.ONE_UNIT_WORDS.size(), 71u);
  EXPECT_EQ(t.PROTECTED_LOWERCASE_TOKENS.size(), 20u);
  // Symbol units are no rate numerators; their abbreviations are no words.
  for (const char* absent : {"percent", "beats per minute", "degrees", "bpm", "%"}) {
    EXPECT_FALSE(lookup_folded(t.UNIT_TO_ABBREV, utf8_to_u32(absent)).has_value()) << absent;
  }
  // Only the key is folded; the stored value keeps its mixed case. A missing entry becomes empty
  // text, which fails the comparison instead of reading an empty optional.
  EXPECT_EQ(std::u32string(lookup_folded(t.UNIT_TO_ABBREV, U"MEQ").value_or(U"")), U"mEq");
  EXPECT_EQ(std::u32string(lookup_folded(t.DENOM_TO_ABBREV, U"hr").value_or(U"")), U"hr");
  // Longest first, so a phrase wins over the phrase it begins with.
  for (std::size_t i = 1; i < t.ONE_UNIT_WORDS.size(); ++i) {
    // Words of equal length may stand in either order, hence "greater or equal".
    EXPECT_GE(t.ONE_UNIT_WORDS[i - 1].size(), t.ONE_UNIT_WORDS[i].size());
  }
  // "in" is the abbreviation written for inches, but it is also an everyday preposition, so it
  // must not be listed as a unit word.
  EXPECT_EQ(std::count(t.ONE_UNIT_WORDS.begin(), t.ONE_UNIT_WORDS.end(), U"in"), 0);
}

TEST(LiteralAlternation, EntriesMatchOnlyThemselves) {
  // The list holds a duplicate and puts "x y" ahead of "x y z" on purpose of coverage: neither may
  // break the match. The anchors demand a whole entry, so "axb" fails unless the dot in "a.b" is
  // treated as a plain character.
  const base::Regex pattern(U"^(?:" + literal_alternation({U"a.b", U"cm\u00b2", U"x y", U"a.b", U"x y z"}) + U")$");
  for (const char32_t* text : {U"a.b", U"cm\u00b2", U"x y", U"x y z"}) EXPECT_TRUE(pattern.contains(text));
  for (const char32_t* text : {U"axb", U"cm2", U"x  y"}) EXPECT_FALSE(pattern.contains(text));
}

}  // namespace
}  // namespace corvane

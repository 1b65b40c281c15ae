// The post-processor's shared patterns and unit-seam tables.
#include "corvane/commit/postprocess/postprocess_tables.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/utf.h"
#include "corvane/commit/postprocess/cross_commit_seams.h"

namespace corvane::postprocess {
namespace {

TEST(PostprocessTables, UnitPhrasesRunLongestFirstWithTiesInMapOrder) {
  const std::vector<std::u32string_view> expected{
      U"millimeters of mercury", U"centimeters squared", U"millimeters squared", U"centimeter squared",
      U"millimeter squared",     U"degrees fahrenheit",  U"breaths per minute",  U"milliequivalents",
      U"beats per minute",       U"milliequivalent",     U"degrees celsius",     U"mm of mercury",
      U"milliliters",            U"centimeters",         U"millimeters",         U"milligrams",
      U"micrograms",             U"milliliter",          U"centimeter",          U"cm squared",
      U"mm squared",             U"millimeter",          U"deciliters",          U"millimoles",
      U"milligram",              U"microgram",           U"kilograms",           U"deciliter",
      U"millimole",              U"kilogram",            U"percent",             U"degrees",
      U"liters",                 U"meters",              U"inches",              U"pounds",
      U"ounces",                 U"grams",               U"liter",               U"meter",
      U"pound",                  U"ounce",               U"units",               U"mm hg",
      U"gram",                   U"inch",                U"feet",                U"foot",
  };
  EXPECT_EQ(postprocess_tables().CROSS_COMMIT_UNIT_PHRASES, expected);
}

TEST(PostprocessTables, EverySplitPointOfEveryMultiWordPhraseIsASeamInOrder) {
  struct Row {
    const char32_t* head;
    const char32_t* tail;
    const char32_t* abbreviation;
  };
  // Head typed after a number, tail opening the next commit.
  const std::vector<Row> rows{
      {U"millimeters", U"of mercury", U"mmHg"},      {U"millimeters of", U"mercury", U"mmHg"},
      {U"centimeters", U"squared", U"cm\u00b2"},     {U"millimeters", U"squared", U"mm\u00b2"},
      {U"centimeter", U"squared", U"cm\u00b2"},      {U"millimeter", U"squared", U"mm\u00b2"},
      {U"degrees", U"fahrenheit", U"\u00b0F"},       {U"breaths", U"per minute", U"breaths/min"},
      {U"breaths per", U"minute", U"breaths/min"},   {U"beats", U"per minute", U"bpm"},
      {U"beats per", U"minute", U"bpm"},             {U"degrees", U"celsius", U"\u00b0C"},
      {U"mm", U"of mercury", U"mmHg"},               {U"mm of", U"mercury", U"mmHg"},
      {U"cm", U"squared", U"cm\u00b2"},              {U"mm", U"squared", U"mm\u00b2"},
      {U"mm", U"hg", U"mmHg"},
  };
  const std::vector<SplitUnitSeam>& seams = postprocess_tables().SPLIT_UNIT_SEAMS;
  ASSERT_EQ(seams.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::u32string typed = U"5 " + std::u32string(rows[i].head);
    EXPECT_TRUE(seams[i].head.search(typed)) << i;
    EXPECT_TRUE(seams[i].tail.match_at(rows[i].tail)) << i;
    EXPECT_EQ(seams[i].abbreviation, rows[i].abbreviation) << i;
    // Words of the head or the tail may stand apart by any run of blanks.
    EXPECT_EQ(apply_cross_commit_split_unit(typed, rows[i].tail).text, rows[i].abbreviation) << i;
  }
}

struct PatternCase {
  const base::Regex* pattern;
  const char32_t* subject;
  bool matches;
};

TEST(PostprocessTables, PatternsMatchTheirCasesAndRefuseTheOthers) {
  const PostprocessTables& t = postprocess_tables();
  const std::vector<PatternCase> searched{
      {&t.CROSS_COMMIT_UNIT_PATTERN, U"percent,", true},
      {&t.CROSS_COMMIT_UNIT_PATTERN, U"percentage", false},
      {&t.CROSS_COMMIT_UNIT_PATTERN, U"  mmHg", false},
      {&t.CROSS_COMMIT_UNIT_PATTERN, U"mm  hg", false},
      {&t.CROSS_COMMIT_UNIT_PATTERN, U"meters2", false},
      {&t.LEADING_ACTIVE_LIST_MARKER_PATTERN, U"9, Kidney", true},
      {&t.LEADING_ACTIVE_LIST_MARKER_PATTERN, U"9: Kidney", true},
      {&t.LEADING_ACTIVE_LIST_MARKER_PATTERN, U"9,", true},
      {&t.LEADING_ACTIVE_LIST_MARKER_PATTERN, U"12:", true},
      {&t.LEADING_ACTIVE_LIST_MARKER_PATTERN, U"9, 3", false},
      {&t.LEADING_ACTIVE_LIST_MARKER_PATTERN, U"123, Kidney", false},
      {&t.LIST_ITEM_COMMA_MARKER, U"9, Kidney disease:", true},
      {&t.LIST_ITEM_COMMA_MARKER, U"12, potassium 4 repeat", false},
      {&t.LIST_ITEM_COMMA_MARKER, U"Plan\n3, Renal: stable", true},
      {&t.LEADING_ONSET_HALLUCINATION_PATTERN, U"Why? Vitals today", true},
      {&t.LEADING_ONSET_HALLUCINATION_PATTERN, U"what? Vitals", true},
      {&t.LEADING_ONSET_HALLUCINATION_PATTERN, U"Why?", false},
      {&t.DOTTED_ABBREV_BEFORE_CLOSER_RE, U"well.)", true},
      {&t.DOTTED_ABBREV_BEFORE_CLOSER_RE, U"b.i.d.)", false},
      {&t.TRAILING_OVER_RE, U"1170 over", false},
      {&t.LEADING_MULTIPLIER_COUNT_RE, U"2 weeks", true},
      {&t.LEADING_MULTIPLIER_COUNT_RE, U"one week", true},
      {&t.TRAILING_SPELLED_ONE_RE, U"take one", true},
      {&t.TRAILING_SPELLED_ONE_RE, U"take one ", true},
      {&t.TRAILING_SPELLED_ONE_RE, U"someone", false},
      {&t.TRAILING_SPELLED_ONE_RE, U"it's one's", false},
      {&t.PUNCT_BEFORE_MEDICATION_SHORTHAND_PATTERN, U"as needed, qid", true},
      {&t.PUNCT_BEFORE_MEDICATION_SHORTHAND_PATTERN, U"hours: QID", false},
      {&t.PARAGRAPH_BREAK_RE, U"a\r\n\r\nb", true},
      {&t.PARAGRAPH_BREAK_RE, U"a\r\nb", false},
  };
  for (const PatternCase& c : searched) {
    EXPECT_EQ(c.pattern->search(c.subject).has_value(), c.matches) << base::u32_to_utf8(c.subject);
  }
  // Anchored at the start: a count must open the text.
  EXPECT_FALSE(t.LEADING_MULTIPLIER_COUNT_RE.match_at(U"2/3"));
  EXPECT_FALSE(t.LEADING_MULTIPLIER_COUNT_RE.match_at(U"20mg"));
}

TEST(PostprocessTables, TheUnitPatternPrefersTheLongestPhraseAndKeepsTheLeadingBlanks) {
  const base::Regex& unit = postprocess_tables().CROSS_COMMIT_UNIT_PATTERN;
  std::optional<base::Match> m = unit.match_at(U"Degrees Celsius and");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->str(2), U"Degrees Celsius");
  m = unit.match_at(U"  mm Hg rising");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->str(1), U"  ");
  EXPECT_EQ(m->str(2), U"mm Hg");
}

TEST(PostprocessTables, ALabelledItemNeedsItsColonWithinNinetySixCharactersOfItsFirstLetter) {
  const base::Regex& marker = postprocess_tables().LIST_ITEM_COMMA_MARKER;
  const std::u32string near = U"9, K" + std::u32string(96, U'x') + U":";
  const std::u32string far = U"9, K" + std::u32string(97, U'x') + U":";
  EXPECT_TRUE(marker.search(near));
  EXPECT_FALSE(marker.search(far));
}

TEST(PostprocessTables, TheTrailingOverGroupIsTheBlankAndTheWord) {
  const std::optional<base::Match> m = postprocess_tables().TRAILING_OVER_RE.search(U"BP 170 over");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->str(1), U" over");
}

TEST(PostprocessTables, CasingSkipsLeadingStopsClosersAndListMarkersInAnyCombination) {
  const base::Regex& prefix = postprocess_tables().CAPITALIZE_PREFIX_RE;
  for (const char32_t* text : {U". word", U") word", U"1. word", U"\u2022 word", U". ) 2. - word", U"word"}) {
    const std::optional<base::Match> m = prefix.match_at(text);
    ASSERT_TRUE(m);
    EXPECT_EQ(std::u32string_view(text).substr(m->end()), U"word") << base::u32_to_utf8(text);
  }
}

}  // namespace
}  // namespace corvane::postprocess

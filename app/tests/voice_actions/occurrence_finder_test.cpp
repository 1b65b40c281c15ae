#include "app/voice_actions/text/occurrence_finder.h"

#include <gtest/gtest.h>

namespace app {
namespace {

struct OccurrenceCase {
  const char* name;
  const char32_t* text;
  const char32_t* needle;
  std::int64_t reference;
  std::optional<TextOccurrence> found;
};

class OccurrenceFinderTest : public testing::TestWithParam<OccurrenceCase> {};

TEST_P(OccurrenceFinderTest, FindsTheNearestOccurrence) {
  const OccurrenceCase& c = GetParam();
  EXPECT_EQ(OccurrenceFinder{}.find(c.text, c.needle, c.reference), c.found);
}

// "chest" at 2 (8 before the reference 10) and at 20 (10 after it).
INSTANTIATE_TEST_SUITE_P(
    Strategies, OccurrenceFinderTest,
    testing::Values(
        OccurrenceCase{"NearerBeforeTheCaret", U"a chest ok xxxxx yy chest", U"Chest", 10,
                       TextOccurrence{2, 7, U"chest", true}},
        OccurrenceCase{"TieGoesToTheEarlier", U"ab xx ab", U"ab", 3, TextOccurrence{0, 2, U"ab", true}},
        OccurrenceCase{"HyphenedWords", U"see x-ray here", U"x ray", 0, TextOccurrence{4, 9, U"x-ray", false}},
        OccurrenceCase{"Apostrophe", U"I don't know", U"dont", 0, TextOccurrence{2, 7, U"don't", false}},
        OccurrenceCase{"SoundAlike", U"the left nee hurts", U"left knee", 0, TextOccurrence{4, 12, U"left nee", false}},
        OccurrenceCase{"SoundAlikeMisspelling", U"history of hypertensoin noted", U"hypertension", 0,
                       TextOccurrence{11, 23, U"hypertensoin", false}},
        // Their first four sounds agree, the rest does not: no sound-alike.
        OccurrenceCase{"SoundAlikeNeedsMoreThanTheFirstSounds", U"history of hypertension noted", U"hypertrophy", 0,
                       std::nullopt},
        OccurrenceCase{"Approximate", U"history of hypotension noted", U"hypertension", 0,
                       TextOccurrence{11, 22, U"hypotension", false}},
        OccurrenceCase{"ShortNeedleNotFound", U"the dog is here", U"cat", 0, std::nullopt},
        OccurrenceCase{"BlankNeedle", U"text", U"   ", 0, std::nullopt},
        OccurrenceCase{"EmptyText", U"", U"x", 0, std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(OccurrenceFinderTest, DeletionTakesOnlyTheExactStrategies) {
  // "hypotension" is two edits from "hypertension": approximate, never
  // deleted in its place.
  const TextView text = U"history of hypotension noted";
  EXPECT_TRUE(findClosestOccurrence(text, 0, U"hypertension"));
  EXPECT_FALSE(findClosestOccurrence(text, 0, U"hypertension", OccurrenceStrategies::exactOnly));
  EXPECT_TRUE(findClosestOccurrence(U"see x-ray", 0, U"x ray", OccurrenceStrategies::exactOnly));
}

TEST(OccurrenceFinderTest, AfterAnOffset) {
  const TextView text = U"one two one two";
  const auto after = findOccurrenceAfter(text, 4, U"one");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->start, 8);
  EXPECT_EQ(after->end, 11);
  EXPECT_FALSE(findOccurrenceAfter(text, 99, U"one"));
  // Nearest the caret on either side.
  EXPECT_EQ(findClosestOccurrence(text, 15, U"one")->start, 8);
}

TEST(OccurrenceFinderTest, LevenshteinDistance) {
  EXPECT_EQ(levenshteinDistance(U"hypertension", U"hypotension"), 2u);
  EXPECT_EQ(levenshteinDistance(U"", U"abc"), 3u);
  EXPECT_EQ(levenshteinDistance(U"abc", U"acb"), 2u);
  EXPECT_EQ(levenshteinDistance(U"kitten", U"sitting"), 3u);
  EXPECT_EQ(levenshteinWithin(U"kitten", U"sitting", 3), std::optional<std::size_t>{3});
  EXPECT_EQ(levenshteinWithin(U"kitten", U"sitting", 2), std::nullopt);
  EXPECT_EQ(levenshteinWithin(U"a", U"abcdef", 4), std::nullopt);
}

}  // namespace
}  // namespace app

// The diff of two reads, its character fallback and sentence split, and the
// metrics of one edit.
#include "app/postedit/observability/edit_diff.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/store/records/uuid_source.h"

namespace app {
namespace {

struct Region {
  std::int64_t baselineStart, baselineEnd, currentStart, currentEnd;
  std::u32string original, edited;
};

std::vector<Region> regionsOf(const std::vector<DetectedProviderEdit>& edits) {
  std::vector<Region> out;
  for (const auto& e : edits) {
    out.push_back({e->baselineStart, e->baselineEnd, e->currentStart, e->currentEnd, e->originalText, e->editedText});
  }
  return out;
}

void expectRegions(const std::vector<DetectedProviderEdit>& got, const std::vector<Region>& want) {
  const std::vector<Region> regions = regionsOf(got);
  ASSERT_EQ(regions.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(regions[i].baselineStart, want[i].baselineStart);
    EXPECT_EQ(regions[i].baselineEnd, want[i].baselineEnd);
    EXPECT_EQ(regions[i].currentStart, want[i].currentStart);
    EXPECT_EQ(regions[i].currentEnd, want[i].currentEnd);
    EXPECT_EQ(toUtf8(regions[i].original), toUtf8(want[i].original));
    EXPECT_EQ(toUtf8(regions[i].edited), toUtf8(want[i].edited));
  }
}

TEST(DiffObservedText, FindsTheChangedRegionsAndJoinsThoseSeparatedOnlyByJoiners) {
  struct Case {
    const char* name;
    std::u32string before, after;
    std::vector<Region> regions;
  };
  const std::vector<Case> cases{
      {"equal", U"same text", U"same text", {}},
      {"from empty", U"", U"hello", {{0, 0, 0, 5, U"", U"hello"}}},
      {"one word", U"the cat sat", U"the dog sat", {{4, 7, 4, 7, U"cat", U"dog"}}},
      {"joined across a space", U"big red", U"small blue", {{0, 7, 0, 10, U"big red", U"small blue"}}},
      {"a comma keeps them apart", U"a, b", U"c, d", {{0, 1, 0, 1, U"a", U"c"}, {3, 4, 3, 4, U"b", U"d"}}},
      {"joined across a hyphen", U"x-y", U"p-q", {{0, 3, 0, 3, U"x-y", U"p-q"}}},
      {"insertion", U"take two daily", U"take two tablets daily", {{9, 9, 9, 17, U"", U"tablets "}}},
      {"accented word is one token", U"le café noir", U"le thé noir", {{3, 7, 3, 6, U"café", U"thé"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectRegions(diffObservedText(c.before, c.after), c.regions);
  }
}

TEST(DiffObservedText, MiddlesBeyondTheTokenTableTakeTheCharacterFallback) {
  // 150 words and 150 spaces differ on each side: 300 × 300 tokens.
  std::u32string before = U"start ";
  std::u32string after = U"start ";
  for (int i = 0; i < 150; ++i) {
    before += U"old" + toText(std::to_string(i)) + U" ";
    after += U"new" + toText(std::to_string(i)) + U"\t";
  }
  before += U"end";
  after += U"end";
  const std::vector<DetectedProviderEdit> edits = diffObservedText(before, after);
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0], *characterFallbackRegion(before, after));
  EXPECT_EQ(edits[0]->baselineStart, 6);
}

TEST(CharacterFallbackRegion, WidensToWholeWordsOnlyWhenAWordIsTouched) {
  struct Case {
    const char* name;
    std::u32string before, after;
    Region region;
  };
  const std::array cases{
      Case{"inside a word", U"colour", U"color", {0, 6, 0, 5, U"colour", U"color"}},
      Case{"a second space", U"a b", U"a  b", {2, 2, 2, 3, U"", U" "}},
      Case{"deletion inside a word", U"the carts go", U"the cars go", {4, 9, 4, 8, U"carts", U"cars"}},
      // Not widened at the text's end: no word character follows the cut.
      Case{"deletion at the end", U"the cart", U"the car", {7, 8, 7, 7, U"t", U""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<DetectedProviderEdit> got = characterFallbackRegion(c.before, c.after);
    ASSERT_TRUE(got.has_value());
    expectRegions({*got}, {c.region});
  }
  EXPECT_FALSE(characterFallbackRegion(U"same", U"same").has_value());
}

// A region of the given texts at (start, start) on both sides.
DetectedProviderEdit regionAt(std::int64_t start, const std::u32string& original, const std::u32string& edited) {
  return DetectedProviderEdit({.baselineStart = start,
                               .baselineEnd = start + static_cast<std::int64_t>(original.size()),
                               .currentStart = start,
                               .currentEnd = start + static_cast<std::int64_t>(edited.size()),
                               .originalText = original,
                               .editedText = edited});
}

TEST(SplitRegionAtSentences, CutsAnAddedSentenceAwayFromTheWordsThatStayed) {
  std::u32string seventeen;
  for (int i = 0; i < 17; ++i) seventeen += U"w" + toText(std::to_string(i)) + U" ";
  struct Case {
    const char* name;
    DetectedProviderEdit region;
    // None: returned whole.
    std::optional<std::vector<Region>> parts;
  };
  const std::vector<Case> cases{
      {"a sentence added after the words",
       regionAt(10, U"blood pressure normal", U"blood pressure normal. Recheck tomorrow"),
       std::vector<Region>{{31, 31, 31, 49, U"", U". Recheck tomorrow"}}},
      {"aligned by the most similar stretch", regionAt(0, U"Stable.", U"Seen today. Stable now"),
       std::vector<Region>{{0, 0, 0, 12, U"", U"Seen today. "}, {6, 7, 18, 22, U".", U" now"}}},
      {"nothing similar: the old words are the last sentence", regionAt(0, U"Stable", U"Seen today. Fine"),
       std::vector<Region>{{0, 0, 0, 12, U"", U"Seen today. "}, {0, 6, 12, 16, U"Stable", U"Fine"}}},
      {"nothing similar and no boundary to align on", regionAt(0, U"Stable", U"Seen today and fine"), std::nullopt},
      {"17 old words", regionAt(0, seventeen, seventeen + U"added."), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<DetectedProviderEdit> parts = splitRegionAtSentences(c.region);
    if (!c.parts) {
      ASSERT_EQ(parts.size(), 1u);
      EXPECT_EQ(parts[0], c.region);
      continue;
    }
    expectRegions(parts, *c.parts);
  }
}

TEST(EditMetrics, KindsCountsAndSimilarity) {
  struct Case {
    std::u32string original, edited;
    EditKind kind;
  };
  const std::array cases{
      Case{U"", U"x", EditKind::insertion},
      Case{U"x", U"  ", EditKind::deletion},
      Case{U"Hello", U"hello", EditKind::casing},
      Case{U",", U";", EditKind::punctuation},
      Case{U"one two three four five six seven", U"short", EditKind::rewrite},
      Case{U"5 mg", U"50 mg", EditKind::numeric},
      Case{U"left", U"right", EditKind::replacement},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.original) + " -> " + toUtf8(c.edited));
    EXPECT_EQ(classifyEditKind(c.original, c.edited), c.kind);
  }
  EXPECT_EQ(countWordTokens(U"  a   b "), 2);
  EXPECT_EQ(countWordTokens(U""), 0);
  EXPECT_TRUE(isWhitespaceOnlyChange(U"a  b", U" a b"));
  EXPECT_FALSE(isWhitespaceOnlyChange(U"a b", U"ab"));
  EXPECT_DOUBLE_EQ(textSimilarity(U"Abc", U"abd"), 1.0 - 1.0 / 3.0);
  EXPECT_EQ(wordEditDistance(U"take two daily", U"take 2 daily"), 1);
  // A surrogate pair is one code point.
  EXPECT_EQ(characterEditDistance(U"a\U0001F600b", U"ab"), 1);
}

TEST(BoundedEditDistance, BandsLongListsAndStaysExactWithinTheBand) {
  EXPECT_EQ(editDistanceBand(2000, 2000), 262);
  EXPECT_FALSE(editDistanceBand(1024, 1024).has_value());
  std::vector<int> a(2000);
  std::vector<int> unrelated(2000);
  std::vector<int> close(2000);
  for (int i = 0; i < 2000; ++i) {
    a[static_cast<std::size_t>(i)] = i;
    unrelated[static_cast<std::size_t>(i)] = -1 - i;
    close[static_cast<std::size_t>(i)] = i % 100 == 50 ? -1 : i;
  }
  EXPECT_EQ(boundedEditDistance<int>(a, unrelated), 2000);
  // 20 substitutions between items 50 and 1950: still beyond the full
  // table, well inside the band.
  EXPECT_EQ(boundedEditDistance<int>(a, close), 20);
  std::vector<int> shifted(a.begin() + 5, a.end());
  EXPECT_EQ(boundedEditDistance<int>(a, shifted), 5);
}

TEST(TimeOrderedUuid, CarriesTheMillisecondsVersionAndVariant) {
  const Text id = timeOrderedUuid(0x0123456789abLL, 0xfff, 0);
  EXPECT_EQ(toUtf8(id), "01234567-89ab-7fff-8000-000000000000");
  RandomUuidSource source;
  const std::string made = toUtf8(source.newTimeOrderedUuid(TimePoint::utc(0x0123456789abLL * 1000)));
  ASSERT_EQ(made.size(), 36u);
  EXPECT_EQ(made.substr(0, 13), "01234567-89ab");
  EXPECT_EQ(made[14], '7');
  EXPECT_NE(std::string("89ab").find(made[19]), std::string::npos);
  EXPECT_NE(source.newTimeOrderedUuid(TimePoint::utc(0)), source.newTimeOrderedUuid(TimePoint::utc(0)));
}

}  // namespace
}  // namespace app

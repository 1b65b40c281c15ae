/*
 * Checks two trackers that follow a stream of partial transcripts, with words given as short keys.
 * StreamedWordStandings is fed recorded words through extend, then judge holds them against each
 * partial and marks them confirmed or retracted. SupersededPartialWords needs no recorded words:
 * observe compares each partial with the one kept as reference and collects the words that were
 * replaced. Both carry state from call to call, so the order of the partials in a row is part of
 * the case.
 */
#include "corvane/turns/turn_word_standings.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "base/utf.h"

namespace corvane {
namespace {

using Keys = std::vector<std::u32string>;

// Keys written as letters separated by spaces; "_" stands for the empty key.
Keys keys(std::string_view spaced) {
  Keys out;
  std::size_t i = 0;
  while (i < spaced.size()) {
    // Without a further space find returns npos, which min cuts to the end of the text. Doubled
    // spaces give no key, so an empty key has to be written "_", and "" gives an empty list.
    const std::size_t end = std::min(spaced.find(' ', i), spaced.size());
    if (end > i) {
      const std::string_view key = spaced.substr(i, end - i);
      out.push_back(key == "_" ? std::u32string() : base::utf8_to_u32(key));
    }
    i = end + 1;
  }
  return out;
}

Keys numbered(std::size_t count) {
  Keys out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(U"w" + base::utf8_to_u32(std::to_string(i)));
  return out;
}

using Set = std::set<std::int64_t>;

// The index set counts within its own call: {1} in the second call is "e", which is word 5
// overall. In the first call "b" is exempt through index 2, and "c" because the second list lacks
// it.
TEST(StreamedWordStandings, ExtendExemptsEmptyCommandAndRestoredWords) {
  StreamedWordStandings standings;
  standings.extend(keys("a _ b c"), keys("a b"), {2});
  standings.extend(keys("d e f"), keys("d e f"), {1});
  ASSERT_EQ(standings.size(), 7u);
  const std::array expected{WordStanding::ELIGIBLE, WordStanding::EXEMPT, WordStanding::EXEMPT,
                            WordStanding::EXEMPT,   WordStanding::ELIGIBLE, WordStanding::EXEMPT,
                            WordStanding::ELIGIBLE};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(standings.standing(i), expected[i]) << i;
  // The restored word "c" is never retracted, though no partial carries it.
  standings.judge(keys("zz yy xx ww vv uu"));
  EXPECT_EQ(standings.retracted_indices(), (Set{0, 4, 6}));
}

// Confirmation is final: once "a b c" has carried "b", a later "a c" no longer retracts it.
// Matching keeps word order, so against "b x y a" the recorded "a b c" aligns only "a", and "b" is
// retracted although the partial holds it.
TEST(StreamedWordStandings, JudgingSequences) {
  struct Case {
    const char* name;
    const char* recorded;
    std::vector<const char*> partials;
    Set retracted;
  };
  const std::vector<Case> cases{
      {"aligned mismatch", "a b c", {"a x c"}, {1}},
      {"fast path", "a b", {"a b c d"}, {}},
      {"retracted then carried", "a b c", {"a c", "a b c", "a c"}, {}},
      {"empty partial keeps a retraction", "a b c", {"a c", ""}, {1}},
      {"never judged", "a b c", {}, {}},
      {"moved block still carries", "a b c d", {"x y a b"}, {2, 3}},
      {"swapped halves align only one block", "a b c d", {"x c d a b"}, {2, 3}},
      {"key elsewhere outside blocks", "a b c", {"b x y a"}, {1, 2}},
  };
  for (const Case& c : cases) {
    StreamedWordStandings standings;
    standings.extend(keys(c.recorded), keys(c.recorded));
    for (const char* partial : c.partials) standings.judge(keys(partial));
    EXPECT_EQ(standings.retracted_indices(), c.retracted) << c.name;
  }
}

TEST(StreamedWordStandings, CollapsedPartialsAndJudgingBeforeRecording) {
  StreamedWordStandings standings;
  standings.judge(keys("a b"));
  EXPECT_EQ(standings.size(), 0u);

  const Keys recorded = numbered(20);
  standings.extend(recorded, recorded);
  standings.judge(Keys(recorded.begin(), recorded.begin() + 11));
  EXPECT_EQ(standings.standing(19), WordStanding::ELIGIBLE);
  EXPECT_TRUE(standings.retracted_indices().empty());
  // Twelve of twenty words is enough to be judged: w0 to w11 are confirmed and the eight from w12
  // to w19 retracted.
  standings.judge(Keys(recorded.begin(), recorded.begin() + 12));
  EXPECT_EQ(standings.retracted_indices().size(), 8u);
  EXPECT_EQ(standings.standing(0), WordStanding::CONFIRMED);
  // A collapsed partial leaves the retractions as they are.
  standings.judge(Keys(recorded.begin(), recorded.begin() + 11));
  EXPECT_EQ(standings.retracted_indices().size(), 8u);
  EXPECT_EQ(standings.standing(19), WordStanding::RETRACTED);

  standings.reset();
  EXPECT_EQ(standings.size(), 0u);
  EXPECT_TRUE(standings.retracted_indices().empty());
}

TEST(StreamedWordStandings, CollapseThreshold) {
  // The limit for 20 words lies between 11 and 12. The share alone does not decide, since one word
  // against nine is not collapsed.
  EXPECT_TRUE(is_collapsed_partial(11, 20));
  EXPECT_FALSE(is_collapsed_partial(12, 20));
  EXPECT_FALSE(is_collapsed_partial(1, 9));
  EXPECT_FALSE(is_collapsed_partial(0, 0));
}

// A triple holds the word before, the replaced word and the first word of its replacement. Going
// from "x a1 a2 y" to "x b y", a2 is recorded after a1, its neighbour in the old partial, and both
// get "b" as successor.
TEST(SupersededPartialWords, ObservedSequences) {
  using Triple = SupersededPartialWord;
  struct Case {
    const char* name;
    std::vector<const char*> partials;
    std::set<Triple> superseded;
  };
  const std::vector<Case> cases{
      {"first partial only becomes the reference", {"p q"}, {}},
      {"replacement", {"t a", "t b d"}, {{U"t", U"a", U"b"}}},
      {"first word anchored on the opener", {"a b", "c b"}, {{U"", U"a", U"c"}}},
      {"replaced span", {"x a1 a2 y", "x b y"}, {{U"x", U"a1", U"b"}, {U"a1", U"a2", U"b"}}},
      {"dropped word is not superseded", {"a b c", "a c"}, {}},
      {"empty successor records nothing", {"a b c", "a _ c"}, {}},
      {"kept record", {"and rectum", "and rule", "and rectum rule out"}, {{U"and", U"rectum", U"rule"}}},
      {"dropped record", {"and rectum", "and rule", "and rectum out"}, {{U"and", U"rule", U"rectum"}}},
      {"word ending the partial deletes its record", {"t a", "t b", "t a"}, {{U"t", U"b", U"a"}}},
      {"empty partial keeps the reference", {"t a", "", "t b"}, {{U"t", U"a", U"b"}}},
  };
  for (const Case& c : cases) {
    SupersededPartialWords words;
    for (const char* partial : c.partials) words.observe(keys(partial));
    EXPECT_EQ(words.superseded(), c.superseded) << c.name;
  }
}

TEST(SupersededPartialWords, CollapsedPartialLeavesTheReference) {
  SupersededPartialWords words;
  Keys reference = numbered(20);
  words.observe(reference);
  words.observe(Keys(reference.begin(), reference.begin() + 11));
  EXPECT_TRUE(words.superseded().empty());
  Keys next = reference;
  next[5] = U"changed";
  words.observe(next);
  EXPECT_EQ(words.superseded(), (std::set<SupersededPartialWord>{{U"w4", U"w5", U"changed"}}));

  words.reset();
  EXPECT_TRUE(words.superseded().empty());
  // Shows that reset also forgets the reference: against the old 20 words both of these two-word
  // partials would count as collapsed and record nothing.
  words.observe(keys("t a"));
  words.observe(keys("t b"));
  EXPECT_EQ(words.superseded().size(), 1u);
}

}  // namespace
}  // namespace corvane

/*
 * Checks how a stretch of streamed words is paired with the final words that replace it, and how
 * the pairs are merged. Runs are compared by spelling similarity, giving one run of streamed words
 * per final word or no pairing at all; the merge then picks a side for each pair and decides about
 * streamed words left unpaired. Separately, final words that fuse two streamed words are split
 * again at the streamed boundary. Decisions are counted in a TurnMergeStats that the caller passes
 * in.
 */
#include "corvane/turns/turn_merge_pairing.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

#include "corvane/tests/turns/turn_merge_words.h"

namespace corvane::turn_merge {
namespace {

using test::utf8;
using test::words;

// Yields distinct words, so each has exactly one perfect partner and only the size limit can stop
// the pairing.
Words numbered_words(std::size_t count) {
  Words out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(U"term" + base::utf8_to_u32(std::to_string(i)));
  return out;
}

TEST(TurnMergePairing, ComparableSpellingsAndSimilarity) {
  struct Case {
    const char* run;
    const char* comparable;
  };
  // A number word turns into digits only when it is the whole run: "Five," gives "5", but "five
  // Aortic" and "twenty five" are merely joined.
  const std::array cases{
      Case{"Five,", "5"},  Case{"5.", "5"},      Case{"five Aortic", "fiveaortic"},
      Case{"twenty five", "twentyfive"}, Case{"hundred", "100"}, Case{"—", "—"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8(comparable(words(c.run))), c.comparable) << c.run;

  EXPECT_DOUBLE_EQ(pairing_similarity(words("five"), U"5."), 1.0);
  EXPECT_DOUBLE_EQ(pairing_similarity(words("Aortic"), U"5."), 0.0);
  EXPECT_DOUBLE_EQ(pairing_similarity({}, U"5."), 0.0);
  // The matching blocks are "lacta" and the final "e", 6 letters, and the ratio is 2 * 6 over the
  // 7 + 7 letters of both words.
  EXPECT_DOUBLE_EQ(pairing_similarity(words("lactate"), U"lactase"), 12.0 / 14.0);
  // From 200 characters on, a character frequent in the final word finds no
  // block by itself.
  EXPECT_DOUBLE_EQ(pairing_similarity(words("b" + std::string(199, 'a')), base::utf8_to_u32(std::string(199, 'a') + "c")),
                   0.0);
  // One character fewer puts the final word at 199, below the limit, so the 198 shared letters
  // match and the ratio is 2 * 198 over 199 + 199.
  EXPECT_DOUBLE_EQ(pairing_similarity(words("b" + std::string(198, 'a')), base::utf8_to_u32(std::string(198, 'a') + "c")),
                   2.0 * 198 / 398);
}

TEST(TurnMergePairing, RunsPerFinalWord) {
  struct Case {
    const char* name;
    const char* streamed;
    const char* final_segment;
    // One half-open range of streamed word indexes per final word, in order; nullopt means no
    // pairing was found.
    std::optional<PairedRuns> runs;
  };
  // Streamed words outside the ranges are left for the merge to decide. With "a b c d e" the cap
  // of four gives {0, 4}, although all five would spell "abcde" exactly.
  const std::array cases{
      Case{"a number word and what follows", "five Aortic", "5.", PairedRuns{{0, 1}}},
      Case{"a trailing repeat stays unassigned", "five five", "5.", PairedRuns{{0, 1}}},
      Case{"the shorter of equal runs", "abc —", "abc", PairedRuns{{0, 1}}},
      Case{"at most four streamed words", "a b c d e", "abcde", PairedRuns{{0, 4}}},
      Case{"unrelated words", "a b", "c", std::nullopt},
      Case{"word by word", "lactase dehydrogenase level", "lactate dehydrogenase", PairedRuns{{0, 1}, {1, 2}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pair_replacement_words(words(c.streamed), words(c.final_segment)), c.runs) << c.name;
  }
  const Words forty = numbered_words(40);
  const auto runs = pair_replacement_words(forty, forty);
  ASSERT_TRUE(runs);
  EXPECT_EQ(runs->size(), 40u);
  EXPECT_EQ(runs->back(), (std::pair<std::size_t, std::size_t>{39, 40}));
  // Forty words a side is still paired, but one more streamed word refuses the whole stretch.
  EXPECT_FALSE(pair_replacement_words(numbered_words(41), forty));
}

TEST(TurnMergePairing, MergedRunsAndUnpairedWords) {
  struct Case {
    const char* name;
    const char* streamed;
    const char* final_segment;
    const char* merged;
    std::int64_t took_final, kept_streamed, deletes_accepted, deletes_rejected;
  };
  // An unpaired word passes the deletion rule: "Aortic" is no repeat and stays as a rejected
  // delete, while the second "five" repeats its neighbour and goes. "embolic" is only a fragment
  // of "Thromboembolic", so that pair keeps the streamed word.
  const std::array cases{
      Case{"the unpaired word stays", "five Aortic", "5.", "5. Aortic", 1, 0, 0, 1},
      Case{"the unpaired repeat goes", "five five", "5.", "5.", 1, 0, 1, 0},
      Case{"a fragment keeps its run", "Thromboembolic event", "embolic", "Thromboembolic event", 0, 1, 0, 1},
  };
  for (const auto& c : cases) {
    const Words streamed = words(c.streamed);
    const Words final_segment = words(c.final_segment);
    const auto runs = pair_replacement_words(streamed, final_segment);
    ASSERT_TRUE(runs) << c.name;
    TurnMergeStats stats;
    const Words merged =
        merge_paired_replacement(streamed, 0, streamed.size(), final_segment, *runs, {}, stats, {});
    EXPECT_EQ(utf8(merged), c.merged) << c.name;
    EXPECT_EQ(stats.replaces_took_final, c.took_final) << c.name;
    EXPECT_EQ(stats.replaces_kept_streamed, c.kept_streamed) << c.name;
    EXPECT_EQ(stats.deletes_accepted, c.deletes_accepted) << c.name;
    EXPECT_EQ(stats.deletes_rejected, c.deletes_rejected) << c.name;
  }
  TurnMergeStats stats;
  const Words streamed = words("a b");
  // There must be exactly one run per final word; two words with a single run throw instead of
  // losing a word silently.
  EXPECT_THROW(merge_paired_replacement(streamed, 0, 2, words("a b"), PairedRuns{{0, 1}}, {}, stats, {}),
               std::logic_error);
}

TEST(TurnMergeUngluing, FusedTokensSplitAtTheStreamedBoundary) {
  struct Case {
    const char* name;
    const char* streamed;
    const char* final_segment;
    // Indexes into the streamed words: {1} marks "sucrose" as withdrawn, and a withdrawn word may
    // not justify a split.
    std::set<std::int64_t> retracted;
    const char* unglued;
    std::int64_t splits;
  };
  // One half may differ, as in "lactase" against "lactate", because the other half fixes the
  // boundary. A clause mark blocks the split after the first streamed word but not after the
  // second. With three times "abcd" the token is split once and its halves are not used again.
  const std::array cases{
      Case{"lost space", "iron sucrose", "ironsucrose", {}, "iron sucrose", 1},
      Case{"the final's casing", "iron sucrose", "IronSucrose,", {}, "Iron Sucrose,", 1},
      Case{"edge marks stay outside", "iron sucrose", "(ironsucrose)", {}, "(iron sucrose)", 1},
      Case{"a corrected first half", "lactase dehydrogenase,", "lactatedehydrogenase,", {}, "lactate dehydrogenase,", 1},
      Case{"a corrected second half", "iron sucrase", "ironsucrose", {}, "iron sucrose", 1},
      Case{"a clause mark in the first word", "steato. hepatitis", "steatohepatitis", {}, "steatohepatitis", 0},
      Case{"a withdrawn word", "iron sucrose", "ironsucrose", {1}, "ironsucrose", 0},
      Case{"a short word", "low dose", "lowdose", {}, "lowdose", 0},
      Case{"digits in the token", "iron sucrose", "iron5sucrose", {}, "iron5sucrose", 0},
      Case{"a hyphen in the streamed word", "anti-iron sucrose", "antiironsucrose", {}, "antiironsucrose", 0},
      Case{"each token at most once", "abcd abcd abcd", "abcdabcd x", {}, "abcd abcd x", 1},
      Case{"no pair", "iron", "ironsucrose", {}, "ironsucrose", 0},
  };
  for (const auto& c : cases) {
    TurnMergeStats stats;
    const Words streamed = words(c.streamed);
    EXPECT_EQ(utf8(unglue_final_words(words(c.final_segment), streamed, 0, streamed.size(), c.retracted, stats)),
              c.unglued)
        << c.name;
    EXPECT_EQ(stats.final_words_unglued, c.splits) << c.name;
  }
  // The flag permits a trailing mark, as the second word of a pair may carry one; "low" fails
  // either way for being too short.
  EXPECT_TRUE(is_plain_word(U"sucrose,", true));
  EXPECT_FALSE(is_plain_word(U"sucrose,", false));
  EXPECT_FALSE(is_plain_word(U"low", true));
  // "dehydrogenase" matches the last 13 of 20 letters, which puts the boundary at 7 even though
  // the first half was corrected.
  EXPECT_EQ(fused_boundary(U"lactatedehydrogenase", {U"lactase", U"dehydrogenase"}), 7u);
  EXPECT_EQ(fused_boundary(U"somethingelse", {U"iron", U"sucrose"}), std::nullopt);
}

}  // namespace
}  // namespace corvane::turn_merge

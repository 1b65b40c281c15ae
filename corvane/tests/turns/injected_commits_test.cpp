/*
 * Checks the engine's own account of the text it had typed for a turn. join_injected_commits
 * replays a list of commits with their spacing and back-deletes, and TurnInjectedTexts keeps such
 * lists by turn until they are taken. The ledger holds eight turns, lets the oldest go when a
 * newer one needs room, and starts over when turn numbers fall far back.
 */
#include "corvane/turns/injected_commits.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "base/utf.h"

namespace corvane {
namespace {

// The members are the text, the delete count, the character the delete is tied to, and whether the
// text joins without an added space. Here nothing is deleted.
InjectedCommitText flush(std::u32string text) { return InjectedCommitText{std::move(text), 0, U"", true}; }

TEST(InjectedCommits, JoinedAsTheAppSpacedThem) {
  struct Case {
    const char* name;
    std::vector<InjectedCommitText> commits;
    std::u32string joined;
  };
  // Deleting and spacing are separate: "xyz" with a count of 1 loses its "z", and "ab" still gets
  // a space, giving "xy ab". A quote directly before a word opens and pushes out the comma, so
  // "said, " becomes "said\"no", while a quote followed by a space closes and keeps it. An empty
  // commit is skipped whole, so its delete of 2 leaves "ab" intact.
  const std::array cases{
      Case{"a comma meets a full stop", {{U"cough,"}, {U". Next"}}, U"cough. Next"},
      Case{"the same mark", {{U"cough."}, {U". Next"}}, U"cough. Next"},
      Case{"the same mark alone", {{U"cough."}, {U"."}}, U"cough."},
      Case{"the same mark before a word", {{U"cough."}, {U".Next"}}, U"cough. Next"},
      Case{"after an opening bracket", {{U"hematuria ("}, {U"5\u201310"}}, U"hematuria (5\u201310"},
      Case{"an en dash joined", {{U"(5"}, flush(U"\u201310")}, U"(5\u201310"},
      Case{"an en dash spaced", {{U"(5"}, {U"\u201310"}}, U"(5 \u201310"},
      Case{"a pause mark before a group", {{U"lake,"}, {U"(it's"}}, U"lake (it's"},
      Case{"a targeted back-delete", {{U"right,"}, {U").", 1, U",", true}}, U"right)."},
      Case{"a blind span past the turn", {{U"abc"}, {U"x", 5}}, U"x"},
      Case{"a targeted delete that misses", {{U"abc"}, {U"x", 5, U","}}, U"abc x"},
      Case{"a targeted delete that misses, flush", {{U"abc"}, {U"x", 5, U",", true}}, U"abcx"},
      Case{"a text and a count", {{U"xyz"}, {U"ab", 1}}, U"xy ab"},
      Case{"a leading space", {{U"a"}, {U" b"}}, U"a b"},
      Case{"an attaching mark", {{U"dose 5"}, {U"%"}}, U"dose 5%"},
      Case{"a single commit keeps its space", {{U" a"}}, U" a"},
      Case{"after a spaced quote", {{U"said \""}, {U"no"}}, U"said \"no"},
      Case{"after a bracketed quote", {{U"(\""}, {U"no"}}, U"(\"no"},
      Case{"after a closing quote", {{U"said\""}, {U"no"}}, U"said\" no"},
      Case{"a quote opens flush", {{U"said"}, {U"\"no"}}, U"said\"no"},
      Case{"a hugging quote drops the pause mark", {{U"said, "}, {U"\"no"}}, U"said\"no"},
      Case{"a lone quote keeps it", {{U"said,"}, {U"\" no"}}, U"said,\" no"},
      Case{"an empty commit is skipped with its delete", {{U"ab"}, {U"", 2}, {U"c"}}, U"ab c"},
      Case{"a replayed span", {{U"110 mg per"}, {U"/dL", 4, U"", true}, {U" daily"}}, U"110 mg/dL daily"},
      Case{"nothing", {}, U""},
  };
  for (const auto& c : cases) EXPECT_EQ(join_injected_commits(c.commits), c.joined) << c.name;
}

TEST(InjectedCommits, LedgerRecordsAndTakesPerTurn) {
  TurnInjectedTexts texts;
  texts.record(std::nullopt, U"no turn");
  // An empty text makes no entry, so it cannot use up one of the eight places.
  texts.record(4, U"");
  EXPECT_FALSE(texts.contains(4));
  EXPECT_EQ(texts.take(4), U"");
  EXPECT_EQ(texts.take(std::nullopt), U"");
  texts.record(1, U"cough,");
  texts.record(1, U". Next");
  EXPECT_TRUE(texts.contains(1));
  // Taking joins the recorded commits and removes the entry, which is why the second take gives an
  // empty text.
  EXPECT_EQ(texts.take(1), U"cough. Next");
  EXPECT_EQ(texts.take(1), U"");
  texts.record(2, U"x");
  texts.clear();
  EXPECT_FALSE(texts.contains(2));
}

TEST(InjectedCommits, LedgerKeepsEightTurns) {
  TurnInjectedTexts texts;
  for (std::int64_t turn = 10; turn < 18; ++turn) texts.record(turn, U"x");
  for (std::int64_t turn = 10; turn < 18; ++turn) EXPECT_TRUE(texts.contains(turn)) << turn;
  // The ledger is full with turns 10 to 17, so the new turn 18 pushes out 10.
  texts.record(18, U"y");
  EXPECT_FALSE(texts.contains(10));
  for (std::int64_t turn = 11; turn < 19; ++turn) EXPECT_TRUE(texts.contains(turn)) << turn;
  // A late commit of a held turn joins it; the next newer turn drops the
  // oldest.
  texts.record(13, U"late");
  // Turn 13 was already held, so its late commit took no new place. Turn 19 does, and 11 goes as
  // the lowest number left.
  texts.record(19, U"z");
  EXPECT_FALSE(texts.contains(11));
  for (std::int64_t turn = 12; turn < 20; ++turn) EXPECT_TRUE(texts.contains(turn)) << turn;
  EXPECT_EQ(texts.take(13), U"x late");
}

// A new upstream session numbers its turns from 0 again: its records must
// neither join a stale turn of the same number nor be evicted first.
TEST(InjectedCommits, LedgerClearsOnATurnRestart) {
  // Turn 0 and turns 10 to 16 make exactly eight, so the stale entry is still held when turn 0
  // comes round again. Without the clearing, the take would join "stale" and "fresh".
  TurnInjectedTexts texts;
  texts.record(0, U"stale");  // never taken
  for (std::int64_t turn = 10; turn < 17; ++turn) texts.record(turn, U"x");
  ASSERT_TRUE(texts.contains(0));
  texts.record(0, U"fresh");
  EXPECT_EQ(texts.take(0), U"fresh");
  for (std::int64_t turn = 1; turn <= 8; ++turn) texts.record(turn, U"w");
  for (std::int64_t turn = 1; turn <= 8; ++turn) EXPECT_TRUE(texts.contains(turn)) << turn;
  for (std::int64_t turn = 10; turn < 17; ++turn) EXPECT_FALSE(texts.contains(turn)) << turn;
  // Within the gap an older record is no restart.
  texts.record(3, U"more");
  // Turn 3 lies only five behind the newest, 8, so it counts as a late commit and the others stay.
  EXPECT_TRUE(texts.contains(8));
  // Extreme turn numbers compare without overflow.
  texts.record(std::numeric_limits<std::int64_t>::max(), U"a");
  // The distance between these two numbers does not fit in 64 signed bits, and such an overflow is
  // undefined in C++. The drop must still be seen as a restart, which clears the entry of the
  // largest turn.
  texts.record(std::numeric_limits<std::int64_t>::min(), U"b");
  EXPECT_EQ(texts.take(std::numeric_limits<std::int64_t>::min()), U"b");
  EXPECT_FALSE(texts.contains(std::numeric_limits<std::int64_t>::max()));
}

}  // namespace
}  // namespace corvane

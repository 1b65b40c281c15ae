// The turn-head ledger's one verdict per turn and its prune, and what a
// new turn's first token freezes, prunes and forgets.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/turns/turn_head_ledger.h"
#include "corvane/turns/turn_start.h"

namespace corvane {
namespace {

// Probes a fixed range of turn numbers and returns those with a verdict, in ascending order. A
// turn below -20 or above 40 goes unseen, so a test that records outside the range has to widen
// it.
std::vector<std::int64_t> turns_of(const TurnHeadLedger& ledger) {
  std::vector<std::int64_t> out;
  for (std::int64_t turn = -20; turn <= 40; ++turn) {
    if (ledger.decision_for(turn)) out.push_back(turn);
  }
  return out;
}

// The second verdict for turn 4 replaces the first and the empty head of turn 5 is not stored,
// which is why the size ends at 1.
TEST(TurnHeadLedger, OneVerdictPerTurnAndNoneForAnEmptyHead) {
  TurnHeadLedger ledger;
  ledger.record({.turn_order = 4, .head = U"For"});
  ledger.record({.turn_order = 4, .head = U"for", .source = std::string(HEAD_SOURCE_FUNCTION_WORD)});
  ledger.record({.turn_order = 5, .head = U""});
  EXPECT_EQ(ledger.decision_for(4),
            (TurnHeadDecision{.turn_order = 4, .head = U"for", .source = std::string(HEAD_SOURCE_FUNCTION_WORD)}));
  EXPECT_FALSE(ledger.decision_for(5));
  EXPECT_FALSE(ledger.decision_for(std::nullopt));
  EXPECT_EQ(ledger.size(), 1U);
}

// A prune at turn n keeps n-8 to n-1 and drops the starting turn along with the later ones. With 1
// to 12 recorded and 10 starting, 2 to 9 stay; with 0 starting the window is -8 to -1, so 0 to 5
// all go.
TEST(TurnHeadLedger, APruneKeepsOnlyTheEightTurnsBeforeTheStartingTurn) {
  struct Case {
    const char* name;
    std::int64_t first;
    std::int64_t last;
    std::int64_t starting;
    std::vector<std::int64_t> kept;
  };
  const Case cases[] = {
      {"a restarted numbering drops the later turns", 1, 12, 10, {2, 3, 4, 5, 6, 7, 8, 9}},
      {"steady dictation keeps every recent turn", 1, 3, 4, {1, 2, 3}},
      {"a restart at turn 0 drops everything", 0, 5, 0, {}},
  };
  for (const Case& c : cases) {
    TurnHeadLedger ledger;
    for (std::int64_t turn = c.first; turn <= c.last; ++turn) ledger.record({.turn_order = turn, .head = U"Head"});
    ledger.forget(c.starting);
    EXPECT_EQ(turns_of(ledger), c.kept) << c.name;
  }
}

// Counts the reads of the list snapshot, so that a test can tell a second freeze from a token that
// left the start alone. Reads of the text are not counted.
class CountingSources final : public TurnStartSources {
 public:
  ListSnapshot list_snapshot_for_turn_start() const override {
    ++reads;
    return snapshot;
  }
  std::u32string text_before_turn() const override { return text; }

  ListSnapshot snapshot{.style = ListStyle::NUMBERED, .active = true, .current_number = 3};
  std::u32string text = U"history of";
  mutable int reads = 0;
};

class TurnStartTest : public ::testing::Test {
 protected:
  CommitTurns turns;
  TurnHeadLedger ledger;
  // Has to stay below turns and ledger: members are constructed in declaration order, and this one
  // is built from both.
  TurnStart start{turns, ledger};
  CountingSources sources;
};

TEST_F(TurnStartTest, TheFirstTokenOfATurnFreezesItsStartAndLaterTokensLeaveItAlone) {
  // Turns 10 to 12 play the verdicts of an earlier numbering. The start has to drop them, or turn
  // 10 would begin with an old head.
  for (std::int64_t turn = 1; turn <= 12; ++turn) ledger.record({.turn_order = turn, .head = U"Head"});
  ASSERT_TRUE(start.on_token_turn(10, sources));
  EXPECT_EQ(turns.current_turn_order(), 10);
  EXPECT_EQ(start.list_snapshot(), sources.snapshot);
  EXPECT_EQ(start.prev_text(), U"history of");
  EXPECT_EQ(turns_of(ledger), (std::vector<std::int64_t>{2, 3, 4, 5, 6, 7, 8, 9}));

  // The turn's own head verdict, recorded after the start, survives its
  // later tokens, and what the turn follows stays as it was.
  ledger.record({.turn_order = 10, .head = U"diabetes"});
  // The changed text makes a second freeze visible, since prev_text would then read "history of
  // diabetes".
  sources.text = U"history of diabetes";
  EXPECT_FALSE(start.on_token_turn(10, sources));
  EXPECT_EQ(sources.reads, 1);
  EXPECT_EQ(start.prev_text(), U"history of");
  EXPECT_TRUE(ledger.decision_for(10));
}

// The carry and the reconciled turn are checked separately, and each survives a start only when
// its number equals the starting turn; a higher number is as stale as a lower one.
TEST_F(TurnStartTest, ACarryOfAnotherTurnAndAnotherTurnsReconcileAreForgotten) {
  struct Case {
    const char* name;
    std::int64_t carry_turn;
    std::int64_t reconciled;
    std::int64_t starting;
    bool carry_kept;
    bool reconciled_kept;
  };
  const Case cases[] = {
      {"the carry of the starting turn stays", 5, 4, 5, true, false},
      {"a carry numbered above the starting turn (the turns renumbered) is dropped", 9, 4, 5, false, false},
      {"the carry of an earlier turn is dropped", 4, 5, 5, false, true},
      {"a carry of a turn long past is dropped", 1, 5, 6, false, false},
  };
  for (const Case& c : cases) {
    // Each row needs its own objects, or the current turn and carry of one row would reach the
    // next.
    CommitTurns own_turns;
    TurnHeadLedger own_ledger;
    TurnStart own{own_turns, own_ledger};
    own.set_carry_prefix({.turn_order = c.carry_turn, .words = U"Patient"});
    own.set_last_reconciled_turn(c.reconciled);
    ASSERT_TRUE(own.on_token_turn(c.starting, sources)) << c.name;
    EXPECT_EQ(own.carry_prefix().has_value(), c.carry_kept) << c.name;
    EXPECT_EQ(own.last_reconciled_turn().has_value(), c.reconciled_kept) << c.name;
  }
  start.set_carry_prefix({.turn_order = 6, .words = U"Patient"});
  // Asking for the wrong turn returns nothing and leaves the carry in place. The matching take
  // returns it and clears it, so a repeated take is empty.
  EXPECT_FALSE(start.take_carry_prefix(5));
  EXPECT_EQ(start.take_carry_prefix(6), (ReconcileCarryPrefix{.turn_order = 6, .words = U"Patient"}));
  EXPECT_FALSE(start.take_carry_prefix(6));
}

}  // namespace
}  // namespace corvane

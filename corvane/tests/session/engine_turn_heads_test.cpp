// The hop's view of the turn-head ledger: a head commit on a seam, a
// closed-class head settled and recorded without the model, a verdict
// recorded only from a punctuated hop that was asked the head, a
// respelling the verdict follows, and no seam in a verbatim session.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "corvane/preinject/format_outcome.h"
#include "corvane/session/engine_turn_heads.h"

namespace corvane {
namespace {

// Stands in for the live inputs of a turn start: the list snapshot is empty and the text is fixed,
// so a test varies nothing but the text before the turn.
class FixedSources final : public TurnStartSources {
 public:
  explicit FixedSources(std::u32string text) : text_(std::move(text)) {}
  ListSnapshot list_snapshot_for_turn_start() const override { return {}; }
  std::u32string text_before_turn() const override { return text_; }

 private:
  std::u32string text_;
};

class EngineTurnHeadsTest : public ::testing::Test {
 protected:
  // Turn 7 starts after `before`.
  void start_turn(std::u32string before) { ASSERT_TRUE(start.on_token_turn(7, FixedSources(std::move(before)))); }
  // The 7 here, in start_turn and in the decision_for(7) lookups is the same turn; change them
  // together.
  static InjectCommit head_commit(std::u32string text) {
    InjectCommit commit;
    commit.final_text = std::move(text);
    commit.turn_order = 7;
    commit.carries_turn_head = true;
    return commit;
  }

  CommitTurns turns;
  TurnHeadLedger ledger;
  // Members are built in declaration order, so turns and ledger must stay above start, and all of
  // them above heads, which is built from ledger and start.
  TurnStart start{turns, ledger};
  bool verbatim = false;
  EngineTurnHeads heads{ledger, start, [this] { return verbatim; }};
};

TEST_F(EngineTurnHeadsTest, AClosedClassHeadIsSettledWithoutTheModel) {
  start_turn(U"the wound was dressed");
  InjectCommit commit = head_commit(U"By the nurse");
  // The call does more than answer: it edits the commit in place. "By" is lowered to "by", the
  // casing flag is set, and the head goes into the ledger with the function-word source, all while
  // the answer is that no seam opens.
  EXPECT_FALSE(heads.opens_turn_seam(commit, false));
  EXPECT_EQ(commit.final_text, U"by the nurse");
  EXPECT_TRUE(commit.casing_owned_by_model);
  EXPECT_EQ(ledger.decision_for(7),
            (TurnHeadDecision{.turn_order = 7, .head = U"by", .source = std::string(HEAD_SOURCE_FUNCTION_WORD)}));
}

TEST_F(EngineTurnHeadsTest, WhichCommitsOpenASeam) {
  struct Case {
    const char* name;
    std::u32string before;
    bool head;
    bool verbatim;
    bool opens;
  };
  const Case cases[] = {
      {"a Title-case head after an open clause", U"a patient with", true, false, true},
      {"after a sentence end", U"a patient with fever.", true, false, false},
      {"not the turn's head commit", U"a patient with", false, false, false},
      {"a verbatim session", U"a patient with", true, true, false},
  };
  for (const Case& c : cases) {
    // Each case gets its own ledger and turn start, so the size check at the end of the loop
    // counts what this case alone recorded.
    CommitTurns own_turns;
    TurnHeadLedger own_ledger;
    TurnStart own_start{own_turns, own_ledger};
    ASSERT_TRUE(own_start.on_token_turn(7, FixedSources(c.before)));
    // The loop's own flag says the opposite: the commit's is the one read.
    EngineTurnHeads own{own_ledger, own_start, [&c] { return !c.verbatim; }};
    InjectCommit commit = head_commit(U"Multi-system disease");
    commit.carries_turn_head = c.head;
    EXPECT_EQ(own.opens_turn_seam(commit, c.verbatim), c.opens) << c.name;
    EXPECT_EQ(commit.final_text, U"Multi-system disease") << c.name;
    // Even the case that opens a seam records nothing and keeps its capital: "Multi-system" is
    // left for the hop to decide, and a verdict comes later through record_hop_verdict.
    EXPECT_EQ(own_ledger.size(), 0U) << c.name;
  }
}

TEST_F(EngineTurnHeadsTest, OnlyAPunctuatedHopAskedTheHeadRecordsAVerdict) {
  start_turn(U"a patient with");
  const InjectionContext mid_sentence(U"a patient with ", U"", "uia");
  InjectCommit commit = head_commit(U"Multi-system disease");
  // The three calls vary what is needed for a verdict: here the mode is wrong, next the commit
  // does not carry the head, and last both hold, so a decision appears.
  heads.record_hop_verdict(commit, commit.final_text, mid_sentence, "verbatim", true);
  EXPECT_FALSE(ledger.decision_for(7));
  InjectCommit later = commit;
  later.carries_turn_head = false;
  heads.record_hop_verdict(later, later.final_text, mid_sentence, MODE_PUNCTUATED, true);
  EXPECT_FALSE(ledger.decision_for(7));
  commit.final_text = U"multi-system disease";
  heads.record_hop_verdict(commit, commit.final_text, mid_sentence, MODE_PUNCTUATED, true);
  // The head is the first word up to the space with its hyphen kept, and the source stays at its
  // default, unlike a function-word head.
  EXPECT_EQ(ledger.decision_for(7), (TurnHeadDecision{.turn_order = 7, .head = U"multi-system"}));
}

TEST_F(EngineTurnHeadsTest, TheVerdictFollowsARespellingOfTheHead) {
  start_turn(U"history of");
  InjectCommit commit = head_commit(U"mylitis of the spine");
  heads.record(commit);
  commit.final_text = U"myelitis of the spine";
  heads.refresh(commit);
  EXPECT_EQ(ledger.decision_for(7), (TurnHeadDecision{.turn_order = 7, .head = U"myelitis"}));
  // No verdict yet: a respelling records none.
  InjectCommit other = head_commit(U"Kidney disease");
  // Turn 8 has no ledger entry, and refresh updates an existing verdict without creating one.
  other.turn_order = 8;
  heads.refresh(other);
  EXPECT_FALSE(ledger.decision_for(8));
}

}  // namespace
}  // namespace corvane

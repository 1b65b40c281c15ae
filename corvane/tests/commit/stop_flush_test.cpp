// Words left at a stop: flushed, deferred to the forced final, held as the
// stopped take's tail through a re-press, extended or resolved by that
// take's late tokens, or committed as orphan text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/commit/stop_flush.h"

namespace corvane {
namespace {

// Three recognition clients, told apart by address.
int stopped_client = 0;
int new_client = 0;
int older_client = 0;

class FakeHost final : public StopFlushHost {
 public:
  std::u32string pending_raw_text() const override { return buffer; }
  std::int64_t pending_word_count() const override {
    std::int64_t words = 0;
    bool in_word = false;
    for (const char32_t c : buffer) {
      if (c != U' ' && !in_word) ++words;
      in_word = c != U' ';
    }
    return words;
  }
  bool final_only_commits() const override { return final_only; }
  bool pause_policy_on() const override { return policy_on; }
  bool dez_endpointing() const override { return dez; }
  void note_turn_end() override { turn_end = true; }
  void commit_direct_manual() override {
    direct.push_back({buffer, turn_end});
    buffer.clear();
    turn_end = false;
  }
  void reset_buffer_and_holds() override {
    buffer.clear();
    ++buffer_resets;
  }
  void reset_list() override { ++list_resets; }
  const void* current_client() const override { return client; }
  std::string orphan_session_id() const override { return "s_old"; }
  void hand_over_orphan(InjectCommit commit) override {
    commit.emit_seq = ++seq;
    judged_before_hand_over.push_back(judged.size());
    orphans.push_back(std::move(commit));
  }
  void judge_superseded_final(InjectCommit& commit, const SttToken& token, const void* stt_client) override {
    judged.push_back({token.token_id, stt_client});
    judged_texts.push_back(commit.final_text);
  }
  bool stop_flush_deferred() const override { return deferred; }
  void set_stop_flush_deferred(bool value) override { deferred = value; }

  struct Direct {
    std::u32string text;
    bool turn_end;
  };
  std::u32string buffer;
  bool final_only = false;
  bool policy_on = false;
  bool dez = false;
  bool turn_end = false;
  bool deferred = false;
  const void* client = &stopped_client;
  std::int64_t seq = 0;
  int buffer_resets = 0;
  int list_resets = 0;
  std::vector<Direct> direct;
  std::vector<InjectCommit> orphans;
  std::vector<std::pair<std::int64_t, const void*>> judged;
  std::vector<std::u32string> judged_texts;
  std::vector<std::size_t> judged_before_hand_over;
};

SttToken token(std::u32string text, bool is_final = false) {
  SttToken t;
  t.text = std::move(text);
  t.is_final = is_final;
  return t;
}

TEST(StopFlush, TheDeferralNeedsFinalOnlyAnOnPolicyAndWords) {
  struct Case {
    const char* name;
    bool final_only;
    bool policy_on;
    std::u32string buffer;
    bool defers;
  };
  const std::vector<Case> cases = {
      {"final-only, policy on", true, true, U"the patient", true},
      {"final-only, policy off", true, false, U"the patient", false},
      {"partial commits", false, true, U"the patient", false},
      {"blank buffer", true, true, U"  ", false},
  };
  for (const Case& c : cases) {
    FakeHost host;
    StopFlush flush(host);
    host.final_only = c.final_only;
    host.policy_on = c.policy_on;
    host.buffer = c.buffer;
    const std::optional<std::int64_t> words = flush.defer_stop_flush();
    EXPECT_EQ(words.has_value(), c.defers) << c.name;
    EXPECT_EQ(host.deferred, c.defers) << c.name;
    if (words) {
      EXPECT_EQ(*words, 2) << c.name;
    }
  }
}

TEST(StopFlush, AStopCommitsPendingWordsAsAManualCommit) {
  FakeHost host;
  StopFlush flush(host);
  flush.flush_pending_on_stop();
  host.buffer = U" ";
  flush.flush_pending_on_stop();
  EXPECT_TRUE(host.direct.empty());

  host.buffer = U"rest and fluids";
  flush.flush_pending_on_stop();
  ASSERT_EQ(host.direct.size(), 1u);
  EXPECT_EQ(host.direct[0].text, U"rest and fluids");
  EXPECT_FALSE(host.direct[0].turn_end);

  host.dez = true;
  host.buffer = U"follow up";
  flush.flush_pending_on_stop();
  ASSERT_EQ(host.direct.size(), 2u);
  EXPECT_TRUE(host.direct[1].turn_end);
}

TEST(StopFlush, OrphanTextGetsOneLeadingSpaceUnlessItHasWhitespace) {
  struct Case {
    std::u32string text;
    std::u32string expected;
    std::int64_t chars;
    std::int64_t words;
  };
  const std::vector<Case> cases = {
      {U"abc", U" abc", 4, 1},
      {U"  two words  ", U"  two words  ", 13, 2},
      {U"\nNext line", U"\nNext line", 10, 2},
      {U"trailing ", U" trailing", 9, 1},
  };
  for (const Case& c : cases) {
    FakeHost host;
    StopFlush flush(host);
    flush.commit_orphan_text(c.text, std::nullopt, true);
    ASSERT_EQ(host.orphans.size(), 1u);
    const InjectCommit& commit = host.orphans[0];
    EXPECT_EQ(commit.final_text, c.expected);
    EXPECT_EQ(commit.char_count, c.chars);
    EXPECT_EQ(commit.word_count, c.words);
    EXPECT_EQ(commit.boundary_kind, BoundaryKind::MANUAL);
    EXPECT_EQ(commit.session_id, "s_old");
    EXPECT_TRUE(commit.at_turn_end);
    EXPECT_TRUE(commit.list_prefix.empty());
  }
  FakeHost host;
  StopFlush flush(host);
  flush.commit_orphan_text(U"  \n ");
  EXPECT_TRUE(host.orphans.empty());
}

TEST(StopFlush, ARePressHoldsDeferredWordsForTheStoppedTakesFinal) {
  FakeHost host;
  StopFlush flush(host);
  host.final_only = true;
  host.policy_on = true;
  host.dez = true;
  host.buffer = U"blood pressure is";
  ASSERT_TRUE(flush.defer_stop_flush());

  flush.on_next_session_start();
  EXPECT_TRUE(host.buffer.empty());
  EXPECT_FALSE(host.deferred);
  EXPECT_EQ(host.list_resets, 0);
  ASSERT_TRUE(flush.superseded_tail());
  host.client = &new_client;

  // Partials of the stopped client extend the held words; nothing commits.
  flush.commit_stale_session_token(token(U"stable"), &stopped_client);
  flush.commit_stale_session_token(token(U" today"), &stopped_client);
  EXPECT_EQ(flush.superseded_tail()->streamed_text, U"blood pressure is stable today");
  EXPECT_TRUE(host.orphans.empty());

  // A still older client's text commits at once and leaves the tail alone.
  flush.commit_stale_session_token(token(U"older words"), &older_client);
  ASSERT_EQ(host.orphans.size(), 1u);
  EXPECT_EQ(host.orphans[0].final_text, U" older words");
  EXPECT_FALSE(host.orphans[0].at_turn_end);
  ASSERT_TRUE(flush.superseded_tail());

  // The final with the same words lands as the recogniser wrote it.
  SttToken final_token = token(U"", true);
  final_token.turn_text = U" Blood pressure is stable today. ";
  final_token.streamed_turn_text = U"blood pressure, is stable today";
  flush.commit_stale_session_token(final_token, &stopped_client);
  ASSERT_EQ(host.orphans.size(), 2u);
  EXPECT_EQ(host.orphans[1].final_text, U" Blood pressure is stable today.");
  EXPECT_TRUE(host.orphans[1].at_turn_end);
  EXPECT_FALSE(flush.superseded_tail());
}

TEST(StopFlush, AFinalWithOtherWordsJoinsTheHeldWordsWithItsText) {
  SupersededTurnTail tail{&stopped_client, U"pain in the"};
  SttToken final_token = token(U"left knee", true);
  final_token.turn_text = U"Pain in the right knee.";
  final_token.streamed_turn_text = U"pain in the right";
  EXPECT_EQ(tail.text_for_final(final_token), U"pain in the left knee");
  tail.absorb_partial(U" ");
  tail.absorb_partial(U"x");
  EXPECT_EQ(tail.streamed_text, U"pain in the x");
}

TEST(StopFlush, SameWordsIgnoresCasePunctuationAndHyphens) {
  EXPECT_TRUE(same_words(U"Acute-on-chronic, pain.", U"acute on chronic pain"));
  EXPECT_TRUE(same_words(U"caf\u00e9  au lait", U"Cafe au-lait"));
  EXPECT_FALSE(same_words(U"pain", U"pains"));
  EXPECT_FALSE(same_words(U"pain", std::nullopt));
  EXPECT_EQ(join_streamed_text(U"the patient", U"reports pain"), U"the patient reports pain");
  EXPECT_EQ(join_streamed_text(U"the patient ", U"reports"), U"the patient reports");
  EXPECT_EQ(join_streamed_text(U"", U"reports"), U"reports");
  EXPECT_EQ(join_streamed_text(U"the patient", U""), U"the patient");

  // A final whose streamed words differ only by hyphens and commas lands as
  // the recogniser wrote it.
  SupersededTurnTail tail{&stopped_client, U"acute on chronic pain"};
  SttToken final_token = token(U"", true);
  final_token.turn_text = U" Acute-on-chronic, pain. ";
  final_token.streamed_turn_text = U"Acute-on-chronic pain";
  EXPECT_EQ(tail.text_for_final(final_token), U"Acute-on-chronic, pain.");
  final_token.streamed_turn_text.reset();
  EXPECT_EQ(tail.text_for_final(final_token), U"acute on chronic pain");
}

TEST(StopFlush, EveryTokenCommitOfAnOldClientIsJudgedBeforeItsHandOver) {
  FakeHost host;
  StopFlush flush(host);
  host.client = &new_client;
  const SttToken older = token(U"older words", true);
  flush.commit_stale_session_token(older, &older_client);
  ASSERT_EQ(host.orphans.size(), 1u);
  ASSERT_EQ(host.judged.size(), 1u);
  EXPECT_EQ(host.judged[0], (std::pair<std::int64_t, const void*>{older.token_id, &older_client}));
  EXPECT_EQ(host.judged_texts[0], U" older words");
  EXPECT_EQ(host.judged_before_hand_over[0], 1u);

  // Words released as streamed come from no token: nothing is judged.
  flush.commit_orphan_text(U"held words", std::nullopt, true);
  EXPECT_EQ(host.orphans.size(), 2u);
  EXPECT_EQ(host.judged.size(), 1u);
}

TEST(StopFlush, AHeldTailIsReleasedAsStreamedByWhicheverComesFirst) {
  struct Case {
    const char* name;
    int release_by;  // 0: the next session start, 1: the stopped session's catch-up
  };
  for (const Case& c : std::vector<Case>{{"next session start", 0}, {"catch-up after the drain", 1}}) {
    FakeHost host;
    StopFlush flush(host);
    host.deferred = true;
    host.buffer = U"held words";
    flush.on_next_session_start();
    host.client = &new_client;
    ASSERT_TRUE(flush.superseded_tail()) << c.name;
    if (c.release_by == 0) {
      flush.on_next_session_start();
    } else {
      flush.catch_up_pending_after_drain(&stopped_client, true, "s_old");
    }
    ASSERT_EQ(host.orphans.size(), 1u) << c.name;
    EXPECT_EQ(host.orphans[0].final_text, U" held words") << c.name;
    EXPECT_FALSE(flush.superseded_tail()) << c.name;
  }
}

TEST(StopFlush, TheCatchUpFlushesOnlyWhileTheStoppedSessionOwnsTheBuffer) {
  FakeHost host;
  StopFlush flush(host);
  host.buffer = U"late words";
  host.deferred = true;
  flush.catch_up_pending_after_drain(&stopped_client, true, "s_old");
  ASSERT_EQ(host.direct.size(), 1u);
  EXPECT_EQ(host.list_resets, 1);
  EXPECT_FALSE(host.deferred);

  // A newer session owns the buffer with words of its own deferred.
  host.client = &new_client;
  host.buffer = U"new session words";
  host.deferred = true;
  flush.catch_up_pending_after_drain(&stopped_client, true, "s_old");
  EXPECT_EQ(host.direct.size(), 1u);
  EXPECT_TRUE(host.orphans.empty());
  EXPECT_EQ(host.buffer, U"new session words");
  EXPECT_TRUE(host.deferred);
}

TEST(StopFlush, ResetAfterStopClearsBufferHoldsListAndFlag) {
  FakeHost host;
  StopFlush flush(host);
  host.buffer = U"x";
  host.deferred = true;
  flush.reset_pending_after_stop();
  EXPECT_TRUE(host.buffer.empty());
  EXPECT_EQ(host.buffer_resets, 1);
  EXPECT_EQ(host.list_resets, 1);
  EXPECT_FALSE(host.deferred);
}

TEST(ListSnapshotForTurnStart, AnOpenListIsTakenAndOtherwiseTheVisibleOneSeedsACopy) {
  struct Case {
    const char* name;
    bool live_open;
    std::u32string caret;
    ListSnapshot expected;
  };
  const std::vector<Case> cases = {
      {"open live list", true, U"prose", {ListStyle::NUMBERED, true, 3}},
      {"numbered list at the caret", false, U"Plan:\n1. Rest\n2. Fluids\n", {ListStyle::NUMBERED, true, 2}},
      {"prose at the caret", false, U"The patient scored 2, out of 10", {ListStyle::NUMBERED, false, 0}},
  };
  for (const Case& c : cases) {
    ListStateTracker live;
    if (c.live_open) live.adopt_literal_item(3);
    EXPECT_EQ(list_snapshot_for_turn_start(live, c.caret), c.expected) << c.name;
    EXPECT_EQ(live.is_active(), c.live_open) << c.name;
  }
}

}  // namespace
}  // namespace corvane

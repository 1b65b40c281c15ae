// The tracker's turns, limits and row delivery.
#include "corvane/commit/turn_timing_tracker.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "corvane/tests/commit/turn_timing_fixture.h"

namespace corvane {
namespace {

using base::Json;
using test::TurnTimingFixture;
using Turns = std::vector<std::int64_t>;

TEST(TurnTimingTracker, ATurnSealedWithoutCommitsGoesOutAtItsSeal) {
  TurnTimingFixture f;
  f.final_token(1);
  // The final alone does not release the row, since commits may still be dispatched until the
  // seal.
  EXPECT_TRUE(f.rows.empty());
  f.tracker->seal_turn(1);
  EXPECT_EQ(f.row_turns(), Turns{1});
  EXPECT_EQ(f.rows[0]["session_id"], "s_1");
}

TEST(TurnTimingTracker, SealsThatFindNothingToSealDeliverNothing) {
  TurnTimingFixture f;
  // Sealed but held: its commit has not been emitted, so a second seal must not send it either.
  f.turn_with_commit(1, "k_1");  // waits for its emit
  f.final_token(2);
  f.tracker->seal_turn(2);
  ASSERT_EQ(f.row_turns(), Turns{2});
  f.tracker->seal_turn(1);             // already sealed
  f.tracker->seal_turn(2);             // already finished
  f.tracker->seal_turn(9);             // never seen
  f.tracker->seal_turn(std::nullopt);  // no number
  EXPECT_EQ(f.row_turns(), Turns{2});
}

// A sealed turn whose commit was emitted at 10 000 and never acknowledged,
// and an open turn behind it.
TEST(TurnTimingTracker, OverdueAcknowledgementsReleaseATurnAtTheGraceAheadOfTheTokensOtherRows) {
  // The grace is 2000 ms from the emit: at 11 999 the turn still waits, at 12 000 it is released.
  TurnTimingFixture f(/*wait_for_acks=*/true);
  f.turn_with_commit(1, "k_1");
  f.tracker->on_commit_emitted("k_1", 10'000);
  f.partial(2);
  f.now = 11'999;
  f.partial(2);
  EXPECT_TRUE(f.rows.empty());
  f.now = 12'000;
  f.partial(3, /*connection=*/1);  // the same token also changes connection
  // Turn 1 comes first as overdue, then turn 2 because the connection changed. Turn 3 belongs to
  // the new connection and stays held.
  EXPECT_EQ(f.row_turns(), (Turns{1, 2}));
  EXPECT_EQ(f.row_of(1)["commits"][0]["ack_ts_ms"], nullptr);
}

TEST(TurnTimingTracker, ACommitNeverEmittedIsNotOverdueButTheFlushReleasesIt) {
  TurnTimingFixture f(/*wait_for_acks=*/true);
  // The grace is counted from the emit, so without one the commit does not become overdue however
  // far the clock moves. Only the plain flush lets the turn go without it.
  f.turn_with_commit(1, "k_1");
  f.now = 1'000'000;
  f.partial(2);
  f.tracker->flush_overdue();
  EXPECT_TRUE(f.rows.empty());
  f.tracker->flush();
  EXPECT_EQ(f.row_turns(), Turns{1});
}

TEST(TurnTimingTracker, ANinthSealedTurnWaitingPushesOutTheOldest) {
  TurnTimingFixture f;
  // Eight sealed turns, each waiting for an emit, fill the limit without passing it.
  for (std::int64_t turn = 1; turn <= 8; ++turn) f.turn_with_commit(turn, "k_" + std::to_string(turn));
  ASSERT_TRUE(f.rows.empty());
  // A ninth that is ready goes out alone; eight still wait.
  f.final_token(9);
  f.tracker->seal_turn(9);
  EXPECT_EQ(f.row_turns(), Turns{9});
  // A ninth that waits pushes out the oldest waiting turn.
  f.turn_with_commit(10, "k_10");
  EXPECT_EQ(f.row_turns(), (Turns{9, 1}));
  // Pushing a turn out also ends the tracking of its commits, so a later emit for k_1 finds
  // nothing.
  EXPECT_FALSE(f.tracker->has_commit("k_1"));
  EXPECT_TRUE(f.tracker->has_commit("k_2"));
}

TEST(TurnTimingTracker, TheThirtyThirdHeldTurnPushesOutTheOldestEvenWhenOpen) {
  TurnTimingFixture f;
  // Turns 0 to 31 make 32 held turns, the most that fit; none of them is sealed.
  for (std::int64_t turn = 0; turn < 32; ++turn) f.partial(turn);
  ASSERT_TRUE(f.rows.empty());
  f.partial(32);
  EXPECT_EQ(f.row_turns(), Turns{0});
  // A late token for the evicted turn opens nothing.
  f.partial(0);
  EXPECT_EQ(f.row_turns(), Turns{0});
}

TEST(TurnTimingTracker, ANewConnectionFinishesEveryHeldTurnAndForgetsTheFinishedNumbers) {
  TurnTimingFixture f;
  f.partial(0);  // the first token records its connection only
  f.final_token(0);
  f.tracker->seal_turn(0);
  ASSERT_EQ(f.row_turns(), Turns{0});
  // Turn 2 is opened before turn 1, and the rows below keep that order and not the order of the
  // numbers.
  f.turn_with_commit(2, "k_2");
  f.partial(1);
  // Number 0 was finished on the old connection. It has to be forgotten before this token is
  // handled, or the new turn 0 would be taken for a late one.
  f.partial(0, /*connection=*/1);
  EXPECT_EQ(f.row_turns(), (Turns{0, 2, 1}));
  // Turn 0 of the new connection is a fresh sheet.
  f.final_token(0, 1);
  f.tracker->seal_turn(0);
  ASSERT_EQ(f.rows.size(), 4u);
  EXPECT_EQ(f.rows[3]["turn_order"], 0);
  // The one partial is the token that changed the connection, so that token was counted on the new
  // sheet.
  EXPECT_EQ(f.rows[3]["partial_count"], 1);
}

TEST(TurnTimingTracker, TheFlushSendsSealedTurnsAndKeepsTheOpenOne) {
  TurnTimingFixture f;
  f.turn_with_commit(1, "k_1");
  f.turn_with_commit(2, "k_2");
  f.partial(3);
  f.tracker->flush();
  EXPECT_EQ(f.row_turns(), (Turns{1, 2}));
  f.now = 20'000;
  // Turn 3 was open during the flush and still takes its final at the new time.
  f.final_token(3);
  f.tracker->seal_turn(3);
  EXPECT_EQ(f.row_turns(), (Turns{1, 2, 3}));
  EXPECT_EQ(f.row_of(3)["eot_ts_ms"], 20'000);
}

TEST(TurnTimingTracker, TheStopFlushAlsoSendsTheOpenTurn) {
  TurnTimingFixture f;
  f.turn_with_commit(1, "k_1");
  f.partial(2);
  f.tracker->on_commit_dispatched("k_2", "sentence_end", 3);
  // Called through the base type, so the stop flush is checked as users of the view reach it.
  TurnTimingView& view = *f.tracker;
  view.flush_at_stop();
  EXPECT_EQ(f.row_turns(), (Turns{1, 2}));
  EXPECT_EQ(f.row_of(2)["commit_ids"], Json::array({"k_2"}));
  EXPECT_FALSE(f.tracker->has_commit("k_2"));
  // Late tokens of the stopped session open nothing.
  f.final_token(2);
  f.tracker->flush_at_stop();
  EXPECT_EQ(f.rows.size(), 2u);
}

TEST(TurnTimingTracker, TheArmIsRestampedOnHeldTurnsAndSurvivesAReset) {
  TurnTimingFixture f;
  f.final_token(1);
  f.tracker->seal_turn(1);  // before any arm
  f.partial(2);
  // Turn 2 is already open and still gets the arm; turn 1 has gone out and keeps its nulls. Fields
  // left out here stay null, which is not the same as the false given for the last one.
  f.tracker->set_arm({.commit_mode = "final_only", .force_policy = "vad", .turn_protocol_v2 = true,
                      .stt_model = "u3-pro", .turn_lifecycle_telemetry = false});
  f.final_token(2);
  f.tracker->seal_turn(2);
  for (const char* key : {"commit_mode", "force_policy", "turn_protocol_v2", "confirm_turn_head", "stt_model",
                          "medical_mode", "turn_lifecycle_telemetry"}) {
    EXPECT_TRUE(f.row_of(1)[key].is_null()) << key;
  }
  const Json& armed = f.row_of(2);
  EXPECT_EQ(armed["commit_mode"], "final_only");
  EXPECT_EQ(armed["force_policy"], "vad");
  EXPECT_EQ(armed["turn_protocol_v2"], true);
  EXPECT_TRUE(armed["confirm_turn_head"].is_null());
  EXPECT_EQ(armed["stt_model"], "u3-pro");
  EXPECT_EQ(armed["turn_lifecycle_telemetry"], false);

  f.partial(3);
  f.tracker->on_commit_dispatched("k_3", "comma", 1);
  // Drops held turns and their commits and changes the session, but keeps the arm. Turn 3 then
  // starts again with no commits.
  f.tracker->reset("s_2");
  EXPECT_FALSE(f.tracker->has_commit("k_3"));
  f.final_token(3);
  f.tracker->seal_turn(3);
  ASSERT_EQ(f.rows.size(), 3u);  // the reset dropped the held turn 3 without a row
  EXPECT_EQ(f.rows[2]["session_id"], "s_2");
  EXPECT_EQ(f.rows[2]["commit_mode"], "final_only");
  EXPECT_EQ(f.rows[2]["commit_count"], 0);
}

TEST(TurnTimingTracker, HasCommitFollowsTheCommitsTracking) {
  const struct {
    bool wait_for_acks;
    bool after_dispatch, after_emit, after_ack;
  } cases[] = {{true, true, true, false}, {false, true, false, false}};
  // The turn stays open throughout, so tracking ends with the commit's own last step and not with
  // the turn's row: at the acknowledgement when waiting for it, otherwise at the emit.
  for (const auto& c : cases) {
    TurnTimingFixture f(c.wait_for_acks);
    f.partial(1);
    f.tracker->on_commit_dispatched("k_1", "comma", 2);
    EXPECT_EQ(f.tracker->has_commit("k_1"), c.after_dispatch) << c.wait_for_acks;
    f.tracker->on_commit_emitted("k_1");
    EXPECT_EQ(f.tracker->has_commit("k_1"), c.after_emit) << c.wait_for_acks;
    f.tracker->on_commit_acked("k_1", Json::object());
    EXPECT_EQ(f.tracker->has_commit("k_1"), c.after_ack) << c.wait_for_acks;
  }
}

TEST(TurnTimingTracker, ANegativeGraceIsZero) {
  TurnTimingFixture f(/*wait_for_acks=*/true, /*ack_grace_ms=*/-5.0);
  f.turn_with_commit(1, "k_1");
  f.tracker->on_commit_emitted("k_1", 10'000);
  // The clock still reads 10 000, the time of the emit. With a grace of zero that is already
  // overdue, but it takes a token to notice it.
  f.partial(2);
  EXPECT_EQ(f.row_turns(), Turns{1});
}

TEST(TurnTimingTracker, WithoutASinkTurnsStillFinishAndTheirNumbersAreRemembered) {
  // No sink has been set, and finishing a turn must work without one.
  TurnTimingTracker defaults;
  defaults.on_token({.turn_order = 1, .has_text = true});
  defaults.on_commit_dispatched("k_1", "comma", 1);
  defaults.seal_turn(1);
  defaults.on_commit_emitted("k_1");
  EXPECT_FALSE(defaults.has_commit("k_1"));

  TurnTimingFixture f;
  f.tracker->set_row_sink({});
  f.final_token(1);
  f.tracker->seal_turn(1);
  // Set again before the repeated final, so that a second row for turn 1 would be seen.
  f.tracker->set_row_sink([&](Json row) { f.rows.push_back(std::move(row)); });
  f.final_token(1);  // remembered: no second sheet
  f.tracker->seal_turn(1);
  EXPECT_TRUE(f.rows.empty());
}

TEST(TurnTimingTracker, ASinkThatThrowsReachesTheCallerAndTheRestOfItsBatchIsLost) {
  TurnTimingFixture f;
  for (std::int64_t turn = 1; turn <= 3; ++turn) f.partial(turn);
  f.tracker->set_row_sink([&](Json row) {
    // Turns 1, 2 and 3 leave in one batch: row 1 has arrived, row 2 throws, and row 3 is not tried
    // again.
    if (row["turn_order"] == 2) throw std::runtime_error("sink down");
    f.rows.push_back(std::move(row));
  });
  base::log::Capture capture;
  EXPECT_THROW(f.partial(0, /*connection=*/1), std::runtime_error);
  EXPECT_EQ(f.row_turns(), (Turns{1}));
  EXPECT_TRUE(capture.messages("corvane.turn_timing").empty());
  // The three turns are gone; only the new connection's turn is held.
  f.tracker->flush_at_stop();
  // Turn 0 was on its sheet before the sink threw, so the token's own work is not lost.
  EXPECT_EQ(f.row_turns(), (Turns{1, 0}));
}

TEST(TurnTimingTracker, ASinkMayCallBackIntoTheTracker) {
  TurnTimingFixture f;
  std::vector<bool> seen;
  f.tracker->set_row_sink([&](Json row) {
    seen.push_back(f.tracker->has_commit("k_2"));
    // Opens a turn while a row is being delivered: the row of turn 1 opens turn 11.
    f.tracker->on_token({.turn_order = row["turn_order"].get<std::int64_t>() + 10, .has_text = true});
  });
  f.turn_with_commit(1, "k_1");
  f.partial(2);
  f.tracker->on_commit_dispatched("k_2", "comma", 1);
  f.tracker->on_commit_emitted("k_1");  // finishes turn 1 inside the emit
  EXPECT_EQ(seen, std::vector<bool>{true});
  f.tracker->flush_at_stop();  // turns 2 and 11
  // One call from the emit and two from the flush. The tokens sent for 12 and 21 during the flush
  // add no row to it.
  EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace corvane

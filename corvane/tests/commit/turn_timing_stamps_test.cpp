// The tracker's stage stamps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/utf.h"
#include "corvane/commit/turn_timing_tracker.h"
#include "corvane/tests/commit/turn_timing_fixture.h"

namespace corvane {
namespace {

using base::Json;
using test::TurnTimingFixture;

// Seals `turn` after a final and returns its row (the turn has no commit
// waiting).
const Json& sealed_row(TurnTimingFixture& f, std::int64_t turn) {
  // The final must come first to stamp the end of turn; with no commit waiting, the seal then
  // delivers the row at once. The row comes back by reference, so callers finish reading it before
  // they seal another turn.
  f.final_token(turn);
  f.tracker->seal_turn(turn);
  return f.row_of(turn);
}

// Narrows the row so that a case compares both stamps at once; one never set, or withdrawn, is
// null.
Json stamps_of(const Json& row) {
  return Json{{"speech_end", row["speech_end_ts_ms"]}, {"hard_pause", row["hard_pause_ts_ms"]}};
}

// A pause sequence on the turn, or before it opens (parked), and the two
// pause stamps the turn ends with.
struct PauseCase {
  const char* name;
  // True opens the turn with a partial before the pauses arrive. False sends the pauses first, so
  // the tracker has to hold them until the partial opens the turn.
  bool turn_open_first;
  std::vector<std::tuple<const char*, std::int64_t, double>> pauses;  // state, ts_ms, silence_ms
  Json expected;
};

TEST(TurnTimingPauses, LatestSilenceWinsAndAHardPauseDeepensIt) {
  // Speech end is the pause's time less its silence: 10 000 - 400 = 9600. The silence is cut to
  // whole milliseconds first, so 412.9 gives 9588, not 9587. A negative or NaN silence counts as
  // zero. Trailing and short pauses stamp nothing. A soft pause after a hard one starts a new
  // silence, 12 000 - 400 = 11 600, and clears the hard stamp; a second hard pause moves that
  // stamp to 10 500.
  const PauseCase cases[] = {
      {"soft parked", false, {{"soft_pause", 10'000, 400}}, {{"speech_end", 9600}, {"hard_pause", nullptr}}},
      {"parked soft deepened", false, {{"soft_pause", 10'000, 400}, {"hard_pause", 10'300, 700}},
       {{"speech_end", 9600}, {"hard_pause", 10'300}}},
      {"hard parked alone", false, {{"HARD_PAUSE ", 10'000, 700}}, {{"speech_end", 9300}, {"hard_pause", 10'000}}},
      {"fractional silence", true, {{"soft_pause", 10'000, 412.9}}, {{"speech_end", 9588}, {"hard_pause", nullptr}}},
      {"negative silence", true, {{"soft_pause", 10'000, -30}}, {{"speech_end", 10'000}, {"hard_pause", nullptr}}},
      {"no usable silence", true, {{"soft_pause", 10'000, std::nan("")}},
       {{"speech_end", 10'000}, {"hard_pause", nullptr}}},
      {"trailing and short", true, {{"trailing", 10'000, 100}, {"short_pause", 10'100, 200}},
       {{"speech_end", nullptr}, {"hard_pause", nullptr}}},
      {"soft hard soft", true, {{"soft_pause", 10'000, 400}, {"hard_pause", 10'300, 700}, {"soft_pause", 12'000, 400}},
       {{"speech_end", 11'600}, {"hard_pause", nullptr}}},
      {"soft hard", true, {{"soft_pause", 10'000, 400}, {"hard_pause", 10'300, 700}},
       {{"speech_end", 9600}, {"hard_pause", 10'300}}},
      {"two hard", true, {{"hard_pause", 10'000, 700}, {"hard_pause", 10'500, 1200}},
       {{"speech_end", 9300}, {"hard_pause", 10'500}}},
  };
  for (const PauseCase& c : cases) {
    TurnTimingFixture f;
    if (c.turn_open_first) f.partial(1);
    for (const auto& [state, ts, silence] : c.pauses) f.tracker->on_pause(state, ts, silence);
    // Opening the turn is what hands it the parked pauses, so here the partial must come after
    // them.
    if (!c.turn_open_first) f.partial(1);
    EXPECT_EQ(stamps_of(sealed_row(f, 1)), c.expected) << c.name;
  }
}

// What decides is whether on_force_sent came between the pause and the resumed speech. Without it
// both pause stamps are cleared; with it they stay.
TEST(TurnTimingPauses, ResumedSpeechWithdrawsAPauseUnlessItsReportWentOut) {
  // Without a report the pause is forgotten; the next pause stamps afresh.
  TurnTimingFixture f;
  f.partial(1);
  f.tracker->on_pause("soft_pause", 10'000, 400);
  f.tracker->on_pause("speaking", 10'200, 0);
  EXPECT_EQ(stamps_of(sealed_row(f, 1)), (Json{{"speech_end", nullptr}, {"hard_pause", nullptr}}));

  TurnTimingFixture reported;
  reported.partial(1);
  reported.tracker->on_pause("hard_pause", 10'000, 700);
  // Has to run before the speaking state to hold the pause in place; speech end then stays at 10
  // 000 - 700 = 9300.
  reported.tracker->on_force_sent("hard_pause", 10'010);
  reported.tracker->on_pause("speaking", 10'200, 0);
  const Json& row = sealed_row(reported, 1);
  EXPECT_EQ(stamps_of(row), (Json{{"speech_end", 9300}, {"hard_pause", 10'000}}));
  EXPECT_EQ(row["force_sent_ts_ms"], 10'010);
}

// No turn is open for the first four calls, so the pause, the report and the request are all
// parked. Speaking drops the first two, and the partial that opens turn 1 picks up the request
// alone.
TEST(TurnTimingPauses, ResumedSpeechDropsTheParkedPauseAndReportButNotTheRequest) {
  TurnTimingFixture f;
  f.tracker->on_pause("soft_pause", 10'000, 400);
  f.tracker->on_force_sent("soft_pause", 10'050);
  f.tracker->on_request_vad_pause(std::nullopt, "max_age", 10'060);
  f.tracker->on_pause("speaking", 10'100, 0);
  f.partial(1);
  const Json& row = sealed_row(f, 1);
  EXPECT_TRUE(row["speech_end_ts_ms"].is_null());
  EXPECT_TRUE(row["force_sent_ts_ms"].is_null());
  EXPECT_EQ(row["request_rx_ts_ms"], 10'060);
  EXPECT_EQ(row["request_reason"], "max_age");
}

TEST(TurnTimingRequests, FirstRequestWinsAndARequestAheadOfItsTurnIsAdopted) {
  TurnTimingFixture f;
  f.final_token(3);
  f.tracker->seal_turn(3);
  f.tracker->on_request_vad_pause(3, "late", 10'001);  // turn already sent out: dropped
  f.tracker->on_request_vad_pause(7, "max_age", 10'002);  // not known yet: parked
  f.partial(8);  // the next turn to open takes it, whatever its number
  // Turn 8 already holds the adopted request, so this one changes neither the stamp nor the
  // reason.
  f.tracker->on_request_vad_pause(8, "second", 10'003);
  const Json& adopted = sealed_row(f, 8);
  EXPECT_EQ(adopted["request_rx_ts_ms"], 10'002);
  EXPECT_EQ(adopted["request_reason"], "max_age");
  // A leg is reported as it comes out, even when negative: 10 000 - 10 002.
  EXPECT_EQ(adopted["request_to_eot_ms"], -2);  // the fixture's clock still reads 10 000

  f.partial(9);
  // Without a number the request goes to the open turn, and a missing reason ends as null.
  f.tracker->on_request_vad_pause(std::nullopt, std::nullopt, 10'004);
  const Json& unnamed = sealed_row(f, 9);
  EXPECT_EQ(unnamed["request_rx_ts_ms"], 10'004);
  EXPECT_TRUE(unnamed["request_reason"].is_null());
}

TEST(TurnTimingReports, FirstReportOfATurnSetsItsForceStamp) {
  TurnTimingFixture f;
  f.partial(1);
  // Speaking does not count as a report, so it leaves the force stamp free. The next call takes
  // it, with its state trimmed and lower-cased, and the third comes too late.
  f.tracker->on_force_sent("speaking", 10'001);
  f.tracker->on_force_sent(" Soft_Pause", 10'002);
  f.tracker->on_force_sent("hard_pause", 10'003);
  const Json& row = sealed_row(f, 1);
  EXPECT_EQ(row["force_sent_ts_ms"], 10'002);
  EXPECT_EQ(row["force_state"], "soft_pause");

  // With no turn open the first report is parked, the second dropped.
  f.tracker->on_force_sent("stop", 10'010);
  f.tracker->on_force_sent("hard_pause", 10'020);
  // A final can open a turn by itself, and it adopts the parked report just as a partial would.
  f.final_token(2);  // a short phrase whose final is its first token
  const Json& parked = sealed_row(f, 2);
  EXPECT_EQ(parked["force_sent_ts_ms"], 10'010);
  EXPECT_EQ(parked["force_state"], "stop");
}

TEST(TurnTimingTokens, PartialsCountAndTheFinalStampsTheEndOfTurn) {
  TurnTimingFixture f;
  // The clock behind the fixture's tokens: moving it sets the stamp of the next one.
  f.now = 1000;
  f.partial(1);
  f.now = 1100;
  // Without text this is not a partial, so the count below is 2 and not 3.
  f.tracker->on_token({.turn_order = 1, .has_text = false});  // stamps nothing
  f.now = 1200;
  f.partial(1);
  f.now = 1500;
  f.final_token(1);
  f.tracker->seal_turn(1);
  const Json& row = f.row_of(1);
  EXPECT_EQ(row["first_partial_ts_ms"], 1000);
  EXPECT_EQ(row["last_partial_ts_ms"], 1200);
  EXPECT_EQ(row["partial_count"], 2);
  EXPECT_EQ(row["eot_ts_ms"], 1500);
  EXPECT_EQ(row["first_partial_to_eot_ms"], 500);

  f.now = 2000;
  // With no partial before it, the final also stamps the first partial, but it is not counted as
  // one.
  f.final_token(2);
  f.tracker->seal_turn(2);
  EXPECT_EQ(f.row_of(2)["first_partial_ts_ms"], 2000);
  EXPECT_EQ(f.row_of(2)["eot_ts_ms"], 2000);
  EXPECT_EQ(f.row_of(2)["partial_count"], 0);
}

TEST(TurnTimingTokens, ASecondFinalMovesTheEndOfTurnAndKeepsEarlierLegs) {
  TurnTimingFixture f;
  f.tracker->on_token({.turn_order = 1,
                       .has_text = true,
                       .is_final = true,
                       .force_to_eot_ms = 240,
                       .force_reason = "",
                       .turn_open_ms = 2100,
                       .head_warmup_held_words = 2,
                       .streamed_text = U"left lobe",
                       .final_text = U"  Left   lower lobe  ",
                       .ts_ms = 5000});
  // A field that the second final leaves out keeps its earlier value, so 240 and 2100 survive
  // while 30 and 5 are added. The stamp and the final text are carried again and are replaced,
  // even by an empty text, since empty is not the same as absent.
  f.tracker->on_token({.turn_order = 1,
                       .is_final = true,
                       .request_to_report_ms = 30,
                       .report_to_force_ms = 5,
                       .final_text = U"",
                       .ts_ms = 5200});
  f.tracker->seal_turn(1);
  const Json& row = f.row_of(1);
  EXPECT_EQ(row["eot_ts_ms"], 5200);
  EXPECT_EQ(row["force_to_eot_ms"], 240);
  EXPECT_EQ(row["turn_open_ms"], 2100);
  EXPECT_EQ(row["request_to_report_ms"], 30);
  EXPECT_EQ(row["report_to_force_ms"], 5);
  EXPECT_EQ(row["head_warmup_held_words"], 2);
  // An empty reason is stored as no reason.
  EXPECT_TRUE(row["force_reason"].is_null());
  EXPECT_EQ(row["final_word_count"], 0);  // the second final's empty text
  // Counted against the second final: two streamed words against none. The first final would have
  // given 1, for the inserted word.
  EXPECT_EQ(row["streamed_vs_final_word_edits"], 2);
}

TEST(TurnTimingTokens, FinalWordCountSplitsAtWhiteSpace) {
  TurnTimingFixture f;
  // Only white space splits here, so the comma stays inside the first of the two words. The
  // splitter behind the edit counts would break there and give three.
  f.tracker->on_token({.turn_order = 1, .is_final = true, .final_text = U" left,lower \t lobe "});
  f.tracker->seal_turn(1);
  EXPECT_EQ(f.row_of(1)["final_word_count"], 2);
}

TEST(TurnTimingTokens, ATokenWithoutATurnNumberChangesNothingNotEvenTheOverdueFlush) {
  TurnTimingFixture f(/*wait_for_acks=*/true);
  f.turn_with_commit(1, "k_1");
  f.tracker->on_commit_emitted("k_1", 1000);
  // The changed connection and the late time would each release turn 1, whose commit was emitted
  // at 1000. A token without a turn number has to be turned away before either is looked at.
  f.tracker->on_token({.has_text = true, .connection = 5, .ts_ms = 1'000'000});
  EXPECT_TRUE(f.rows.empty());
  EXPECT_TRUE(f.tracker->has_commit("k_1"));
}

TEST(TurnTimingTokens, ALateTokenStillDeliversTheRowsItGathered) {
  TurnTimingFixture f(/*wait_for_acks=*/true);
  f.turn_with_commit(1, "k_1");
  f.tracker->on_commit_emitted("k_1");
  // Turn 2 has no commit and finishes at its seal, overtaking turn 1, which still waits for its
  // acknowledgement. Rows leave when ready, not in turn order.
  f.final_token(2);
  f.tracker->seal_turn(2);
  ASSERT_EQ(f.row_turns(), std::vector<std::int64_t>{2});
  // The emit was stamped 10 000 by the fixture's clock, so at 12 000 the grace of 2000 ms is used
  // up. The token opens nothing for turn 2, yet its time still drives the overdue check, and the
  // row found there must be delivered on this path too.
  f.tracker->on_token({.turn_order = 2, .has_text = true, .ts_ms = 12'000});  // late for turn 2; turn 1 overdue
  EXPECT_EQ(f.row_turns(), (std::vector<std::int64_t>{2, 1}));
}

TEST(TurnTimingCommits, DispatchNeedsAnOpenTurnAndNormalisesItsValues) {
  TurnTimingFixture f;
  f.partial(1);
  // The kind is trimmed and lower-cased, and so counts as a cut at maximum age; the negative word
  // count is raised to zero.
  f.tracker->on_commit_dispatched("k_1", "  MAX_AGE ", -3, U"Left lung", 10'100);
  f.final_token(1);
  f.tracker->seal_turn(1);
  f.tracker->on_commit_dispatched("k_gap", "comma", 2);  // after the seal: not tracked
  EXPECT_FALSE(f.tracker->has_commit("k_gap"));
  // Calls for an id that is not tracked add no entry and send no row.
  f.tracker->on_commit_stage("k_gap", {.gate_wait_ms = 4});
  f.tracker->on_commit_emitted("k_gap");
  f.tracker->on_commit_emitted("k_1", 10'150, U"Left lung.");
  ASSERT_EQ(f.rows.size(), 1u);
  const Json& row = f.rows[0];
  EXPECT_EQ(row["commit_ids"], Json::array({"k_1"}));
  EXPECT_EQ(row["boundary_kinds"], Json::array({"max_age"}));
  EXPECT_EQ(row["max_age_cut"], true);
  EXPECT_EQ(row["commits"][0]["word_count"], 0);
  EXPECT_EQ(row["commits"][0]["dispatch_to_emit_ms"], 50);
  EXPECT_EQ(row["first_emit_ts_ms"], 10'150);
}

TEST(TurnTimingCommits, StageReportsOverwriteOnlyWhatTheyCarry) {
  TurnTimingFixture f;
  f.partial(1);
  f.tracker->on_commit_dispatched("k_1", "comma", 2, U"left lung");
  // Fractions are cut off, not rounded: 12.7 is kept as 12, and the 55.2 below as 55.
  f.tracker->on_commit_stage("k_1", {.spellcheck_ms = 12.7, .spellcheck_changed = 1, .spellcheck_source = "proxy"});
  f.tracker->on_commit_stage("k_1", {.pre_inject_ms = 40, .pre_inject_status = "ok", .pre_inject_transport = "socket",
                                     .pre_inject_text = U"Left lung"});
  // Carries no transport and no text, so both remain from the report before it.
  f.tracker->on_commit_stage("k_1", {.pre_inject_ms = 55.2, .pre_inject_status = "lookahead"});  // later wins
  f.tracker->on_commit_stage("k_1", {.gate_wait_ms = 3});
  // Infinity has no whole-number value, so the stage stays null.
  f.tracker->on_commit_stage("k_1", {.postprocess_ms = std::numeric_limits<double>::infinity()});
  f.final_token(1);
  f.tracker->seal_turn(1);
  f.tracker->on_commit_emitted("k_1");
  const Json& commit = f.rows.at(0)["commits"][0];
  EXPECT_EQ(commit["spellcheck_ms"], 12);
  EXPECT_EQ(commit["spellcheck_changed"], 1);
  EXPECT_EQ(commit["spellcheck_source"], "proxy");
  EXPECT_EQ(commit["pre_inject_ms"], 55);
  EXPECT_EQ(commit["pre_inject_status"], "lookahead");
  EXPECT_EQ(commit["pre_inject_transport"], "socket");
  // The two texts differ only in the capital L, which is enough here: this flag compares exact
  // text, while the word edits ignore case.
  EXPECT_EQ(commit["pre_inject_changed"], true);
  EXPECT_EQ(commit["gate_wait_ms"], 3);
  EXPECT_TRUE(commit["postprocess_ms"].is_null());
}

TEST(TurnTimingAcks, WithoutWaitingTheEmitEndsTrackingAndTheRowGoesOutAtTheLastEmit) {
  TurnTimingFixture f;
  f.partial(1);
  f.tracker->on_commit_dispatched("k_1", "comma", 1);
  f.tracker->on_commit_dispatched("k_2", "comma", 1);
  f.final_token(1);
  f.tracker->seal_turn(1);
  f.tracker->on_commit_emitted("k_1", 11'000);
  EXPECT_TRUE(f.rows.empty());
  f.tracker->on_commit_emitted("k_2", 11'100);
  ASSERT_EQ(f.rows.size(), 1u);
  // Tracking of k_1 ended at its emit and the row has gone, so this finds nothing to stamp.
  f.tracker->on_commit_acked("k_1", Json{{"injected_ts_ms", 11'500}});
  EXPECT_TRUE(f.rows[0]["commits"][0]["ack_ts_ms"].is_null());
  EXPECT_EQ(f.rows[0]["last_emit_ts_ms"], 11'100);
}

TEST(TurnTimingAcks, WaitingTheRowGoesOutAtTheLastAcknowledgementWithLooseValuesConverted) {
  TurnTimingFixture f(/*wait_for_acks=*/true);
  f.partial(1);
  f.tracker->on_commit_dispatched("k_1", "comma", 1);
  f.tracker->on_commit_dispatched("k_2", "comma", 1);
  f.final_token(1);
  f.tracker->seal_turn(1);
  f.tracker->on_commit_emitted("k_1", 11'000);
  f.tracker->on_commit_emitted("k_2", 11'100);
  // Fields are converted one by one, and a bad one does not spoil the rest: 11 010.6 is cut to 11
  // 010 and digits in a string are read as a number, while a boolean, a word or a missing field
  // gives null.
  f.tracker->on_commit_acked("k_1", Json{{"arrival_ts_ms", 11'010.6},
                                         {"injected_ts_ms", "11030"},
                                         {"planning_ms", true},
                                         {"native_insert_ms", "fast"}},
                             11'040);
  f.tracker->on_commit_acked("k_1", Json{{"injected_ts_ms", 99}}, 99);  // a second ack is ignored
  EXPECT_TRUE(f.rows.empty());
  // A payload that is not a map still counts as the acknowledgement: it stamps the time passed
  // beside it and completes the turn, but gives no injected stamp.
  f.tracker->on_commit_acked("k_2", Json("not a map"), 11'200);
  ASSERT_EQ(f.rows.size(), 1u);
  const Json& first = f.rows[0]["commits"][0];
  EXPECT_EQ(first["ack_ts_ms"], 11'040);
  EXPECT_EQ(first["arrival_ts_ms"], 11'010);
  EXPECT_EQ(first["injected_ts_ms"], 11'030);
  EXPECT_TRUE(first["planning_ms"].is_null());
  EXPECT_TRUE(first["native_insert_ms"].is_null());
  EXPECT_TRUE(first["tail_restore_ms"].is_null());
  EXPECT_EQ(first["emit_to_injected_ms"], 30);
  const Json& diverted = f.rows[0]["commits"][1];
  EXPECT_EQ(diverted["ack_ts_ms"], 11'200);
  EXPECT_TRUE(diverted["injected_ts_ms"].is_null());
  EXPECT_EQ(f.rows[0]["screen_ts_ms"], 11'030);
}

// The app's stamps may be anywhere in 64 bits, or beyond: a leg that does
// not fit is null, never a wrapped number.
TEST(TurnTimingAcks, AStampAtTheEdgeOf64BitsGivesANullLeg) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  TurnTimingFixture f(/*wait_for_acks=*/true);
  f.partial(1);
  f.tracker->on_commit_dispatched("k_1", "comma", 1);
  f.final_token(1);
  f.tracker->seal_turn(1);
  f.tracker->on_commit_emitted("k_1", 11'000);
  // The smallest 64-bit value is kept as a stamp, but taking 11 000 from it would overflow, so its
  // leg is null. 1e300 does not fit into 64 bits at all, so both the stamp and its leg are null.
  f.tracker->on_commit_acked("k_1", Json{{"arrival_ts_ms", kMin}, {"injected_ts_ms", 1e300}}, 11'040);
  ASSERT_EQ(f.rows.size(), 1u);
  const Json& commit = f.rows[0]["commits"][0];
  EXPECT_EQ(commit["arrival_ts_ms"], kMin);
  EXPECT_TRUE(commit["emit_to_arrival_ms"].is_null());
  EXPECT_TRUE(commit["injected_ts_ms"].is_null());
  EXPECT_TRUE(commit["emit_to_injected_ms"].is_null());
}

TEST(TurnTimingReconciles, TheLatestCallDecidesAndAppliedStampsKeepTheLaterTime) {
  TurnTimingFixture f;
  f.tracker->on_token({.turn_order = 1, .has_text = true, .is_final = true,
                       .final_text = U"left lower lobe", .ts_ms = 1000});
  f.tracker->on_commit_dispatched("k_1", "sentence_end", 3, U"left lobe");
  f.tracker->on_reconcile({.turn_order = 1, .replaced_words = 3, .text = U"left lower lobe", .ts_ms = 1100});
  // Moves the emit stamp to 1200 but brings no replaced count and only an empty text, so the 3
  // words and the text of the call before it stay.
  f.tracker->on_reconcile({.turn_order = 1, .text = U"", .ts_ms = 1200});
  f.tracker->on_reconcile({.turn_order = 9, .no_change = true});  // not held
  f.tracker->on_reconcile_applied(1, 1300);
  f.tracker->on_reconcile_applied(1, 1400);
  f.tracker->seal_turn(1);
  f.tracker->on_commit_emitted("k_1");
  f.tracker->on_reconcile_applied(1, 1500);  // the row went out
  ASSERT_EQ(f.rows.size(), 1u);
  const Json& row = f.rows[0];
  EXPECT_EQ(row["reconcile"], "replaced");
  EXPECT_EQ(row["reconcile_replaced_words"], 3);
  // Compares the injected "left lobe" with "left lower lobe": one inserted word. Had the empty
  // text won, this would be 2.
  EXPECT_EQ(row["reconcile_word_edits"], 1);  // the earlier text stays
  EXPECT_EQ(row["reconcile_emit_ts_ms"], 1200);
  EXPECT_EQ(row["reconcile_applied_ts_ms"], 1400);
  EXPECT_EQ(row["eot_to_reconcile_applied_ms"], 400);

  TurnTimingFixture unchanged;
  unchanged.partial(1);
  unchanged.tracker->on_commit_dispatched("k_1", "sentence_end", 2, U"left lobe");
  unchanged.tracker->on_reconcile({.turn_order = 1, .replaced_words = 3, .text = U"left lower lobe"});
  // A no-change result clears the count and the text that the replacement before it had stored.
  unchanged.tracker->on_reconcile({.turn_order = 1, .no_change = true});
  unchanged.final_token(1);
  unchanged.tracker->seal_turn(1);
  unchanged.tracker->on_commit_emitted("k_1");
  ASSERT_EQ(unchanged.rows.size(), 1u);
  const Json& same = unchanged.rows[0];
  EXPECT_EQ(same["reconcile"], "no_change");
  EXPECT_TRUE(same["reconcile_replaced_words"].is_null());
  EXPECT_TRUE(same["reconcile_word_edits"].is_null());
}

}  // namespace
}  // namespace corvane

/*
 * Exercises the coordinator that decides which mark belongs at a forced cut between two turns.
 * observe_token stages the clock of a final token, a commit at the turn's end spends it,
 * turn_sealed drops a clock left unspent, and the following commit settles whether a connecting
 * mark leads it. That last step also reads the speech timeline, which the fixture shares with the
 * coordinator. The tally counts the path taken, so tests can tell apart outcomes that leave the
 * same text.
 */
#include "corvane/cutmarks/cut_mark_coordinator.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/json.h"

namespace corvane {
namespace {

// A place on the timeline is a generation plus a time; speech recorded under another generation
// does not count for this cut.
constexpr std::int64_t kGeneration = 4;
constexpr std::int64_t kCutMs = 10'000;

// `covered` is what makes this verdict usable as evidence: a plain no_mark has the same outcome
// name but is counted as connecting_no_evidence.
ProxyCutMark covered_no_mark() {
  ProxyCutMark verdict{"no_mark"};
  verdict.covered = true;
  return verdict;
}

// partial_tail_mark is the candidate for the connecting mark, which may return as the next
// commit's seam_leading_mark. A token without a verdict still stages its cut, as the "no verdict"
// case shows.
SttToken final_token(std::optional<std::int64_t> turn_order, std::optional<ProxyCutMark> verdict,
                     std::u32string partial_tail_mark = {}, std::int64_t cut_ms = kCutMs,
                     std::int64_t generation = kGeneration) {
  SttToken token;
  token.is_final = true;
  token.turn_order = turn_order;
  TurnAudioClock clock;
  clock.generation = generation;
  clock.force_cut_ms = cut_ms;
  clock.force_partial_tail_mark = std::move(partial_tail_mark);
  clock.cut_mark = std::move(verdict);
  token.turn_audio = clock;
  return token;
}

// Fills final_text and the formatted text alike, because a mark is not applied to a commit whose
// two texts differ. `spoken` holds character indexes of voiced marks and line breaks: {6} tags the
// period of "chills.".
InjectCommit commit(std::u32string text, bool at_turn_end, std::set<std::int64_t> spoken = {}) {
  InjectCommit out;
  out.final_text = text;
  out.formatted = FormattedText{std::move(text), std::move(spoken), {}};
  out.at_turn_end = at_turn_end;
  return out;
}

struct CoordinatorTest : ::testing::Test {
  // Declared before the coordinator, which is built from it and sees the frames recorded later.
  audio::SpeechTimeline timeline;
  CutMarkCoordinator coordinator{timeline};

  // Frames from `from_ms` on, each {duration, speech}.
  void frames(std::int64_t from_ms, std::vector<std::pair<std::int64_t, bool>> spans,
              std::int64_t generation = kGeneration) {
    for (const auto& [duration, speech] : spans) {
      timeline.record({from_ms, generation}, duration, speech);
      // Spans follow each other without gaps: from 10000, {200, false} and {96, true} give silence
      // up to 10200 and speech up to 10296.
      from_ms += duration;
    }
  }

  // A turn-end commit judged at a cut, then the next commit settled.
  InjectCommit cut_then_next(SttToken token, InjectCommit turn_end = commit(U"chills", true)) {
    coordinator.observe_token(token);
    coordinator.before_commit(turn_end);
    // Sealing after the judgement must not lose the cut: the next commit still settles it. A clock
    // that no commit has spent is dropped here instead.
    coordinator.turn_sealed();
    InjectCommit next = commit(U"and fever", false);
    coordinator.before_commit(next);
    return next;
  }
};

// Each token lacks one condition: being final, having a clock, having a cut position. Where a
// verdict is present it is a period, so wrong staging would show as "chills.".
TEST_F(CoordinatorTest, OnlyFinalTokensWithACutPositionStage) {
  SttToken partial = final_token(1, ProxyCutMark{"match", U"."});
  partial.is_final = false;
  SttToken no_clock = final_token(1, std::nullopt);
  no_clock.turn_audio.reset();
  SttToken no_cut = final_token(1, ProxyCutMark{"match", U"."});
  no_cut.turn_audio->force_cut_ms.reset();
  for (const SttToken& token : {partial, no_clock, no_cut}) {
    coordinator.observe_token(token);
    InjectCommit turn_end = commit(U"chills", true);
    coordinator.before_commit(turn_end);
    EXPECT_EQ(turn_end.final_text, U"chills");
  }
  // No reset between the three tokens, so the zero covers them together.
  EXPECT_EQ(coordinator.tally()->cut_turns, 0);
}

// The comma of turn 1 is lost with its clock: it is neither placed nor remembered, and one cut is
// counted, not two. The mid-turn commit leaves the clock staged for the commit at the turn's end.
TEST_F(CoordinatorTest, LaterFinalReplacesTheStagedClockAndMidTurnCommitsWait) {
  coordinator.observe_token(final_token(1, ProxyCutMark{"match", U","}));
  coordinator.observe_token(final_token(2, ProxyCutMark{"match", U"."}));
  InjectCommit middle = commit(U"patient reports", false);
  coordinator.before_commit(middle);
  EXPECT_EQ(middle.final_text, U"patient reports");
  InjectCommit turn_end = commit(U"chills", true);
  coordinator.before_commit(turn_end);
  EXPECT_EQ(turn_end.final_text, U"chills.");
  EXPECT_EQ(coordinator.turn_trailing_mark(2), U".");
  EXPECT_FALSE(coordinator.turn_trailing_mark(1));
  EXPECT_EQ(coordinator.tally()->cut_turns, 1);
}

// Without the drop, the period of the sealed turn would land on a commit that comes after it.
TEST_F(CoordinatorTest, SealedTurnDropsAClockNoCommitSpent) {
  coordinator.observe_token(final_token(1, ProxyCutMark{"match", U"."}));
  coordinator.turn_sealed();
  InjectCommit late = commit(U"chills", true);
  coordinator.before_commit(late);
  EXPECT_EQ(late.final_text, U"chills");
  EXPECT_EQ(coordinator.tally()->cut_turns, 0);
  // Not judged, so it leaves no previous cut either.
  InjectCommit next = commit(U"x", false);
  coordinator.before_commit(next);
  EXPECT_EQ(coordinator.tally()->connecting_offered, 0);
}

// The turn's words all left before its final (the word-count settle sent
// them), so the final adds none and no turn-end commit spends its clock:
// the cut is judged on the turn's reconcile, which carries the shadow's
// mark; with no reconcile the seal drops it unjudged.
TEST_F(CoordinatorTest, ACutNoCommitSpentIsJudgedOnTheReconcileOrDroppedAtTheSeal) {
  struct Case {
    const char* name;
    const char32_t* turn_text;  // null: the final carries no words
    bool reconcile;
    // The counter that must read 1; null means the cut must not be counted at all.
    std::int64_t CutMarkTally::*counter;
    const char* matched;
  };
  const std::array<Case, 3> cases = {{
      {"the reconcile carries it", U"Recheck in 2 weeks", true, &CutMarkTally::cut_inserted,
       R"({"period":{"inserted":1}})"},
      {"no reconcile", U"Recheck in 2 weeks", false, nullptr, "{}"},
      {"a final without words", nullptr, false, nullptr, "{}"},
  }};
  for (const Case& c : cases) {
    coordinator.reset();
    InjectCommit early = commit(U"recheck in 2 weeks", false);
    coordinator.before_commit(early);
    SttToken final_of_turn = final_token(3, ProxyCutMark{"match", U"."});
    if (c.turn_text != nullptr) final_of_turn.turn_text = c.turn_text;
    coordinator.observe_token(final_of_turn);
    // A mark is owed while the final has words and its cut is unspent. Asking does not spend the
    // clock, since the reconcile below still finds it.
    EXPECT_EQ(coordinator.owes_trailing_mark(3), c.turn_text != nullptr) << c.name;
    EXPECT_FALSE(coordinator.owes_trailing_mark(4)) << c.name;
    if (c.reconcile) {
      // The text has 18 characters, so the period lands at index 18, and the returned set tags it
      // as spoken. This also pays the debt: the turn owes nothing afterwards.
      EXPECT_EQ(coordinator.reconcile_trailing_mark(3, U"recheck in 2 weeks", {}),
                (std::pair<std::u32string, std::set<std::int64_t>>{U"recheck in 2 weeks.", {18}}))
          << c.name;
      EXPECT_FALSE(coordinator.owes_trailing_mark(3)) << c.name;
    }
    coordinator.turn_sealed();
    const CutMarkTally& tally = *coordinator.tally();
    EXPECT_EQ(tally.cut_turns, c.counter != nullptr ? 1 : 0) << c.name;
    if (c.counter != nullptr) {
      EXPECT_EQ(tally.*c.counter, 1) << c.name;
    }
    // Grouped by the name of the mark, then by the action taken on it, and empty when no cut was
    // judged.
    EXPECT_EQ(coordinator.stats()["matched_marks"].dump(), c.matched) << c.name;
    EXPECT_EQ(coordinator.turn_trailing_mark(3).has_value(), c.reconcile) << c.name;
    // A reconcile placement of a judged cut is not counted again.
    EXPECT_EQ(tally.reconcile_inserted, 0) << c.name;
  }
}

// One cut followed by the frames in `after_cut`. `leading_mark` is what the next commit must
// carry, empty when the mark is withheld, and `counter` is the one outcome that must be counted.
struct ConnectingCase {
  const char* name;
  std::optional<ProxyCutMark> verdict;
  std::vector<std::pair<std::int64_t, bool>> after_cut;  // frames from the cut on
  std::int64_t frame_generation;
  const char32_t* leading_mark;
  std::int64_t CutMarkTally::*counter;
};

// The mark needs a covered no_mark verdict and one unbroken run of at least 96 ms of speech within
// 700 ms after the cut. Speech starting at 604 has 700 - 604 = 96 ms inside the window and passes;
// starting at 605 it has 95 and fails. Runs are not added up, so 95 and 60 ms fail as well.
TEST_F(CoordinatorTest, ConnectingMarkCarriesOnlyOnBothPiecesOfEvidence) {
  const std::array<ConnectingCase, 8> cases = {{
      {"run of 96 ms", covered_no_mark(), {{200, false}, {96, true}}, kGeneration, U",",
       &CutMarkTally::connecting_staged},
      {"runs of 95 and 60 ms", covered_no_mark(), {{100, false}, {95, true}, {50, false}, {60, true}}, kGeneration,
       U"", &CutMarkTally::connecting_not_resumed},
      {"speech from 700 ms on", covered_no_mark(), {{700, false}, {300, true}}, kGeneration, U"",
       &CutMarkTally::connecting_not_resumed},
      {"run clipped at the window's end", covered_no_mark(), {{605, false}, {300, true}}, kGeneration, U"",
       &CutMarkTally::connecting_not_resumed},
      {"run inside the window's end", covered_no_mark(), {{604, false}, {300, true}}, kGeneration, U",",
       &CutMarkTally::connecting_staged},
      {"speech under another generation", covered_no_mark(), {{0, false}, {300, true}}, kGeneration + 1, U"",
       &CutMarkTally::connecting_not_resumed},
      {"no_mark not covered", ProxyCutMark{"no_mark"}, {{0, false}, {300, true}}, kGeneration, U"",
       &CutMarkTally::connecting_no_evidence},
      {"no verdict", std::nullopt, {{0, false}, {300, true}}, kGeneration, U"",
       &CutMarkTally::connecting_no_evidence},
  }};
  for (const ConnectingCase& c : cases) {
    coordinator.reset();
    // The cases use the same stretch of time, so frames of an earlier case would otherwise count
    // as speech in this one.
    timeline.clear();
    // Speech from 9936 to 10000, ending exactly at the cut, where the frames of the case take
    // over.
    frames(kCutMs - 64, {{64, true}}, c.frame_generation);
    frames(kCutMs, c.after_cut, c.frame_generation);
    const InjectCommit next = cut_then_next(final_token(1, c.verdict, U","));
    EXPECT_EQ(next.seam_leading_mark, c.leading_mark) << c.name;
    const CutMarkTally& tally = *coordinator.tally();
    EXPECT_EQ(tally.connecting_offered, 1) << c.name;
    EXPECT_EQ(tally.*c.counter, 1) << c.name;
    // The three outcomes exclude each other: with the expected one at 1, the sum forces the other
    // two to zero.
    EXPECT_EQ(tally.connecting_staged + tally.connecting_no_evidence + tally.connecting_not_resumed, 1) << c.name;
  }
}

// Speech resumes and a comma is on offer, yet a cut whose end already has its mark offers nothing.
// The period is inserted, then found in place. In the last case the voiced period at index 6 beats
// the matched comma, so no mark is reported as placed, but the cut still counts as settled.
TEST_F(CoordinatorTest, SettledCutOffersNoConnectingMark) {
  struct Case {
    ProxyCutMark verdict;
    InjectCommit turn_end;
    const char32_t* placed_mark;
  };
  const std::array<Case, 3> cases = {{
      {ProxyCutMark{"match", U"."}, commit(U"chills", true), U"."},
      {ProxyCutMark{"match", U"."}, commit(U"chills.", true), U"."},
      {ProxyCutMark{"match", U","}, commit(U"chills.", true, {6}), U""},
  }};
  for (const Case& c : cases) {
    coordinator.reset();
    frames(kCutMs, {{300, true}});
    const InjectCommit next = cut_then_next(final_token(1, c.verdict, U","), c.turn_end);
    EXPECT_EQ(next.previous_cut_placed_mark, c.placed_mark);
    EXPECT_EQ(next.seam_leading_mark, U"");
    EXPECT_EQ(coordinator.tally()->connecting_offered, 0);
  }
}

// No mark can follow an open bracket, so the cut stays open and the connecting mark is offered. It
// is then withheld despite 300 ms of speech, because a match verdict is not the evidence it needs.
TEST_F(CoordinatorTest, UnplaceableMatchOffersWithoutEvidence) {
  frames(kCutMs, {{300, true}});
  const InjectCommit next = cut_then_next(final_token(1, ProxyCutMark{"match", U"."}, U","), commit(U"see (", true));
  EXPECT_EQ(next.seam_leading_mark, U"");
  EXPECT_EQ(next.previous_cut_placed_mark, U"");
  EXPECT_EQ(coordinator.tally()->cut_unplaceable, 1);
  EXPECT_EQ(coordinator.tally()->connecting_no_evidence, 1);
}

// The second half leaves a judged cut waiting for its next commit and then resets; the first
// commit afterwards must not inherit the comma.
TEST_F(CoordinatorTest, CutIsSettledOnExactlyOneCommitAndNotCarriedIntoTheNextPress) {
  frames(kCutMs, {{300, true}});
  cut_then_next(final_token(1, covered_no_mark(), U","));
  InjectCommit third = commit(U"x", false);
  coordinator.before_commit(third);
  EXPECT_EQ(third.seam_leading_mark, U"");
  EXPECT_EQ(coordinator.tally()->connecting_offered, 1);

  coordinator.observe_token(final_token(2, covered_no_mark(), U","));
  InjectCommit turn_end = commit(U"chills", true);
  coordinator.before_commit(turn_end);
  // reset puts a new tally in place instead of zeroing the old one, so whoever holds the old
  // pointer keeps its counts: 2 here, against 0 in the new one.
  const std::shared_ptr<CutMarkTally> old_tally = coordinator.tally();
  coordinator.reset();
  InjectCommit first_of_next_press = commit(U"x", false);
  coordinator.before_commit(first_of_next_press);
  EXPECT_EQ(first_of_next_press.seam_leading_mark, U"");
  EXPECT_NE(coordinator.tally(), old_tally);
  EXPECT_EQ(coordinator.stats()["cut_turns"], 0);
  EXPECT_EQ(old_tally->cut_turns, 2);
}

// The seventeenth turn pushes out the first. A turn without a number still gets its period placed,
// but nothing is remembered for it, so a later reconcile returns the text as it came.
TEST_F(CoordinatorTest, RemembersTheSixteenLatestTurnsAndNoAbsentOne) {
  for (std::int64_t turn = 1; turn <= 17; ++turn) {
    coordinator.observe_token(final_token(turn, ProxyCutMark{"match", U"."}));
    InjectCommit turn_end = commit(U"chills", true);
    coordinator.before_commit(turn_end);
  }
  EXPECT_FALSE(coordinator.turn_trailing_mark(1));
  EXPECT_EQ(coordinator.turn_trailing_mark(2), U".");
  EXPECT_EQ(coordinator.turn_trailing_mark(17), U".");

  coordinator.observe_token(final_token(std::nullopt, ProxyCutMark{"match", U"."}));
  InjectCommit unnumbered = commit(U"chills", true);
  coordinator.before_commit(unnumbered);
  EXPECT_EQ(unnumbered.final_text, U"chills.");
  EXPECT_FALSE(coordinator.turn_trailing_mark(std::nullopt));
  EXPECT_EQ(coordinator.reconcile_trailing_mark(std::nullopt, U"chills", {}),
            (std::pair<std::u32string, std::set<std::int64_t>>{U"chills", {}}));
}

// The period of turn 5 stays available after a reconcile, so the five cases can reuse it without a
// reset.
TEST_F(CoordinatorTest, ReconcilePlacesTheTurnsMarkAndMovesPositionsBehindIt) {
  coordinator.observe_token(final_token(5, ProxyCutMark{"match", U"."}));
  InjectCommit turn_end = commit(U"daily", true);
  coordinator.before_commit(turn_end);
  using Result = std::pair<std::u32string, std::set<std::int64_t>>;
  struct Case {
    const char32_t* text;
    std::set<std::int64_t> positions;
    Result expected;
    // Null when the mark was already tagged as spoken: nothing changes, so nothing is counted.
    std::int64_t CutMarkTally::*counter;
  };
  // In "take it daily," the comma sits at index 13 and the period takes its place. In "daily\n"
  // the period goes in at 5 and pushes the line break from 5 to 6. A period that is in place but
  // untagged keeps the text and gains its tag.
  const std::array<Case, 5> cases = {{
      {U"", {}, {U"", {}}, &CutMarkTally::reconcile_unplaceable},
      {U"daily.", {}, {U"daily.", {5}}, &CutMarkTally::reconcile_kept},
      {U"daily.", {5}, {U"daily.", {5}}, nullptr},
      {U"take it daily,", {}, {U"take it daily.", {13}}, &CutMarkTally::reconcile_replaced},
      // A voiced line break keeps its character behind the mark.
      {U"daily\n", {5}, {U"daily.\n", {5, 6}}, &CutMarkTally::reconcile_inserted},
  }};
  for (const Case& c : cases) {
    const CutMarkTally before = *coordinator.tally();
    EXPECT_EQ(coordinator.reconcile_trailing_mark(5, c.text, c.positions), c.expected);
    // Compares the whole tally, so a second counter moving along with the expected one also fails.
    CutMarkTally expected = before;
    if (c.counter != nullptr) ++(expected.*c.counter);
    EXPECT_EQ(*coordinator.tally(), expected);
  }
}

// Where a joiner goes depends on what follows the word. Behind a line break it is put at the very
// end, so positions in front of it stay; before a trailing space it goes in between, and the space
// moves.
TEST_F(CoordinatorTest, JoinerRespacingMovesPositionsAfterIt) {
  coordinator.observe_token(final_token(2, ProxyCutMark{"match", U"-"}));
  InjectCommit turn_end = commit(U"follow", true);
  coordinator.before_commit(turn_end);
  EXPECT_EQ(turn_end.final_text, U"follow -");
  // "follow," then a voiced line break: the comma goes, the joiner comes
  // one space after the word, the line break keeps its character.
  EXPECT_EQ(coordinator.reconcile_trailing_mark(2, U"follow,\n", {7}),
            (std::pair<std::u32string, std::set<std::int64_t>>{U"follow,\n-", {7, 8}}));
  // The comma at 6 gives way to a space and the joiner at 7, so the voiced space moves from 7 to
  // 8.
  EXPECT_EQ(coordinator.reconcile_trailing_mark(2, U"follow, ", {7}),
            (std::pair<std::u32string, std::set<std::int64_t>>{U"follow - ", {7, 8}}));
}

// The check runs before any work: a refused call throws and leaves the commit as it was. The
// lambda captures the flag by reference, so flipping it changes the answer between calls.
TEST_F(CoordinatorTest, CallsOffTheLoopAreRefused) {
  bool on_loop = false;
  coordinator.set_loop_check([&] { return on_loop; });
  EXPECT_THROW(coordinator.observe_token(final_token(1, ProxyCutMark{"match", U"."})), std::logic_error);
  on_loop = true;
  coordinator.observe_token(final_token(1, ProxyCutMark{"match", U"."}));
  on_loop = false;
  InjectCommit turn_end = commit(U"chills", true);
  EXPECT_THROW(coordinator.before_commit(turn_end), std::logic_error);
  EXPECT_EQ(turn_end.final_text, U"chills");
}

// The cut lies 100 ms below the largest 64-bit value, so adding the 700 ms window would overflow.
// The window must then give no speech, counted as not resumed, rather than wrap around to earlier
// times.
TEST_F(CoordinatorTest, WindowAtTheClockLimitYieldsNoRuns) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  timeline.record({kMax - 500, kGeneration}, 200, true);
  const InjectCommit next = cut_then_next(final_token(1, covered_no_mark(), U",", kMax - 100));
  EXPECT_EQ(next.seam_leading_mark, U"");
  EXPECT_EQ(coordinator.tally()->connecting_not_resumed, 1);
}

}  // namespace
}  // namespace corvane

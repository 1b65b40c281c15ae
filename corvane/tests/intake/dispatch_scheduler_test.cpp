/*
 * Runs the DispatchScheduler on a hand-driven clock and checks at which millisecond, and with
 * which boundary kind, it commits a buffered text. A typical case sets the pause state, fills the
 * buffer with backdated stamps, starts a timer and advances time, while the rig collects the
 * commits for comparison. The groups cover pause dispatch, draining, soft punctuation, command
 * continuation, word-count settle and the maximum-age loop. Detector answers are stubbed per case,
 * so the text itself often matters less than the predicate set beside it. Commit times count from
 * the rig's start.
 */
#include "corvane/intake/dispatch_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/log.h"
#include "base/unicode.h"
#include "base/task_group.h"
#include "corvane/intake/record_pending_view.h"
#include "corvane/tests/fakes/dispatch_fakes.h"
#include "corvane/tests/support/debug_lines.h"

namespace corvane {
namespace {

using test::FakePending;
using test::ManualDispatchClock;
using test::ScriptedBoundaries;
using Rig = test::SchedulerRig;
using Commit = test::SchedulerRig::Commit;

using test::DebugLines;

// The one commit a timeline expects, at its time and with its kind, or none.
void expect_commit(const Rig& rig, std::optional<std::int64_t> at, std::optional<BoundaryKind> kind) {
  // No time means no commit may exist, and the kind is then ignored, so rows can pass one
  // regardless.
  if (!at) {
    EXPECT_TRUE(rig.commits.empty());
    return;
  }
  ASSERT_EQ(rig.commits.size(), 1u);
  EXPECT_EQ(rig.commits[0].at, *at);
  EXPECT_EQ(rig.commits[0].kind, kind);
}

// ---------------------------------------------------------------------------
// Pause dispatch

struct PauseCase {
  const char* name;
  PauseState state;
  BoundaryKind kind;
  std::u32string text;
  // Given by hand, not counted from the text: one row pairs "the patient." with 3 words to reach
  // the fragment rule.
  std::int64_t words;
  std::int64_t opened_ago;
  std::int64_t last_append_ago;
  std::function<void(Rig&)> script;  // before the timeline runs
  std::function<void(Rig&)> at_20ms;  // mid-debounce
  std::optional<std::int64_t> commit_at;
};

TEST(PauseDispatch, TimelinesFromTheReport) {
  const auto none = [](Rig&) {};
  const auto always = [](std::u32string_view) { return true; };
  // The debounce is 50 ms, and later waits run on from there. A token 150 ms old is 200 ms old
  // when the debounce ends and waits 300 more to reach 500, giving 350. An active hold adds 1800
  // to give 1850, and the fragment grace adds 350 to give 400. A buffer opened at 0 waits until it
  // is 700 ms old, unless a complete command lifts both the quiet and the age wait.
  const PauseCase cases[] = {
      {"speech resumes in the debounce", PauseState::SOFT_PAUSE, BoundaryKind::SOFT_PAUSE, U"the patient is stable.", 4,
       2000, 2000, none, [](Rig& r) { r.session.pause_state = PauseState::SPEAKING; }, std::nullopt},
      {"two words without a mark", PauseState::SOFT_PAUSE, BoundaryKind::SOFT_PAUSE, U"the patient", 2, 2000, 2000,
       none, none, std::nullopt},
      {"two words and a period", PauseState::SOFT_PAUSE, BoundaryKind::SOFT_PAUSE, U"the patient.", 2, 2000, 2000,
       none, none, 50},
      {"five words without a mark", PauseState::SOFT_PAUSE, BoundaryKind::SOFT_PAUSE, U"the patient denies chest pain",
       5, 2000, 2000, none, none, 50},
      {"hard pause skips the mark gate", PauseState::HARD_PAUSE, BoundaryKind::HARD_PAUSE, U"the patient", 2, 2000,
       2000, none, none, 50},
      {"token 200 ms before the debounce ends waits 300 ms more", PauseState::SOFT_PAUSE, BoundaryKind::SOFT_PAUSE,
       U"the patient is stable.", 4, 2000, 150, none, none, 350},
      {"a sub-word continuation still needs only the token quiet", PauseState::HARD_PAUSE, BoundaryKind::HARD_PAUSE,
       U"the patient is sta", 4, 2000, 0, [](Rig& r) { r.pending.continuation = true; }, none, 500},
      {"a longer continuation hold raises the quiet", PauseState::HARD_PAUSE, BoundaryKind::HARD_PAUSE,
       U"the patient is sta", 4, 2000, 0,
       [](Rig& r) {
         r.pending.continuation = true;
         // Above the 500 ms token quiet, so the longer of the two decides and the commit moves to
         // 800.
         r.bd.config.in_word_continuation_hold_ms = 800;
       },
       none, 800},
      {"a young buffer waits for its minimum age", PauseState::HARD_PAUSE, BoundaryKind::HARD_PAUSE,
       U"the patient is stable.", 4, 0, 0, none, none, 700},
      {"a complete command skips stability and age", PauseState::SOFT_PAUSE, BoundaryKind::SOFT_PAUSE,
       U"delete that", 2, 0, 0, [=](Rig& r) { r.bd.complete_command = always; }, none, 50},
      {"an active hold delays up to its longest ceiling", PauseState::HARD_PAUSE, BoundaryKind::HARD_PAUSE,
       U"the patient goes to", 4, 2000, 2000, [=](Rig& r) { r.bd.any_hold = always; }, none, 1850},
      {"hard pause gives a fragment 350 ms of grace", PauseState::HARD_PAUSE, BoundaryKind::HARD_PAUSE,
       U"the patient is sta", 4, 2000, 2000, [=](Rig& r) { r.bd.fragment = always; }, none, 400},
      {"soft pause drops a three-word fragment", PauseState::SOFT_PAUSE, BoundaryKind::SOFT_PAUSE,
       U"the patient.", 3, 2000, 2000, [=](Rig& r) { r.bd.fragment = always; }, none, std::nullopt},
      {"soft pause commits a four-word fragment", PauseState::SOFT_PAUSE, BoundaryKind::SOFT_PAUSE,
       U"the patient is stable", 4, 2000, 2000, [=](Rig& r) { r.bd.fragment = always; }, none, 50},
      {"soft pause leaves an open bracket", PauseState::SOFT_PAUSE, BoundaryKind::SOFT_PAUSE,
       U"the patient (stable today.", 4, 2000, 2000, [=](Rig& r) { r.bd.unclosed_brackets = always; }, none,
       std::nullopt},
      {"hard pause commits an open bracket", PauseState::HARD_PAUSE, BoundaryKind::HARD_PAUSE,
       U"the patient (stable today.", 4, 2000, 2000, [=](Rig& r) { r.bd.unclosed_brackets = always; }, none, 50},
  };
  for (const PauseCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.session.pause_state = c.state;
    rig.fill(c.text, c.words, c.opened_ago, c.last_append_ago);
    c.script(rig);
    rig.scheduler->schedule_pause_dispatch(c.state, c.kind);
    EXPECT_TRUE(rig.scheduler->has_pending_pause_dispatch());
    // Lands inside the 50 ms debounce, so a change of state made here must be seen before the
    // commit.
    rig.clock.advance(20);
    c.at_20ms(rig);
    rig.clock.advance(5000);
    expect_commit(rig, c.commit_at, c.kind);
    EXPECT_FALSE(rig.scheduler->has_pending_pause_dispatch());
  }
}

TEST(PauseDispatch, UnformattedBufferIsFormattedForTheMarkGate) {
  Rig rig;
  rig.session.pause_state = PauseState::SOFT_PAUSE;
  rig.fill(U"the patient period", 3, 2000, 2000);
  // With no formatted text at hand the scheduler has to ask the formatter. The raw words carry no
  // mark; the period comes from the formatted result.
  rig.pending.regex.reset();
  rig.pending.formatter = [](std::u32string_view) { return std::u32string(U"The patient."); };
  rig.scheduler->schedule_pause_dispatch(PauseState::SOFT_PAUSE, BoundaryKind::SOFT_PAUSE);
  rig.clock.advance(1000);
  EXPECT_EQ(rig.pending.format_sources, std::vector<std::string>{"soft_pause"});
  ASSERT_EQ(rig.commits.size(), 1u);
}

TEST(PauseDispatch, BlankBufferStartsNoTask) {
  Rig rig;
  rig.session.pause_state = PauseState::HARD_PAUSE;
  rig.fill(U"   ", 0, 2000, 2000);
  rig.scheduler->schedule_pause_dispatch(PauseState::HARD_PAUSE, BoundaryKind::HARD_PAUSE);
  EXPECT_FALSE(rig.scheduler->has_pending_pause_dispatch());
  // Checks the group too: no task was started, as opposed to one that started and ended at once.
  EXPECT_EQ(rig.tasks.size(), 0u);
}

TEST(PauseDispatch, StandsDownWhenThePauseEndsDuringTheStabilityWait) {
  Rig rig;
  rig.session.pause_state = PauseState::SOFT_PAUSE;
  // A token aged 0 keeps the task waiting until 500, so the change at 300 falls after the debounce
  // and during the quiet wait. A pause state read just once, at the end of the debounce, would
  // miss it.
  rig.fill(U"the patient is stable.", 4, 2000, 0);
  rig.scheduler->schedule_pause_dispatch(PauseState::SOFT_PAUSE, BoundaryKind::SOFT_PAUSE);
  rig.clock.advance(300);
  rig.session.pause_state = PauseState::SPEAKING;
  rig.clock.advance(3000);
  EXPECT_TRUE(rig.commits.empty());
}

TEST(PauseDispatch, AnOldTaskLeavesTheNewerOneInItsSlot) {
  Rig rig;
  rig.session.pause_state = PauseState::SOFT_PAUSE;
  rig.fill(U"the patient is stable.", 4, 2000, 2000);
  rig.scheduler->schedule_pause_dispatch(PauseState::SOFT_PAUSE, BoundaryKind::SOFT_PAUSE);
  rig.clock.settle();
  const base::TaskHandle first = rig.tasks.tasks().front();
  // A newer task takes the slot without the old one being cancelled through
  // it; the old one's cancellation must not empty the slot.
  rig.scheduler->schedule_pause_dispatch(PauseState::SOFT_PAUSE, BoundaryKind::SOFT_PAUSE);
  // Cancels through the saved handle, since the slot already belongs to the second task.
  first.cancel();
  rig.clock.advance(10);
  EXPECT_TRUE(rig.scheduler->has_pending_pause_dispatch());
  // Now at 110 ms, beyond the second task's 50 ms debounce; exactly one commit shows that the
  // first did not fire as well.
  rig.clock.advance(100);
  EXPECT_EQ(rig.commits.size(), 1u);
}

// ---------------------------------------------------------------------------
// Drain

TEST(DrainPendingDispatch, FlushesOnlyARecordedBoundaryBehindAPendingTimer) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> arm;
    bool recorded;
    std::vector<std::optional<BoundaryKind>> kinds;  // drain, then the caller's commit
  };
  const auto pause = [](Rig& r) {
    r.session.pause_state = PauseState::HARD_PAUSE;
    r.scheduler->schedule_pause_dispatch(PauseState::HARD_PAUSE, BoundaryKind::HARD_PAUSE);
  };
  const auto soft = [](Rig& r) { r.scheduler->schedule_soft_punct_dispatch(r.pending.raw); };
  const auto hold = [](Rig& r) { r.scheduler->schedule_command_continuation_dispatch(BoundaryKind::SENTENCE_END); };
  const auto settle = [](Rig& r) { r.scheduler->schedule_word_count_dispatch(300); };
  // One entry per row although two commits are attempted: after a flush the MANUAL commit adds
  // nothing, and without a flush it is the one that lands. A flush needs both a recorded boundary
  // and a pending pause, soft-punctuation or continuation timer. The word-count settle does not
  // count, although it too is gone afterwards.
  const Case cases[] = {
      {"nothing pending", [](Rig&) {}, true, {BoundaryKind::MANUAL}},
      {"pause pending, no recorded boundary", pause, false, {BoundaryKind::MANUAL}},
      {"pause pending, recorded sentence end", pause, true, {BoundaryKind::SENTENCE_END}},
      {"soft punctuation pending", soft, true, {BoundaryKind::SENTENCE_END}},
      {"continuation pending", hold, true, {BoundaryKind::SENTENCE_END}},
      {"only a word-count settle", settle, true, {BoundaryKind::MANUAL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.fill(U"the patient is stable.", 4, 100, 100);
    if (c.recorded) rig.pending.record_boundary(BoundaryKind::SENTENCE_END);
    c.arm(rig);
    rig.clock.settle();
    // Must come before the caller's own commit, or the recorded sentence end would lose to MANUAL.
    rig.scheduler->drain_pending_dispatch();
    rig.commit(BoundaryKind::MANUAL, false);
    std::vector<std::optional<BoundaryKind>> kinds;
    for (const Commit& commit : rig.commits) kinds.push_back(commit.kind);
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_FALSE(rig.scheduler->has_pending_pause_dispatch());
    EXPECT_FALSE(rig.scheduler->has_pending_soft_punct_dispatch());
    EXPECT_FALSE(rig.scheduler->has_pending_cmd_continuation());
    EXPECT_FALSE(rig.scheduler->has_pending_word_count_dispatch());
    rig.clock.advance(5000);
    EXPECT_EQ(rig.commits.size(), c.kinds.size()) << "a cancelled timer fired";
  }
}

TEST(DispatchSchedulerSetup, SpeakingMaxAgeDropsAFractionAndMissingPartsAreRefused) {
  Rig rig;
  // Truncated, not rounded: 2500.7 becomes 2500, where rounding would give 2501.
  rig.scheduler->set_max_pending_age_while_speaking_ms(2500.7);
  EXPECT_EQ(rig.scheduler->max_pending_age_while_speaking_ms(), 2500);
  DispatchScheduler::Setup incomplete;
  incomplete.session = &rig.session;
  EXPECT_THROW(DispatchScheduler{incomplete}, std::invalid_argument);
}

// ---------------------------------------------------------------------------
// Soft punctuation

struct SoftCase {
  const char* name;
  PauseState state;
  std::int64_t words;
  std::function<void(Rig&)> script;  // before scheduling
  // Must be in ascending order: the loop advances by the difference to the event before.
  std::vector<std::pair<std::int64_t, std::function<void(Rig&)>>> events;  // at ms after scheduling
  std::optional<std::int64_t> commit_at;
};

TEST(SoftPunctDispatch, TimelinesFromScheduling) {
  const auto none = [](Rig&) {};
  const auto always = [](std::u32string_view) { return true; };
  const auto new_word = [](Rig& r) { r.pending.append(U" and", 1); };
  // While speaking, a 250 ms hold is followed by a 200 ms confirmation window, giving 450; in a
  // pause the commit comes right after the hold, at 250. A word at 100 is old enough by 450 to
  // change nothing, but one at 400 needs 150 ms of quiet and moves the commit to 550. A word still
  // arriving in pieces adds 150 to 450, giving 600. Speaking takes six words, a pause three.
  const SoftCase cases[] = {
      {"speaking: hold and confirmation window", PauseState::SPEAKING, 6, none, {}, 450},
      {"speaking: too few words to fire", PauseState::SPEAKING, 5, none, {}, std::nullopt},
      {"speaking: a hold stands it down", PauseState::SPEAKING, 6, [=](Rig& r) { r.bd.any_hold = always; }, {},
       std::nullopt},
      {"speaking: a word inside the first wait joins the commit", PauseState::SPEAKING, 6, none, {{100, new_word}},
       450},
      {"speaking: a fresh token adds the rest of its quiet", PauseState::SPEAKING, 6, none, {{400, new_word}}, 550},
      {"speaking: a word still arriving waits up to 150 ms", PauseState::SPEAKING, 6,
       [](Rig& r) { r.pending.continuation = true; }, {}, 600},
      {"speaking: an open bracket in a young buffer", PauseState::SPEAKING, 6,
       [=](Rig& r) { r.bd.unclosed_brackets = always; }, {}, std::nullopt},
      {"speaking: an open bracket past twice the max age", PauseState::SPEAKING, 6,
       [=](Rig& r) {
         r.bd.unclosed_brackets = always;
         // The buffer opened 1000 ms before scheduling, so this makes it 4400 ms old, twice the
         // 2200 speaking ceiling. From there an open bracket no longer blocks the commit.
         r.pending.opened -= 3400;
       },
       {}, 450},
      {"paused: commits after the hold", PauseState::SOFT_PAUSE, 3, none, {}, 250},
      {"paused: too few words", PauseState::SOFT_PAUSE, 2, none, {}, std::nullopt},
      {"paused: text changed since scheduling", PauseState::SOFT_PAUSE, 3, none, {{100, new_word}}, std::nullopt},
      {"paused: the continuation quiet is off at 0", PauseState::HARD_PAUSE, 3,
       [](Rig& r) {
         // With the word still arriving, a nonzero hold could delay the commit; at 0 it goes out
         // at the plain 250.
         r.bd.config.soft_punct_continuation_hold_ms = 0;
         r.pending.continuation = true;
       },
       {}, 250},
  };
  for (const SoftCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.session.pause_state = c.state;
    // The same text serves all rows; the word count comes from the row, so 6 or 2 need not match
    // the phrase.
    rig.fill(U"the patient has pain,", c.words, 1000, 1000);
    c.script(rig);
    // Hands over the text as it stands now. A paused dispatch gives up if the buffer differs from
    // it later, whereas a speaking one takes the new words along.
    rig.scheduler->schedule_soft_punct_dispatch(rig.pending.raw);
    std::int64_t at = 0;
    for (const auto& [when, event] : c.events) {
      rig.clock.advance(when - at);
      at = when;
      event(rig);
    }
    rig.clock.advance(3000);
    expect_commit(rig, c.commit_at, BoundaryKind::COMMA);
    EXPECT_FALSE(rig.scheduler->has_pending_soft_punct_dispatch());
    EXPECT_FALSE(rig.scheduler->soft_punct_awaiting_confirmation());
  }
}

TEST(SoftPunctDispatch, ConfirmationWindowIsVisibleOnlyWhileSpeakingAfterTheHold) {
  Rig rig;
  rig.fill(U"the patient has pain today,", 6, 1000, 1000);
  rig.scheduler->schedule_soft_punct_dispatch(rig.pending.raw);
  rig.clock.advance(100);
  EXPECT_FALSE(rig.scheduler->soft_punct_awaiting_confirmation());
  // 300 ms in total, between the hold's end at 250 and the window's end at 450.
  rig.clock.advance(200);
  EXPECT_TRUE(rig.scheduler->soft_punct_awaiting_confirmation());
  // Cancelling inside the window has to clear the flag at once and keep the commit due at 450 from
  // happening.
  rig.scheduler->cancel_soft_punct_dispatch();
  EXPECT_FALSE(rig.scheduler->soft_punct_awaiting_confirmation());
  rig.clock.advance(1000);
  EXPECT_TRUE(rig.commits.empty());
}

TEST(SoftPunctDispatch, LogLinesCarryTheWindowAndThePauseState) {
  struct Case {
    PauseState state;
    std::int64_t words;
    std::string line;
  };
  const Case cases[] = {
      {PauseState::SPEAKING, 6, "Soft-punct token-reactive: no token within 200ms \u2014 dispatching"},
      {PauseState::SOFT_PAUSE, 3, "Soft-punct fast-commit: trailing comma/semicolon, 3 words, vad=soft_pause"},
  };
  const DebugLines debug;
  for (const Case& c : cases) {
    base::log::Capture capture;
    Rig rig;
    rig.session.pause_state = c.state;
    rig.fill(U"the patient has pain;", c.words, 1000, 1000);
    rig.scheduler->schedule_soft_punct_dispatch(rig.pending.raw);
    rig.clock.advance(1000);
    const auto lines = capture.messages("corvane.dispatch_scheduler");
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
  }
}

// ---------------------------------------------------------------------------
// Command-continuation hold

TEST(CommandContinuationHold, FiresAfter150MsUnlessTheBufferMoved) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> at_100ms;
    std::optional<std::int64_t> commit_at;
    // Null means the case expects no line at all.
    const char* log_line;
  };
  const DebugLines debug;
  // The glued piece turns "colon" into "colonoscopy" and adds 0 words, so a check on the word
  // count alone would miss it. That is what the 150 ms hold covers: a command word may turn out to
  // be the start of a longer one.
  const Case cases[] = {
      {"quiet", [](Rig&) {}, 150, "Command-continuation hold expired \u2014 dispatching sentence_end"},
      {"a glued piece arrived", [](Rig& r) { r.pending.append(U"oscopy", 0, true); }, std::nullopt,
       "Command-continuation hold: new token arrived, boundary invalidated"},
      {"committed by another path", [](Rig& r) { r.pending.reset(); }, std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::log::Capture capture;
    Rig rig;
    rig.fill(U"colon", 1, 0, 0);
    rig.scheduler->schedule_command_continuation_dispatch(BoundaryKind::SENTENCE_END);
    EXPECT_TRUE(rig.scheduler->has_pending_cmd_continuation());
    rig.clock.advance(100);
    c.at_100ms(rig);
    rig.clock.advance(1000);
    expect_commit(rig, c.commit_at, BoundaryKind::SENTENCE_END);
    const auto lines = capture.messages("corvane.dispatch_scheduler");
    if (c.log_line) {
      EXPECT_EQ(lines, std::vector<std::string>{c.log_line});
    } else {
      EXPECT_TRUE(lines.empty());
    }
    EXPECT_FALSE(rig.scheduler->has_pending_cmd_continuation());
  }
}

TEST(CommandContinuationHold, CancelReportsOnlyAHoldThatHadNotFired) {
  Rig rig;
  rig.fill(U"colon", 1, 0, 0);
  EXPECT_FALSE(rig.scheduler->cancel_command_continuation_dispatch());
  rig.scheduler->schedule_command_continuation_dispatch(BoundaryKind::SENTENCE_END);
  EXPECT_TRUE(rig.scheduler->cancel_command_continuation_dispatch());
  EXPECT_FALSE(rig.scheduler->cancel_command_continuation_dispatch());
  rig.scheduler->schedule_command_continuation_dispatch(BoundaryKind::SENTENCE_END);
  rig.clock.advance(50);
  // Replaces the hold started 50 ms earlier and starts a full 150 ms afresh, hence one commit at
  // 200 with the newer kind.
  rig.scheduler->schedule_command_continuation_dispatch(BoundaryKind::HARD_PAUSE);
  rig.clock.advance(1000);
  ASSERT_EQ(rig.commits.size(), 1u);
  EXPECT_EQ(rig.commits[0].kind, BoundaryKind::HARD_PAUSE);
  EXPECT_EQ(rig.commits[0].at, 200);
  EXPECT_FALSE(rig.scheduler->cancel_command_continuation_dispatch());
}

// ---------------------------------------------------------------------------
// Word-count settle

TEST(WordCountSettle, CommitsAQuietBufferThatPassesTheGate) {
  struct Case {
    const char* name;
    std::int64_t settle_ms;
    std::function<void(Rig&)> script;   // before scheduling
    std::function<void(Rig&)> at_100ms;
    std::optional<std::int64_t> commit_at;
    // WORD_COUNT is the fallback kind; a boundary recorded earlier wins over it.
    BoundaryKind kind;
  };
  const auto none = [](Rig&) {};
  // The window is counted from scheduling, not from the last token: that token is 100 ms old at
  // the start, and the commit still comes at 300. A newer token, a pause or a closed gate at 100
  // ms each drops the commit, so passing the checks at scheduling is not enough.
  const Case cases[] = {
      {"quiet for the window", 300, none, none, 300, BoundaryKind::WORD_COUNT},
      {"a newer token", 300, none, [](Rig& r) { r.pending.append(U" and", 1); }, std::nullopt,
       BoundaryKind::WORD_COUNT},
      {"a pause began", 300, none, [](Rig& r) { r.session.pause_state = PauseState::TRAILING; }, std::nullopt,
       BoundaryKind::WORD_COUNT},
      {"mid-word", 300, [](Rig& r) { r.pending.continuation = true; }, none, std::nullopt, BoundaryKind::WORD_COUNT},
      {"the gate closed", 300, none,
       [](Rig& r) { r.bd.word_count_gate = [](std::int64_t, std::u32string_view) { return false; }; }, std::nullopt,
       BoundaryKind::WORD_COUNT},
      {"a recorded sentence end keeps its kind", 300,
       [](Rig& r) { r.pending.record_boundary(BoundaryKind::SENTENCE_END); }, none, 300, BoundaryKind::SENTENCE_END},
      {"settle off", 0, none, none, std::nullopt, BoundaryKind::WORD_COUNT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.bd.word_count_gate = [](std::int64_t, std::u32string_view) { return true; };
    rig.fill(U"the patient denies chest pain", 5, 100, 100);
    c.script(rig);
    rig.scheduler->schedule_word_count_dispatch(c.settle_ms);
    rig.clock.advance(100);
    c.at_100ms(rig);
    rig.clock.advance(1000);
    expect_commit(rig, c.commit_at, c.kind);
    EXPECT_FALSE(rig.scheduler->has_pending_word_count_dispatch());
  }
}

TEST(WordCountSettle, ReschedulingKeepsOnlyTheNewerSettle) {
  Rig rig;
  rig.bd.word_count_gate = [](std::int64_t, std::u32string_view) { return true; };
  rig.fill(U"the patient denies chest pain", 5, 0, 0);
  rig.scheduler->schedule_word_count_dispatch(300);
  rig.clock.advance(100);
  // Moves the expiry from 300 to 100 + 300 = 400.
  rig.scheduler->schedule_word_count_dispatch(300);
  EXPECT_TRUE(rig.scheduler->has_pending_word_count_dispatch());
  rig.clock.advance(1000);
  ASSERT_EQ(rig.commits.size(), 1u);
  EXPECT_EQ(rig.commits[0].at, 400);
  // A blank buffer or a zero window cancels what is pending and starts none.
  rig.fill(U"more words here now please", 5, 0, 0);
  rig.scheduler->schedule_word_count_dispatch(300);
  // Zero does not merely skip: it also cancels the settle begun on the line above.
  rig.scheduler->schedule_word_count_dispatch(0);
  EXPECT_FALSE(rig.scheduler->has_pending_word_count_dispatch());
  rig.clock.advance(1000);
  EXPECT_EQ(rig.commits.size(), 1u);
}

// ---------------------------------------------------------------------------
// Maximum-age loop

struct Profile {
  const char* name;
  std::int64_t speaking_max_age_ms;
  // Takes the place of the speaking ceiling once the state is a pause: the standard rows then cut
  // at 1800 instead of 2200.
  std::int64_t session_max_age_ms;
  std::int64_t in_word_continuation_hold_ms;
  // Added to the ceiling for a fragment: 2200 + 900 = 3100 for the standard profile, 2900 + 300 =
  // 3200 for coarse streaming.
  std::int64_t fragment_grace_ms;
};
constexpr Profile kStandard{"standard", 2200, 1800, 450, 900};
constexpr Profile kCoarseStreaming{"coarse streaming", 2900, 2800, 150, 300};
constexpr Profile kCoarseFinalOnly{"coarse final-only", 10000, 10000, 150, 300};

enum class Text { ENDED, FRAGMENT };
enum class Tokens { QUIET, EVERY_100_MS };
// DETECTOR turns on any_hold and BRACKET turns on unclosed_brackets; both stretch the wait to
// twice the ceiling.
enum class Hold { NONE, DETECTOR, BRACKET };

struct AgeCase {
  Profile profile;
  PauseState state;
  Text text;
  Tokens tokens;
  Hold hold;
  std::int64_t cut_at;  // after the buffer opened
};

TEST(MaxAgeTimerLoop, CeilingsPerProfile) {
  constexpr auto S = PauseState::SPEAKING;
  constexpr auto P = PauseState::SOFT_PAUSE;
  // Quiet, ended text is cut at the ceiling itself. Tokens that keep coming buy 500 ms more, so
  // 2200 becomes 2700 and 2900 becomes 3400. A fragment that keeps growing, a detector hold and an
  // open bracket all run to twice the ceiling: 4400 from 2200, 3600 from 1800, 5800 from 2900.
  const AgeCase cases[] = {
      {kStandard, S, Text::ENDED, Tokens::QUIET, Hold::NONE, 2200},
      {kStandard, S, Text::ENDED, Tokens::EVERY_100_MS, Hold::NONE, 2700},
      {kStandard, S, Text::FRAGMENT, Tokens::QUIET, Hold::NONE, 3100},
      {kStandard, S, Text::FRAGMENT, Tokens::EVERY_100_MS, Hold::NONE, 4400},
      {kStandard, S, Text::ENDED, Tokens::QUIET, Hold::DETECTOR, 4400},
      {kStandard, S, Text::ENDED, Tokens::QUIET, Hold::BRACKET, 4400},
      {kStandard, P, Text::ENDED, Tokens::QUIET, Hold::NONE, 1800},
      {kStandard, P, Text::FRAGMENT, Tokens::QUIET, Hold::NONE, 2700},
      {kStandard, P, Text::ENDED, Tokens::QUIET, Hold::DETECTOR, 3600},
      {kStandard, P, Text::ENDED, Tokens::QUIET, Hold::BRACKET, 3600},
      {kCoarseStreaming, S, Text::ENDED, Tokens::QUIET, Hold::NONE, 2900},
      {kCoarseStreaming, S, Text::ENDED, Tokens::EVERY_100_MS, Hold::NONE, 3400},
      {kCoarseStreaming, S, Text::FRAGMENT, Tokens::QUIET, Hold::NONE, 3200},
      {kCoarseStreaming, S, Text::ENDED, Tokens::QUIET, Hold::DETECTOR, 5800},
      {kCoarseStreaming, P, Text::ENDED, Tokens::QUIET, Hold::NONE, 2800},
      {kCoarseFinalOnly, S, Text::ENDED, Tokens::QUIET, Hold::NONE, 10000},
      {kCoarseFinalOnly, P, Text::ENDED, Tokens::QUIET, Hold::NONE, 10000},
  };
  const auto always = [](std::u32string_view) { return true; };
  for (const AgeCase& c : cases) {
    SCOPED_TRACE(std::string(c.profile.name) + " " + std::string(wire_value(c.state)) + " expecting " +
                 std::to_string(c.cut_at));
    Rig rig(c.profile.speaking_max_age_ms);
    rig.session.llm_max_pending_age_ms = c.profile.session_max_age_ms;
    rig.session.pause_state = c.state;
    rig.bd.config.in_word_continuation_hold_ms = c.profile.in_word_continuation_hold_ms;
    rig.bd.config.max_age_fragment_grace_ms = c.profile.fragment_grace_ms;
    if (c.text == Text::FRAGMENT) rig.bd.fragment = always;
    if (c.hold == Hold::DETECTOR) rig.bd.any_hold = always;
    if (c.hold == Hold::BRACKET) rig.bd.unclosed_brackets = always;
    // Opened at time 0, so the commit's time is also the buffer's age at the cut.
    rig.fill(c.text == Text::ENDED ? U"the patient is stable." : U"the patient is stable", 4, 0, 0);
    rig.run_max_age_loop();
    // Stops at the first commit; 12000 leaves room above the longest ceiling of 10000 and ends the
    // loop if nothing is cut.
    for (std::int64_t t = 100; t <= 12000 && rig.commits.empty(); t += 100) {
      rig.clock.advance(100);
      if (c.tokens == Tokens::EVERY_100_MS && rig.commits.empty()) rig.pending.append(U" x", 1);
    }
    ASSERT_FALSE(rig.commits.empty());
    EXPECT_EQ(rig.commits[0].at, c.cut_at);
    // The loop asks for a word split each time, since an age limit can fall in the middle of a
    // word.
    EXPECT_TRUE(rig.commits[0].word_split);
  }
}

TEST(MaxAgeTimerLoop, NotSpeakingGivesAFreshTokenItsQuietPastEveryCeiling) {
  Rig rig;
  rig.session.pause_state = PauseState::HARD_PAUSE;
  rig.bd.unclosed_brackets = [](std::u32string_view) { return true; };
  rig.fill(U"the patient (is stable.", 4, 0, 0);
  rig.run_max_age_loop();
  // An open bracket holds the text to 3600, twice the 1800 that applies in a pause.
  rig.clock.advance(3590);
  rig.pending.append(U" x", 1);  // just before twice the max age
  rig.clock.advance(100);
  EXPECT_TRUE(rig.commits.empty());
  // Now at 3710: the token from 3590 has had 120 ms of quiet, and the commit is due although 3600
  // has gone by.
  rig.clock.advance(20);
  ASSERT_EQ(rig.commits.size(), 1u);
  EXPECT_EQ(rig.commits[0].at, 3710);
}

TEST(MaxAgeTimerLoop, EngineHoldIsPolledWithoutACeilingAndARetuneTakesEffectAtTheNextWake) {
  Rig rig;
  rig.engine_hold = true;
  rig.fill(U"the patient is stable.", 4, 0, 0);
  rig.run_max_age_loop();
  // Many times the ceiling: unlike a detector hold, an engine hold is not cut off at twice the max
  // age.
  rig.clock.advance(20000);
  EXPECT_TRUE(rig.commits.empty());
  rig.engine_hold = false;
  // The waiting loop looks again at least this often, so the commit follows within 50 ms of the
  // release.
  rig.clock.advance(50);
  ASSERT_EQ(rig.commits.size(), 1u);

  // The loop from the first half is still running and is not started again; it has to pick up the
  // new ceiling by itself.
  rig.scheduler->set_max_pending_age_while_speaking_ms(3000);
  rig.fill(U"the patient is stable.", 4, 0, 0);
  const std::int64_t opened = rig.elapsed();
  rig.clock.advance(6000);
  ASSERT_EQ(rig.commits.size(), 2u);
  EXPECT_EQ(rig.commits[1].at - opened, 3000);
}

TEST(MaxAgeTimerLoop, BlankBufferIsNeverCutAndWakesOncePerMaxAge) {
  Rig rig;
  rig.fill(U"   ", 0, 0, 0);
  rig.run_max_age_loop();
  rig.clock.advance(2199);
  // One millisecond short of the 2200 ceiling the loop is still asleep, the one waiter on the
  // clock.
  EXPECT_EQ(rig.clock.sleepers(), 1u);
  rig.clock.advance(20000);
  EXPECT_TRUE(rig.commits.empty());
}

TEST(MaxAgeTimerLoop, InWordContinuationWaitsFromWhenTheLoopNoticed) {
  Rig rig;
  rig.fill(U"the patient is sta", 4, 0, 0);
  rig.run_max_age_loop();
  rig.clock.advance(2150);
  // Comes 50 ms before the ceiling. The cut at 2650 is 2200 + 450, counted from the wake at the
  // ceiling; 450 counted from this append would end at 2600, which the check at 2649 rules out.
  rig.pending.append(U"bl", 0, true);  // the word is still arriving in pieces
  rig.clock.advance(499);
  EXPECT_TRUE(rig.commits.empty());
  rig.clock.advance(100);
  ASSERT_EQ(rig.commits.size(), 1u);
  EXPECT_EQ(rig.commits[0].at, 2650);
}

TEST(MaxAgeTimerLoopFaults, WallClockStepBackDoesNotHoldTextPastItsCeiling) {
  // The record carries wall-clock stamps, the view monotonic ones; the wall
  // clock goes back an hour between two tokens.
  Rig rig(2200, true);
  rig.record.reset_at(rig.wall_ms);
  rig.record.append_at(rig.wall_ms, U"the patient is stable.");
  // Stamps the view on its own clock, so each append to the record needs a matching note.
  rig.record_view->note_append();
  rig.run_max_age_loop();
  rig.clock.advance(1000);
  rig.wall_ms -= 3'600'000;
  rig.record.append_at(rig.wall_ms, U" Today.");
  rig.record_view->note_append();
  // Makes sure the scene is set: unless the last append is stamped before the opening, the test
  // would prove nothing.
  ASSERT_LT(rig.record.last_append_ts_ms, rig.record.opened_ts_ms);
  rig.clock.advance(5000);
  ASSERT_EQ(rig.commits.size(), 1u);
  // The cut stays at the 2200 ceiling, as the token from 1000 has long been quiet by then.
  EXPECT_EQ(rig.commits[0].at, 2200);
  EXPECT_TRUE(rig.commits[0].word_split);
}

TEST(MaxAgeTimerLoopFaults, StampsAheadOfTheClockNeverSleepPastTwiceTheMaxAge) {
  // Stamps taken on a clock that has since stepped back make the age
  // negative; the remaining time is then longer than any ceiling.
  Rig rig;
  // Negative ages put both stamps an hour ahead. Taken at face value the wait would be 2200 +
  // 3,600,000 ms, so the sleep has to be capped at 2 * 2200 = 4400.
  rig.fill(U"the patient is stable.", 4, -3'600'000, -3'600'000);
  rig.run_max_age_loop();
  ASSERT_TRUE(rig.clock.next_wake().has_value());
  EXPECT_EQ(*rig.clock.next_wake() - rig.clock.now(), 4400);
  rig.pending.opened = rig.clock.now();
  rig.pending.last_append = rig.clock.now();
  // The loop wakes at the ceiling, reads the mended stamps and cuts.
  rig.clock.advance(4400);
  ASSERT_EQ(rig.commits.size(), 1u);
  EXPECT_EQ(rig.commits[0].at, 4400);
}

// The loop catches nothing: a failing pass ends it with the failure.
TEST(MaxAgeTimerLoopFaults, AThrowingPredicateEndsTheLoop) {
  Rig rig;
  rig.bd.fragment = [&](std::u32string_view) -> bool { throw std::runtime_error("detector broke"); };
  rig.fill(U"the patient is stable.", 4, 0, 0);
  // The handle is kept to look at how the task ended, as the exception does not come out of
  // advance.
  const base::TaskHandle loop = rig.run_max_age_loop();
  rig.clock.advance(5000);
  rig.clock.settle();
  EXPECT_TRUE(rig.commits.empty());
  ASSERT_TRUE(loop.done());
  EXPECT_TRUE(loop.error());
  EXPECT_FALSE(loop.cancelled());
}

}  // namespace
}  // namespace corvane

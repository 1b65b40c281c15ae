/*
 * Drives TokenIntake end to end, feeding tokens, pauses and virtual time and reading what was
 * committed and what stayed in the buffer. TokenRig stands on both sides: it is the intake's host
 * and the sink for its commits, and its fields double as switches that a test sets and logs that
 * it reads. Much of the behaviour is written as timelines, lists of steps that a play function
 * carries out one by one. Modes have to be set before the token they should affect, since the
 * intake asks for them through a callback. Streaming, endpointed turns, sync slices and final-only
 * turns are each covered.
 */
#include "corvane/intake/token_intake.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/log.h"
#include "base/task_group.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/intake/boundary_vocabulary.h"
#include "corvane/intake/command_hold_rules.h"
#include "corvane/intake/engine_dispatch_views.h"
#include "corvane/intake/pause_events.h"
#include "corvane/tests/fakes/buffer_timers_rig.h"

namespace corvane {
namespace {

using base::u32_to_utf8;

struct Committed {
  BoundaryKind kind = BoundaryKind::MAX_AGE;
  std::string text;  // the formatted words
  // Set when a command produced the text, as opposed to words that are merely typed: the hold
  // timelines expect "select" without it, the sync ones "select pain" with it.
  bool command_produced = false;

  bool operator==(const Committed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Committed& c) {
  return out << "{" << wire_value(c.kind) << ", \"" << c.text << "\"" << (c.command_produced ? ", command" : "")
             << "}";
}

// The token path over the real buffer manager, formatter, boundary detector
// (seeded from the shipped registry) and scheduler on one manual clock;
// commits land in a recording sink, which also checks that the buffer was
// already reset when the commit was handed over.
//
// With `sync_holds` the sync-slice rules are wired in as the engine wires
// them; they act while `modes.sync_slice` is set.
struct TokenRig final : test::BufferTimersRig, TokenIntakeHost, PauseEventServices {
  // The parts are built in the order sync holds, command hold, intake, because later ones take raw
  // pointers to earlier ones. Without `sync_holds` the sync pointer passed on stays null.
  // Callbacks capture this and read the fields when called, so a window or mode changed by a test
  // takes effect without a rebuild.
  explicit TokenRig(bool sync_holds = false) : BufferTimersRig(Options{.seed_from_registry = true}) {
    if (sync_holds) {
      sync = std::make_unique<SyncSliceHolds>(SyncSliceHolds::Setup{
          .manager = &manager,
          .detector = &detector,
          .starters = [this] { return holdback_starter_tuples(*registry); },
          .commit = [this](BoundaryKind kind) { committer.dispatch_or_commit_direct(kind); },
          .last_command_tail_word = &last_command_tail_word,
      });
    }
    // The hold and the sync holds commit through the same dispatch_or_commit_direct call, so what
    // they release arrives in accept() like the commits of the token path.
    hold = std::make_unique<CommandHold>(CommandHold::Setup{
        .manager = &manager,
        .detector = &detector,
        .tasks = &tasks,
        .clock = clock.clock(),
        .window_ms = [this] { return hold_window_ms; },
        .multi_word_phrases = [this] { return registry->get_multi_word_phrases(); },
        .commit = [this](BoundaryKind kind) { committer.dispatch_or_commit_direct(kind); },
        .has_pending_audio = [this] { return audio_pending; },
        .count_drop = [this] { return ++drops; },
        .on_resolved = [this](const HeldTurnCarry& carry, bool dropped) {
          // The flag tells a dropped command from one that was not dropped, but false does not
          // prove a commit: the failing-sink row resolves "select" with false and has no commits.
          resolved.push_back({u32_to_utf8(carry.carried_text), dropped});
        },
        .sync = sync.get(),
        .sync_slice = [this] { return modes.sync_slice; },
        .optional_range_window_ms = [this] { return optional_range_window_ms; },
    });
    isolator.set_phrases(registry->get_pass_through_structural_phrases());
    intake = std::make_unique<TokenIntake>(TokenIntake::Parts{
        .manager = &manager,
        .detector = &detector,
        .scheduler = scheduler.get(),
        .committer = &committer,
        .isolator = &isolator,
        .session = &session,
        .host = this,
        .modes = [this] { return modes; },
        .command_hold = hold.get(),
        .sync = sync.get(),
    });
    intake->set_command_words({registry->get_all_command_first_words(), registry->get_action_command_first_words(),
                               registry->get_punctuation_command_first_words()});
    // As the engine asks its hold.
    max_age_hold_says_wait = [this] { return hold->keeps_buffer_from_max_age(); };
    // The two hooks ask different questions: this one is true just for an armed hold, while
    // keeps_buffer_from_max_age can, with sync slices, ask for a wait when no hold is armed.
    hold_active = [this] { return hold->armed(); };
  }
  // The hold's task goes before the hold.
  ~TokenRig() override {
    // The task group belongs to the base rig, so it outlives hold and the other members declared
    // here. Cancelling and settling in the destructor body therefore matters: left to the base
    // destructor, a task could still refer to a hold already destroyed.
    tasks.cancel_all();
    clock.settle();
  }

  // CommitSink
  void accept(InjectCommit commit) override {
    // Throws before anything is recorded, so a refused commit leaves both lists as they were.
    if (sink_fails) throw std::runtime_error("commit path refused the commit");
    // The commit is handed on before the buffer is emptied.
    if (base::unicode::strip(manager.pending().raw_text).empty()) buffer_emptied_before_handover = true;
    commits.push_back({commit.boundary_kind, u32_to_utf8(commit.final_text), commit.is_command_produced});
    spellchecks.push_back(commit.upstream_spellcheck);
  }

  // TokenIntakeHost
  void note_token_arrival() override { ++arrivals; }
  void note_token_text(const SttToken& token) override {
    // Throws ahead of the append, which makes a final token fail in the middle of its handling
    // with its text not noted.
    if (throw_on_text) throw std::runtime_error("statistics store failed");
    raw_text += u32_to_utf8(token.text);
  }
  void emit_stt_activity(const SttToken& token) override { activity.push_back(static_cast<std::int64_t>(token.text.size())); }
  void turn_timing_on_token(const SttToken&) override { ++timing_tokens; }
  void seal_turn(std::optional<std::int64_t> turn_order) override { sealed.push_back(turn_order); }
  void note_token_turn(std::int64_t turn_order) override { token_turns.push_back(turn_order); }
  std::optional<std::int64_t> turn_head_dispatched_for() const override { return head_dispatched_for; }
  std::optional<std::int64_t> last_reconciled_turn() const override { return reconciled_turn; }
  // Works on a copy and puts the carried words in front of both the final transcript and the
  // streamed one, each only if present, so that the two stay comparable. With "blood pressure" the
  // counts go from 4 and 5 words to 6 and 7. The carry is then cleared, so a later final does not
  // get it again.
  SttToken with_reconcile_carry_prefix(const SttToken& token) override {
    SttToken carried = token;
    if (carry) {
      if (carried.turn_text) carried.turn_text = *carry + U" " + *carried.turn_text;
      if (carried.streamed_turn_text) carried.streamed_turn_text = *carry + U" " + *carried.streamed_turn_text;
      carry.reset();
    }
    return carried;
  }
  // Answers from the test's switch without comparing any text, so a row can claim a revision
  // whatever its words are.
  bool should_emit_turn_reconcile(const SttToken&) override { return revised; }
  // Reconciles and seals share one log, so a test sees which of them ran, in what order, and that
  // it ran once.
  void emit_turn_reconcile(const SttToken& token) override { turn_ends.push_back("reconcile " + turn_name(token.turn_order)); }
  void seal_unrevised_turn(std::optional<std::int64_t> turn_order) override {
    turn_ends.push_back("seal " + turn_name(turn_order));
  }
  static std::string turn_name(std::optional<std::int64_t> turn_order) {
    return turn_order ? std::to_string(*turn_order) : std::string("none");
  }

  // PauseEventServices
  void turn_timing_on_pause(PauseState, std::int64_t, std::int64_t) override {}
  void report_vad_pause(PauseState) override {}
  void report_speech_started() override {}
  void sync_slice_on_vad_pause(PauseState) override {}
  void emit_audio_pause(const VadState&) override {}

  // Stamps turn 3, the number the expectations use; a test that needs an unnumbered token builds
  // its own SttToken. Settling afterwards lets work that is already due run before the next step
  // is judged.
  void token(std::u32string_view text, bool is_final) {
    SttToken t;
    t.text = std::u32string(text);
    t.is_final = is_final;
    t.turn_order = 3;
    intake->on_token(std::move(t));
    clock.settle();
  }
  // Sends the state through the real pause handler rather than writing it to the session, so the
  // scheduler is told as well. The commit flags are the default ones, whatever `modes` holds.
  void pause(PauseState state) {
    VadState reading;
    reading.derived_state = state;
    on_pause_state_change(state, reading, CommitModeFlags{}, session, *this, *scheduler);
    clock.settle();
  }
  std::string pending_raw() const { return u32_to_utf8(manager.pending().raw_text); }

  // Reached through the address given to the sync holds. Members go in reverse order of
  // declaration, so it is still alive when sync is destroyed, as sync is when hold is, and hold
  // when the intake is.
  std::optional<std::string> last_command_tail_word;
  std::unique_ptr<SyncSliceHolds> sync;
  // How long a selection that could still grow into a range waits: "select pain" is uncommitted
  // after 550 ms and committed by 650.
  std::int64_t optional_range_window_ms = 600;
  std::unique_ptr<CommandHold> hold;
  std::int64_t hold_window_ms = 1200;
  bool audio_pending = false;
  std::int64_t drops = 0;
  std::vector<std::pair<std::string, bool>> resolved;
  bool sink_fails = false;
  StructuralCommandIsolator isolator;
  std::unique_ptr<TokenIntake> intake;
  TokenModes modes;

  std::vector<Committed> commits;
  std::vector<std::optional<ProxySpellcheck>> spellchecks;
  bool buffer_emptied_before_handover = false;
  bool throw_on_text = false;
  int arrivals = 0;
  int timing_tokens = 0;
  std::string raw_text;
  std::vector<std::int64_t> activity;
  std::vector<std::optional<std::int64_t>> sealed;
  std::vector<std::int64_t> token_turns;
  // The turn heads' side.
  std::optional<std::int64_t> head_dispatched_for;
  // Handed to the intake as the turn already reconciled; a second end of that turn commits but
  // adds nothing to turn_ends.
  std::optional<std::int64_t> reconciled_turn;
  std::optional<std::u32string> carry;  // words a hold carried into the turn
  bool revised = false;
  std::vector<std::string> turn_ends;  // "reconcile 3", "seal 3"
};

// One step of a timeline: a token, a pause state, or virtual time.
struct Tok {
  // Sent as a non-final token. On the streaming path the leading blank matters, since a piece
  // without one is glued to the word before it.
  std::u32string text;
};
struct Pause {
  PauseState state;
};
struct Wait {
  std::int64_t ms;
};
// Advance in small steps until the soft-punctuation task waits for its
// confirming token (bounded).
struct UntilConfirmationWindow {};
using Step = std::variant<Tok, Pause, Wait, UntilConfirmationWindow>;

struct Timeline {
  // Becomes part of the generated test name, so GoogleTest needs it unique and made of letters,
  // digits and underscores.
  std::string name;
  std::vector<Step> steps;
  std::vector<Committed> commits;
  std::string pending;  // the raw text left in the buffer
};

void play(TokenRig& rig, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (const auto* t = std::get_if<Tok>(&step)) {
      rig.token(t->text, false);
    } else if (const auto* p = std::get_if<Pause>(&step)) {
      rig.pause(p->state);
    } else if (const auto* w = std::get_if<Wait>(&step)) {
      rig.clock.advance(w->ms);
    } else {
      // At most 200 steps of 10 ms, so two virtual seconds, and the check after the loop reports a
      // window that did not open. This is the catch-all branch: a new kind of Step needs its own
      // branch above it or it would be taken for this wait.
      for (int i = 0; i < 200 && !rig.scheduler->soft_punct_awaiting_confirmation(); ++i) rig.clock.advance(10);
      // ASSERT leaves only this function; the calling test carries on with its comparisons.
      ASSERT_TRUE(rig.scheduler->soft_punct_awaiting_confirmation());
    }
  }
}

class TokenTimelines : public ::testing::TestWithParam<Timeline> {};

TEST_P(TokenTimelines, CommitsAndLeavesPending) {
  const Timeline& row = GetParam();
  TokenRig rig;
  play(rig, row.steps);
  EXPECT_EQ(rig.commits, row.commits);
  // Raw text is compared, so the leading blank counts: the sixth word of the first row stays
  // behind as " since".
  EXPECT_EQ(rig.pending_raw(), row.pending);
  EXPECT_FALSE(rig.buffer_emptied_before_handover);
}

constexpr auto SPEAKING = PauseState::SPEAKING;
constexpr auto HARD = PauseState::HARD_PAUSE;
constexpr auto SOFT = PauseState::SOFT_PAUSE;

// Traced by numbers: in the first row " since" finds five words in the buffer, so these are
// committed before it is appended, while "ful" is glued and cuts nothing. "the patient reports
// chest pain today." has 6 words and is 900 ms old, so its full stop commits during speech; "the
// patient is stable." has 4 and waits for the pause, where it goes out as HARD_PAUSE, not
// SENTENCE_END. A split on a command word gives two commits, the sentence first and then the
// command.
INSTANTIATE_TEST_SUITE_P(
    TokenPath, TokenTimelines,
    ::testing::Values(
        Timeline{"word_count_commit_before_the_sixth_word",
                 {Tok{U" the"}, Tok{U" patient"}, Tok{U" reports"}, Tok{U" chest"}, Tok{U" pain"}, Tok{U" since"}},
                 {{BoundaryKind::WORD_COUNT, "the patient reports chest pain"}},
                 " since"},
        Timeline{"a_glued_piece_never_cuts_on_word_count",
                 {Tok{U" the"}, Tok{U" patient"}, Tok{U" reports"}, Tok{U" chest"}, Tok{U" pain"}, Tok{U"ful"}},
                 {},
                 " the patient reports chest painful"},
        Timeline{"word_count_commit_waits_while_paused",
                 {Pause{SOFT}, Tok{U" the"}, Tok{U" patient"}, Tok{U" reports"}, Tok{U" chest"}, Tok{U" pain"},
                  Tok{U" since"}},
                 {},
                 " the patient reports chest pain since"},
        Timeline{"old_long_sentence_end_while_speaking_commits_at_once",
                 {Tok{U" the patient reports chest pain today"}, Wait{900}, Tok{U"."}},
                 {{BoundaryKind::SENTENCE_END, "the patient reports chest pain today."}},
                 ""},
        Timeline{"young_sentence_end_while_speaking_waits_for_the_pause",
                 {Tok{U" the patient is stable."}, Wait{1000}},
                 {},
                 " the patient is stable."},
        Timeline{"recorded_sentence_end_commits_when_the_pause_deepens",
                 {Tok{U" the patient is stable."}, Wait{800}, Pause{HARD}, Wait{2000}},
                 {{BoundaryKind::HARD_PAUSE, "the patient is stable."}},
                 ""},
        Timeline{"late_text_in_a_hard_pause_rearms_the_pause_dispatch",
                 {Pause{HARD}, Tok{U" stable vitals"}, Wait{3000}},
                 {{BoundaryKind::HARD_PAUSE, "stable vitals"}},
                 ""},
        Timeline{"sentence_end_in_a_soft_pause_commits_at_once",
                 {Pause{SOFT}, Tok{U" no distress."}},
                 {{BoundaryKind::SENTENCE_END, "no distress."}},
                 ""},
        Timeline{"confirmed_soft_punctuation_commits_as_comma_before_the_word",
                 {Tok{U" the patient reports chest pain since Tuesday,"}, UntilConfirmationWindow{}, Tok{U" then"}},
                 {{BoundaryKind::COMMA, "the patient reports chest pain since Tuesday,"}},
                 " then"},
        // "and" begins a command ("and sign").
        Timeline{"a_command_word_aborts_the_soft_punctuation_dispatch",
                 {Tok{U" the patient reports chest pain since Tuesday,"}, UntilConfirmationWindow{}, Tok{U" and"}},
                 {},
                 " the patient reports chest pain since Tuesday, and"},
        Timeline{"stray_punctuation_is_dropped_during_a_continuation_hold",
                 {Tok{U" dot"}, Tok{U"."}, Tok{U" ,"}},
                 {},
                 " dot"},
        Timeline{"a_new_word_confirms_the_continuation_hold",
                 {Tok{U" dot"}, Tok{U" the"}},
                 {{BoundaryKind::SENTENCE_END, ".", true}},
                 " the"},
        Timeline{"a_glued_piece_cancels_the_continuation_hold",
                 {Tok{U" dot"}, Tok{U"ted"}, Wait{400}},
                 {},
                 " dotted"},
        Timeline{"the_continuation_hold_commits_when_it_expires",
                 {Tok{U" dot"}, Wait{200}},
                 {{BoundaryKind::SENTENCE_END, ".", true}},
                 ""},
        Timeline{"a_complete_command_commits_at_once_in_a_pause",
                 {Pause{SOFT}, Tok{U" stable semicolon"}, Tok{U" then"}},
                 {{BoundaryKind::SENTENCE_END, "stable;", true}},
                 " then"},
        Timeline{"a_command_word_splits_a_recorded_boundary",
                 {Tok{U" the patient is stable."}, Tok{U" new paragraph"}},
                 {{BoundaryKind::SENTENCE_END, "the patient is stable."}, {BoundaryKind::SENTENCE_END, "\n\n", true}},
                 ""},
        Timeline{"a_line_break_commits_at_once",
                 {Tok{U" stable new line"}},
                 {{BoundaryKind::SENTENCE_END, "stable\n", true}},
                 ""},
        Timeline{"a_structural_command_is_cut_out",
                 {Tok{U" the patient next line"}, Tok{U" is"}},
                 {{BoundaryKind::HARD_PAUSE, "the patient"}, {BoundaryKind::HARD_PAUSE, "next line", true}},
                 " is"}),
    [](const ::testing::TestParamInfo<Timeline>& info) { return info.param.name; });

// The end-of-turn command hold on the endpointed path, in virtual time.
// The debug line that tells a sentence-end decision, one per branch, each
// in its own words: the pause state is named only where the line says so.
TEST(TokenIntake, EachSentenceEndBranchWritesItsOwnLine) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // Ends at "[buffer_age=" because the value after it depends on timing; the words before it
    // have to match exactly.
    std::string line_start;
  };
  const Case cases[] = {
      {"a complete command in a soft pause", {Pause{SOFT}, Tok{U" stable semicolon"}},
       "Full-command match bypass: dispatching sentence_end immediately [buffer_age="},
      {"a complete command while trailing", {Pause{PauseState::TRAILING}, Tok{U" stable semicolon"}},
       "Full-command match bypass (trailing): dispatching sentence_end immediately [buffer_age="},
      {"a recogniser mark in a short pause", {Pause{PauseState::SHORT_PAUSE}, Tok{U" stable."}},
       "DEFERRED sentence_end during TRAILING [buffer_age="},
      {"a spoken mark alone while speaking", {Tok{U" dot"}},
       "DEFERRED command-produced sentence_end during speech [buffer_age="},
      {"a young sentence end while speaking", {Tok{U" the patient is stable."}},
       "GATED sentence_end during speech [buffer_age="},
  };
  // The lines are written at debug level, so the threshold is lowered for the loop and put back at
  // the end. The loop uses EXPECT and not ASSERT, since leaving the test early would skip the
  // restore and change the level for later tests.
  const base::log::Level threshold = base::log::threshold();
  base::log::set_threshold(base::log::Level::debug);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TokenRig rig;
    base::log::Capture capture;
    play(rig, c.steps);
    std::vector<std::string> lines;
    for (const std::string& line : capture.messages("corvane.engine")) {
      // rfind with position 0 is a test for a prefix. Lines with other openings are left out, so
      // unrelated debug output cannot break the comparison.
      if (line.rfind("Full-command", 0) == 0 || line.rfind("DEFERRED", 0) == 0 || line.rfind("GATED", 0) == 0) {
        lines.push_back(line.substr(0, c.line_start.size()));
      }
    }
    // Comparing against a one-element list also fails when a second decision line appears or none
    // does.
    EXPECT_EQ(lines, std::vector<std::string>{c.line_start});
  }
  base::log::set_threshold(threshold);
}

struct Final {
  std::u32string text;
};
// The number of commits so far.
struct CommitsSoFar {
  std::size_t count;
};
// The buffer's raw text now.
struct PendingNow {
  std::string raw;
};
// The number of holds resolved so far.
struct ResolvedSoFar {
  std::size_t count;
};
// The hold is ended from outside (the next end of turn that does not hold).
struct CancelHold {};
using HoldStep = std::variant<Tok, Final, Wait, CommitsSoFar, PendingNow, ResolvedSoFar, CancelHold>;

void play(TokenRig& rig, const HoldStep& step, const std::string& name) {
  if (const auto* t = std::get_if<Tok>(&step)) {
    rig.token(t->text, false);
  } else if (const auto* f = std::get_if<Final>(&step)) {
    rig.token(f->text, true);
  } else if (const auto* w = std::get_if<Wait>(&step)) {
    rig.clock.advance(w->ms);
  } else if (const auto* c = std::get_if<CommitsSoFar>(&step)) {
    ASSERT_EQ(rig.commits.size(), c->count) << "at a step of " << name;
  } else if (const auto* r = std::get_if<ResolvedSoFar>(&step)) {
    ASSERT_EQ(rig.resolved.size(), r->count) << "at a step of " << name;
  } else if (std::holds_alternative<CancelHold>(step)) {
    // Called with its default argument, which resolves the held turn, unlike cancel(false) in the
    // session-stop test.
    rig.hold->cancel();
  } else {
    // Reached for whatever is left, so std::get throws std::bad_variant_access if a new HoldStep
    // has no branch of its own above.
    ASSERT_EQ(rig.pending_raw(), std::get<PendingNow>(step).raw) << "at a step of " << name;
  }
}

struct HoldTimeline {
  std::string name;
  std::vector<HoldStep> steps;
  std::vector<Committed> commits;
  // The carried text is the command as it stood when the hold began: "select" even where "select
  // magnesium" is committed.
  std::vector<std::pair<std::string, bool>> resolved;  // carried text, dropped
  std::int64_t drops = 0;
  bool audio_pending = false;
  bool sink_fails = false;
};

class HoldTimelines : public ::testing::TestWithParam<HoldTimeline> {};

TEST_P(HoldTimelines, HoldThenCommitDropOrResolve) {
  const HoldTimeline& row = GetParam();
  TokenRig rig;
  rig.modes.dez_endpointing = true;
  rig.audio_pending = row.audio_pending;
  rig.sink_fails = row.sink_fails;
  for (const HoldStep& step : row.steps) {
    play(rig, step, row.name);
    // An ASSERT in play returns from play alone, so the loop asks here and ends the test, sparing
    // it follow-on failures.
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_EQ(rig.commits, row.commits);
  EXPECT_EQ(rig.resolved, row.resolved);
  EXPECT_EQ(rig.drops, row.drops);
  // However the hold ended, by commit, drop, cancel or a failing sink, it must not stay armed.
  EXPECT_FALSE(rig.hold->armed());
}

// Traced times: the default window of 1200 ms leaves "select" uncommitted at 1150 and commits it
// by 1200. A "." at 1000 moves that end past 1650 and before 1750, and owed audio moves it to
// 3000. "start numbered" is only the beginning of a command and is dropped and counted, but "go
// to" is typed. With a failing sink the window ends without resolving anything, so the entry for
// "select" appears when CancelHold runs.
INSTANTIATE_TEST_SUITE_P(
    CommandHold, HoldTimelines,
    ::testing::Values(
        HoldTimeline{"the_argument_arrives_and_its_turn_commits_the_command",
                     {Final{U" select"}, Wait{300}, Tok{U" magnesium"}, Wait{100}, CommitsSoFar{0}, Final{U""}},
                     {{BoundaryKind::HARD_PAUSE, "select magnesium"}},
                     {{"select", false}}},
        HoldTimeline{"an_unanswered_starter_is_typed_when_the_window_ends",
                     {Final{U" select"}, Wait{1150}, CommitsSoFar{0}, Wait{50}, CommitsSoFar{1}},
                     {{BoundaryKind::HARD_PAUSE, "select"}},
                     {{"select", false}}},
        HoldTimeline{"a_strict_prefix_is_dropped_and_counted",
                     {Final{U" start numbered"}, Wait{2500}},
                     {},
                     {{"start numbered", true}},
                     1},
        HoldTimeline{"a_multi_word_starter_is_typed_not_dropped",
                     {Final{U" go to"}, Wait{2500}},
                     {{BoundaryKind::HARD_PAUSE, "go to"}},
                     {{"go to", false}}},
        HoldTimeline{"a_fresh_word_extends_the_window",
                     {Final{U" select"}, Wait{1000}, Tok{U"."}, Wait{650}, CommitsSoFar{0}, Wait{100}, CommitsSoFar{1}},
                     {{BoundaryKind::HARD_PAUSE, "select."}},
                     {{"select", false}}},
        HoldTimeline{"owed_audio_extends_the_hold_to_three_seconds",
                     {Final{U" select"}, Wait{2950}, CommitsSoFar{0}, Wait{50}, CommitsSoFar{1}},
                     {{BoundaryKind::HARD_PAUSE, "select"}},
                     {{"select", false}},
                     0,
                     true},
        HoldTimeline{"a_final_that_does_not_hold_ends_the_hold_once",
                     {Final{U" select"}, Final{U" magnesium"}, Wait{2500}},
                     {{BoundaryKind::HARD_PAUSE, "select magnesium"}},
                     {{"select", false}}},
        HoldTimeline{"a_failed_hold_leaves_its_turn_to_the_next_cancel",
                     {Final{U" select"}, Wait{2500}, ResolvedSoFar{0}, CancelHold{}},
                     {},
                     {{"select", false}},
                     0,
                     false,
                     true}),
    [](const ::testing::TestParamInfo<HoldTimeline>& info) { return info.param.name; });

// Sync-slice recognition: every slice is a finished transcript, held only
// while a parameterized command still forms, in virtual time.
struct SyncTimeline {
  std::string name;
  std::vector<HoldStep> steps;
  std::vector<Committed> commits;
  // What stays in the buffer; a command still forming, such as "select the", is left here at the
  // end of its row.
  std::string pending;
  std::int64_t drops = 0;
  bool audio_pending = false;
  std::int64_t hold_window_ms = 1200;
};

class SyncTimelines : public ::testing::TestWithParam<SyncTimeline> {};

TEST_P(SyncTimelines, HoldCommitOrDrop) {
  const SyncTimeline& row = GetParam();
  TokenRig rig(true);
  rig.modes.sync_slice = true;
  rig.audio_pending = row.audio_pending;
  rig.hold_window_ms = row.hold_window_ms;
  for (const HoldStep& step : row.steps) {
    play(rig, step, row.name);
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_EQ(rig.commits, row.commits);
  EXPECT_EQ(rig.pending_raw(), row.pending);
  EXPECT_EQ(rig.drops, row.drops);
  // A text-bearing slice never seals a turn, final or not.
  EXPECT_TRUE(rig.sealed.empty());
  EXPECT_FALSE(rig.buffer_emptied_before_handover);
}

// Traced: a bare "select" is still buffered at 1150 ms and gone by 1250, while "select pain" can
// already run and so uses the shorter 600 ms window. "through" extends that selection: after 1000
// ms more nothing is committed, and "the chest" completes it. After "new paragraph" the lone slice
// "Paragraph." is discarded as a repeat, but "paragraph notes" carries a further word and is kept.
// A bare "go to" is dropped here, where the endpointed timelines type it.
INSTANTIATE_TEST_SUITE_P(
    SyncSlices, SyncTimelines,
    ::testing::Values(
        SyncTimeline{"a_bare_select_is_dropped_and_counted_when_its_window_ends",
                     {Tok{U"select"}, Wait{1150}, PendingNow{"select"}, Wait{100}},
                     {},
                     "",
                     1},
        SyncTimeline{"select_x_waits_the_short_window_then_runs_as_a_command",
                     {Tok{U"select pain"}, Wait{550}, CommitsSoFar{0}, Wait{100}},
                     {{BoundaryKind::HARD_PAUSE, "select pain", true}},
                     ""},
        SyncTimeline{"a_joiner_slice_continues_the_range_until_its_end_arrives",
                     {Tok{U"select pain"}, Tok{U"through"}, Wait{1000}, CommitsSoFar{0}, Tok{U"the chest"}},
                     {{BoundaryKind::HARD_PAUSE, "select pain through the chest", true}},
                     ""},
        SyncTimeline{"a_new_slice_commits_the_held_selection_first",
                     {Tok{U"select pain"}, Tok{U"the patient"}},
                     {{BoundaryKind::HARD_PAUSE, "select pain", true}, {BoundaryKind::HARD_PAUSE, "the patient"}},
                     ""},
        SyncTimeline{"a_fixed_selection_runs_at_once",
                     {Tok{U"select next word"}},
                     {{BoundaryKind::HARD_PAUSE, "select next word", true}},
                     ""},
        SyncTimeline{"speech_in_front_of_a_forming_command_is_typed_at_once",
                     {Tok{U"Patient has pain select the"}},
                     {{BoundaryKind::HARD_PAUSE, "Patient has pain"}},
                     "select the"},
        SyncTimeline{"an_accented_word_in_front_of_a_command_stays_whole",
                     {Tok{U"Beh\u00e7et select the"}},
                     {{BoundaryKind::HARD_PAUSE, "Beh\u00e7et"}},
                     "select the"},
        SyncTimeline{"a_slice_repeating_the_last_command_word_is_dropped",
                     {Tok{U"new paragraph"}, Tok{U"Paragraph."}, PendingNow{""}, Tok{U"paragraph notes"}},
                     {{BoundaryKind::HARD_PAUSE, "\n\n", true}, {BoundaryKind::HARD_PAUSE, "paragraph notes"}},
                     ""},
        SyncTimeline{"a_bare_go_to_is_dropped_and_go_to_a_target_runs",
                     {Tok{U"go to"}, Wait{2500}, Tok{U"go to"}, Tok{U"the end"}},
                     {{BoundaryKind::HARD_PAUSE, "go to the end", true}},
                     "",
                     1},
        SyncTimeline{"a_strict_command_prefix_is_dropped_and_counted",
                     {Tok{U"start numbered"}, Wait{2500}},
                     {},
                     "",
                     1},
        SyncTimeline{"owed_slice_audio_extends_the_hold_to_three_seconds",
                     {Tok{U"select"}, Wait{2950}, PendingNow{"select"}, Wait{100}},
                     {},
                     "",
                     1,
                     true},
        SyncTimeline{"with_holds_off_a_forming_command_is_typed_on_arrival",
                     {Tok{U"select"}},
                     {{BoundaryKind::HARD_PAUSE, "select"}},
                     "",
                     0,
                     false,
                     0},
        SyncTimeline{"a_final_slice_is_committed_without_a_seal",
                     {Final{U"the patient is stable"}},
                     {{BoundaryKind::HARD_PAUSE, "the patient is stable"}},
                     ""}),
    [](const ::testing::TestParamInfo<SyncTimeline>& info) { return info.param.name; });

TEST(CommandHold, ASessionStopCancelsWithoutResolving) {
  TokenRig rig;
  rig.modes.dez_endpointing = true;
  rig.token(U" select", true);
  ASSERT_TRUE(rig.hold->armed());
  // Passing false ends the hold without calling on_resolved, so neither list gets an entry.
  rig.hold->cancel(false);
  // Well past the 1200 ms window, so a timer that had survived the cancel would show up as a
  // commit.
  rig.clock.advance(2500);
  EXPECT_TRUE(rig.resolved.empty());
  EXPECT_TRUE(rig.commits.empty());
  EXPECT_FALSE(rig.hold->armed());
}

TEST(TokenIntake, AnEmptyTokenOnlyStampsTheIdleClock) {
  TokenRig rig;
  rig.token(U" the patient", false);
  rig.token(U"", false);
  // Both tokens count as arrivals and reach the timing hook, but the empty one adds no text and no
  // activity entry.
  EXPECT_EQ(rig.arrivals, 2);
  EXPECT_EQ(rig.raw_text, " the patient");
  // One blank, 3 letters, one blank and 7 letters make 12.
  EXPECT_EQ(rig.activity, (std::vector<std::int64_t>{12}));
  EXPECT_EQ(rig.timing_tokens, 2);
}

TEST(TokenIntake, TokenAmbiguousPositionsFollowTheFormattingAndDropOutOfRangeOnes) {
  TokenRig rig;
  SttToken token;
  token.text = U" stable, period";
  // The comma at 7; 40 lies past the token's end.
  token.ambiguous_command_positions = {7, 40};
  rig.intake->process_token(token);
  const PendingBuffer& buffer = rig.manager.pending();
  // The size check comes first because the next line dereferences begin(), which an empty set does
  // not allow. One entry left also shows that 40 was discarded.
  ASSERT_EQ(buffer.ambiguous_command_positions.size(), 1U);
  const std::int64_t at = *buffer.ambiguous_command_positions.begin();
  ASSERT_TRUE(buffer.formatted.has_value());
  // Looks the character up instead of expecting 7, since the position now refers to the formatted
  // text, where the raw token's indexes need not hold.
  EXPECT_EQ(buffer.formatted->text.at(static_cast<std::size_t>(at)), U',');
  EXPECT_TRUE(buffer.formatted->command_positions.contains(at));
}

// A sync slice that does not start with a blank gets one, and its
// ambiguous positions still point at their characters.
TEST(TokenIntake, ASyncSliceIsSetApartWithItsAmbiguousPositions) {
  TokenRig rig;
  rig.modes.sync_slice = true;
  rig.token(U" stable", false);
  SttToken slice;
  slice.text = U"then, done";
  slice.ambiguous_command_positions = {4};  // the comma
  rig.intake->on_token(slice);
  const PendingBuffer& buffer = rig.manager.pending();
  // Index 4 in the slice becomes 5 with the added blank and 12 in the raw buffer, after the 7
  // characters of " stable".
  EXPECT_EQ(buffer.raw_text, U" stable then, done");
  ASSERT_EQ(buffer.ambiguous_command_positions.size(), 1U);
  ASSERT_TRUE(buffer.formatted.has_value());
  EXPECT_EQ(buffer.formatted->text.at(static_cast<std::size_t>(*buffer.ambiguous_command_positions.begin())), U',');
}

struct FinalCase {
  std::string name;
  bool endpointing = false;
  bool decision_fails = false;
  std::vector<Committed> commits;
};

class FinalTokens : public ::testing::TestWithParam<FinalCase> {};

// A final token flushes the turn on the endpointing path and seals its
// timing; when its own decisions fail, the failure ends its handling there:
// nothing is flushed or sealed for it.
TEST_P(FinalTokens, FlushAndSeal) {
  const FinalCase& row = GetParam();
  TokenRig rig;
  rig.modes.dez_endpointing = row.endpointing;
  rig.token(U" the patient", false);
  // Switched on after the first token, so the failure strikes the final alone and " the patient"
  // is already buffered.
  rig.throw_on_text = row.decision_fails;
  ProxySpellcheck verdict;
  verdict.status = "ok";
  SttToken final_token;
  final_token.text = U" is stable";
  final_token.is_final = true;
  final_token.turn_order = 3;
  final_token.upstream_spellcheck = verdict;
  if (row.decision_fails) {
    EXPECT_THROW(rig.intake->on_token(final_token), std::runtime_error);
    rig.clock.settle();
    EXPECT_EQ(rig.commits, row.commits);
    EXPECT_TRUE(rig.sealed.empty());
    // The final's own words are absent: the failure came before they were appended.
    EXPECT_EQ(rig.pending_raw(), " the patient");
    return;
  }
  ASSERT_NO_THROW(rig.intake->on_token(final_token));
  rig.clock.settle();
  EXPECT_EQ(rig.commits, row.commits);
  EXPECT_EQ(rig.sealed, (std::vector<std::optional<std::int64_t>>{3}));
  if (row.endpointing) {
    EXPECT_EQ(rig.pending_raw(), "");
    // A soft-punctuation task left over after the flush would act on a buffer that no longer holds
    // its text.
    EXPECT_FALSE(rig.scheduler->has_pending_soft_punct_dispatch());
  }
}

INSTANTIATE_TEST_SUITE_P(
    TokenPath, FinalTokens,
    ::testing::Values(FinalCase{"streaming_only_seals", false, false, {}},
                      FinalCase{"endpointing_flushes_the_turn", true, false,
                                {{BoundaryKind::HARD_PAUSE, "the patient is stable"}}},
                      FinalCase{"a_failed_decision_flushes_nothing", true, true, {}},
                      FinalCase{"a_failed_decision_seals_nothing", false, true, {}}),
    [](const ::testing::TestParamInfo<FinalCase>& info) { return info.param.name; });

TEST(TokenIntake, TheEndpointedFlushCarriesTheFinalsSpellcheck) {
  ProxySpellcheck streamed;
  streamed.status = "streamed";
  ProxySpellcheck checked;
  checked.status = "ok";
  for (const std::optional<ProxySpellcheck>& on_final : {std::optional<ProxySpellcheck>(checked),
                                                         std::optional<ProxySpellcheck>()}) {
    TokenRig rig;
    rig.modes.dez_endpointing = true;
    SttToken first;
    first.text = U" the patient";
    first.upstream_spellcheck = streamed;
    rig.intake->on_token(first);
    EXPECT_EQ(rig.manager.pending().upstream_spellcheck, streamed);
    SttToken final_token;
    final_token.is_final = true;
    final_token.upstream_spellcheck = on_final;
    rig.intake->on_token(final_token);
    ASSERT_EQ(rig.commits.size(), 1U);
    // Whatever the final carries, none included, replaces the streamed one.
    EXPECT_EQ(rig.spellchecks.back(), on_final);
  }
}

// The provider's end of turn with turn replace: in final-only mode the
// commit carries the final's words when it may, and the turn is then
// reconciled or sealed once.
struct TurnEndCase {
  std::string name;
  // The defaults describe the full case: final-only with turn replace, five words streamed, a
  // final of four and a revision. Rows name what differs; designated initializers must keep the
  // order of declaration, so moving a field here breaks them.
  bool final_only = true;
  bool turn_replace = true;
  std::u32string streamed = U" the patient has mild pain";
  std::optional<std::int64_t> turn_order = 3;
  std::optional<std::u32string> turn_text = U"the patient has pain";
  // Set to 3, it says that the start of this turn already went out, so replacing the rest with the
  // full final would repeat those words.
  std::optional<std::int64_t> head_dispatched_for = {};
  std::optional<std::int64_t> reconciled_turn = {};
  std::optional<std::u32string> carry = {};
  // True does not force a reconcile: when the commit itself takes the final's words, the turn is
  // sealed, since the text sent is already the revised one.
  bool revised = true;
  std::vector<Committed> commits = {};
  std::vector<std::string> turn_ends = {};
  std::string adopted_line = {};  // the info line, when the final's words were taken
};

class TurnEnds : public ::testing::TestWithParam<TurnEndCase> {};

TEST_P(TurnEnds, CommitFromTheFinalThenReconcileOrSeal) {
  const TurnEndCase& row = GetParam();
  TokenRig rig;
  rig.modes.dez_endpointing = true;
  rig.modes.final_only = row.final_only;
  rig.modes.turn_replace = row.turn_replace;
  rig.head_dispatched_for = row.head_dispatched_for;
  rig.reconciled_turn = row.reconciled_turn;
  rig.carry = row.carry;
  rig.revised = row.revised;
  // No token at all is sent for the drained-buffer row, so the final finds nothing to commit.
  if (!row.streamed.empty()) rig.token(row.streamed, false);
  // Streamed words have to wait for the final in every row, or the later comparison would not tell
  // which end committed them.
  ASSERT_TRUE(rig.commits.empty());

  SttToken final_token;
  final_token.is_final = true;
  final_token.turn_order = row.turn_order;
  // The token's own text stays empty; the turn's words travel in turn_text, so they are not
  // appended to the buffer a second time.
  final_token.turn_text = row.turn_text;
  final_token.streamed_turn_text = base::unicode::strip(row.streamed);
  base::log::Capture capture;
  rig.intake->on_token(final_token);
  rig.clock.settle();

  EXPECT_EQ(rig.commits, row.commits);
  EXPECT_EQ(rig.turn_ends, row.turn_ends);
  std::vector<std::string> adopted;
  for (const std::string& line : capture.messages("corvane.engine")) {
    if (line.find("committing from the final") != std::string::npos) adopted.push_back(line);
  }
  // An empty adopted_line expects no such line at all, which shows that the final's words were not
  // taken.
  EXPECT_EQ(adopted, row.adopted_line.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.adopted_line});
  // The timing row is sealed whatever the turn's end did.
  EXPECT_EQ(rig.sealed, (std::vector<std::optional<std::int64_t>>{row.turn_order}));
}

const std::vector<Committed> kAsStreamed = {{BoundaryKind::HARD_PAUSE, "the patient has mild pain"}};
const std::vector<Committed> kFromTheFinal = {{BoundaryKind::HARD_PAUSE, "the patient has pain"}};
// 4 counts the final's words and 5 the streamed ones; a dash stands where the final has no
// spellcheck.
const std::string kAdoptedLine =
    "DEZ end_of_turn (turn=3) \u2014 committing from the final [4 words, streamed=5, upstream_spellcheck=-]";

// Three outcomes run through the rows. When the final's words are committed, the turn is sealed
// even though it was revised. When the streamed words go out, the revised flag decides: "reconcile
// 3" if true, "seal 3" if false. Nothing is reported with turn replace off, for a turn already
// reconciled, or when " select" starts a hold, which also keeps the commit back. A missing turn
// order does not stop the report, which then reads "reconcile none".
INSTANTIATE_TEST_SUITE_P(
    TokenPath, TurnEnds,
    ::testing::Values(
        TurnEndCase{.name = "the_final_replaces_the_streamed_words_and_the_turn_is_sealed",
                    .commits = kFromTheFinal,
                    .turn_ends = {"seal 3"},
                    .adopted_line = kAdoptedLine},
        TurnEndCase{.name = "with_turn_replace_off_the_buffer_goes_as_streamed",
                    .turn_replace = false,
                    .commits = kAsStreamed},
        TurnEndCase{.name = "without_a_turn_order_the_buffer_goes_as_streamed",
                    .turn_order = std::nullopt,
                    .commits = kAsStreamed,
                    .turn_ends = {"reconcile none"}},
        TurnEndCase{.name = "an_empty_final_leaves_the_streamed_words",
                    .turn_text = U"",
                    .revised = false,
                    .commits = kAsStreamed,
                    .turn_ends = {"seal 3"}},
        TurnEndCase{.name = "a_blank_final_leaves_the_streamed_words",
                    .turn_text = U"   ",
                    .commits = kAsStreamed,
                    .turn_ends = {"reconcile 3"}},
        TurnEndCase{.name = "a_final_without_a_transcript_leaves_the_streamed_words",
                    .turn_text = std::nullopt,
                    .commits = kAsStreamed,
                    .turn_ends = {"reconcile 3"}},
        TurnEndCase{.name = "after_the_turns_head_went_out_the_rest_goes_as_streamed_and_is_reconciled",
                    .head_dispatched_for = 3,
                    .commits = kAsStreamed,
                    .turn_ends = {"reconcile 3"}},
        TurnEndCase{.name = "after_the_turns_head_went_out_an_unrevised_turn_is_sealed",
                    .head_dispatched_for = 3,
                    .revised = false,
                    .commits = kAsStreamed,
                    .turn_ends = {"seal 3"}},
        TurnEndCase{.name = "a_carried_prefix_leads_the_final",
                    .carry = U"blood pressure",
                    .commits = {{BoundaryKind::HARD_PAUSE, "blood pressure the patient has pain"}},
                    .turn_ends = {"seal 3"},
                    .adopted_line = "DEZ end_of_turn (turn=3) \u2014 committing from the final [6 words, streamed=7, "
                                    "upstream_spellcheck=-]"},
        TurnEndCase{.name = "a_second_end_of_a_reconciled_turn_commits_but_reports_nothing",
                    .reconciled_turn = 3,
                    .commits = kFromTheFinal,
                    .adopted_line = kAdoptedLine},
        TurnEndCase{.name = "a_drained_buffer_only_reconciles",
                    .streamed = U"",
                    .turn_ends = {"reconcile 3"}},
        TurnEndCase{.name = "streaming_mode_commits_as_streamed_then_reconciles",
                    .final_only = false,
                    .commits = kAsStreamed,
                    .turn_ends = {"reconcile 3"}},
        TurnEndCase{.name = "a_held_command_leaves_the_turns_end_to_its_hold",
                    .final_only = false,
                    .streamed = U" select",
                    .turn_text = U"select"}),
    [](const ::testing::TestParamInfo<TurnEndCase>& info) { return info.param.name; });

// With sync slices the maximum-age commit also leaves a command waiting
// for its argument alone when no hold is armed (here: the buffer was
// streamed before a provider switch made the session sync-slice), so the
// command still runs once its argument arrives; streamed on, the same
// buffer is cut at its age ceiling.
TEST(TokenIntake, TheMaxAgeCutLeavesASyncCommandThatStillWaitsForItsArgument) {
  for (const bool switched_to_sync : {false, true}) {
    SCOPED_TRACE(switched_to_sync ? "switched to sync slices" : "streaming");
    TokenRig rig(true);
    // The test starts the age loop itself. The lambda refers to the rig, whose destructor cancels
    // the task before the rig is gone.
    rig.tasks.spawn("max_age_timer", [&rig](base::CancelToken token) { return rig.scheduler->max_age_timer_loop(token); });
    rig.token(U" select", false);
    // Changed after the token, so " select" entered the buffer as streamed text and no hold was
    // armed for it.
    rig.modes.sync_slice = switched_to_sync;
    // Eight virtual seconds in steps of 100 ms, enough for the streaming pass to reach its age
    // limit, which proves that the sync pass had the same chance.
    for (int step = 0; step < 80; ++step) rig.clock.advance(100);
    // Rules out the hold as the reason for the waiting seen below.
    ASSERT_FALSE(rig.hold->armed());
    if (!switched_to_sync) {
      EXPECT_EQ(rig.commits, (std::vector<Committed>{{BoundaryKind::MAX_AGE, "select"}}));
      continue;
    }
    EXPECT_TRUE(rig.commits.empty());
    EXPECT_EQ(rig.pending_raw(), " select");
    rig.token(U"the chest", false);
    // Up to one more second, longer than the 600 ms a growing selection waits; the loop stops at
    // the first commit.
    for (int step = 0; step < 10 && rig.commits.empty(); ++step) rig.clock.advance(100);
    EXPECT_EQ(rig.commits, (std::vector<Committed>{{BoundaryKind::HARD_PAUSE, "select the chest", true}}));
  }
}

// The turn receiving tokens is followed only with turn replace on, and
// only for numbered tokens.
TEST(TokenIntake, NumberedTokensNameTheirTurnWithTurnReplaceOn) {
  for (const bool turn_replace : {false, true}) {
    TokenRig rig;
    rig.modes.turn_replace = turn_replace;
    rig.token(U" the patient", false);
    // Built by hand because rig.token() would stamp turn 3.
    SttToken unnumbered;
    unnumbered.text = U" is";
    rig.intake->on_token(unnumbered);
    rig.token(U" stable", true);
    // Three tokens are sent and two are numbered, hence two entries of 3; the final counts like
    // any other numbered token.
    const std::vector<std::int64_t> expected = turn_replace ? std::vector<std::int64_t>{3, 3} : std::vector<std::int64_t>{};
    EXPECT_EQ(rig.token_turns, expected) << turn_replace;
  }
}

TEST(TokenIntake, RefusesMissingParts) {
  // Parts with nothing filled in fails at construction rather than at the first token. Not every
  // pointer is required: a rig without sync holds passes a null sync.
  EXPECT_THROW(TokenIntake(TokenIntake::Parts{}), std::invalid_argument);
}

}  // namespace
}  // namespace corvane

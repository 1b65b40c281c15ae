/*
 * Checks what a pause reading sets off: the order of the service calls, the new session state, and
 * which dispatch timers are cancelled or armed. A recording service turns each call into one line
 * of text, and the scheduler rig collects the commits, so a test compares both against literal
 * lists. The commit mode decides the path: with both flags off the handler dispatches locally, and
 * with either flag on it reports and leaves session and timers alone. Speech onset has its own,
 * much smaller entry point.
 */
#include "corvane/intake/pause_events.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvane/tests/fakes/dispatch_fakes.h"

namespace corvane {
namespace {

using Rig = test::SchedulerRig;

// Records every service call in order.
struct RecordingServices final : PauseEventServices {
  std::vector<std::string> calls;
  bool fail_report = false;

  // Uses the same wire names as the literal expectations, such as "hard_pause".
  static std::string name(PauseState s) { return std::string(wire_value(s)); }
  void turn_timing_on_pause(PauseState s, std::int64_t ts_ms, std::int64_t silence_ms) override {
    calls.push_back("timing " + name(s) + " " + std::to_string(ts_ms) + " " + std::to_string(silence_ms));
  }
  void report_vad_pause(PauseState s) override {
    // Thrown before the push, so a failed report leaves no line and the list ends with the call
    // before it.
    if (fail_report) throw std::runtime_error("client gone");
    calls.push_back("report " + name(s));
  }
  void report_speech_started() override { calls.push_back("speech started"); }
  void sync_slice_on_vad_pause(PauseState s) override { calls.push_back("slice " + name(s)); }
  void emit_audio_pause(const VadState& v) override { calls.push_back("audio.pause " + name(v.derived_state)); }
};

// The fixed time and silence reappear in the timing line as "5000 400". They are plain data here
// and do not move the rig's clock.
VadState reading(PauseState state) {
  VadState v;
  v.ts_ms = 5000;
  v.derived_state = state;
  v.silence_duration_ms = 400;
  return v;
}

// Arms the three timers the handler cancels, over a buffer old and stable
// enough that a pause dispatch commits at its first chance.
void arm_timers(Rig& rig) {
  rig.fill(U"the patient has pain today,", 6, 5000, 5000);
  rig.scheduler->schedule_soft_punct_dispatch(rig.pending.raw);
  rig.scheduler->schedule_command_continuation_dispatch(BoundaryKind::SENTENCE_END);
  rig.clock.settle();
}

TEST(PauseStateChange, LocalPauseDispatchPerNewState) {
  struct Case {
    PauseState from;
    PauseState to;
    bool changes;
    std::optional<BoundaryKind> armed;
  };
  using P = PauseState;
  // A pause is armed only for the soft and the hard state. Trailing and short pauses cancel the
  // old timers but arm nothing, and a repeated state changes no timer at all.
  const Case cases[] = {
      {P::HARD_PAUSE, P::SPEAKING, true, std::nullopt},
      {P::SPEAKING, P::TRAILING, true, std::nullopt},
      {P::SPEAKING, P::SHORT_PAUSE, true, std::nullopt},
      {P::SPEAKING, P::SOFT_PAUSE, true, BoundaryKind::SOFT_PAUSE},
      {P::SOFT_PAUSE, P::HARD_PAUSE, true, BoundaryKind::HARD_PAUSE},
      {P::SPEAKING, P::SPEAKING, false, std::nullopt},
      {P::SOFT_PAUSE, P::SOFT_PAUSE, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(wire_value(c.from)) + " -> " + std::string(wire_value(c.to)));
    Rig rig;
    RecordingServices services;
    // Set before the handler runs, since it compares the new state with the one in the session.
    rig.session.pause_state = c.from;
    arm_timers(rig);
    on_pause_state_change(c.to, reading(c.to), {}, rig.session, services, *rig.scheduler);

    std::vector<std::string> calls = {"timing " + std::string(wire_value(c.to)) + " 5000 400",
                                      "report " + std::string(wire_value(c.to))};
    // Timing and report go out for each reading, while the audio pause event needs a real change
    // of state.
    if (c.changes) calls.push_back("audio.pause " + std::string(wire_value(c.to)));
    EXPECT_EQ(services.calls, calls);
    EXPECT_EQ(rig.session.pause_state, c.to);
    EXPECT_EQ(rig.scheduler->has_pending_soft_punct_dispatch(), !c.changes);
    EXPECT_EQ(rig.scheduler->has_pending_cmd_continuation(), !c.changes);
    EXPECT_EQ(rig.scheduler->has_pending_pause_dispatch(), c.armed.has_value());
    // In an unchanged row the old timers are still armed, so letting the clock run would test them
    // and not the handler.
    if (!c.changes) continue;
    // Twice the 50 ms a pause dispatch needs over such a buffer. In the rows without an armed
    // pause it shows that the cancelled timers do not fire either.
    rig.clock.advance(100);
    if (c.armed) {
      ASSERT_EQ(rig.commits.size(), 1u);
      EXPECT_EQ(rig.commits[0].kind, c.armed);
    } else {
      EXPECT_TRUE(rig.commits.empty());
    }
  }
}

TEST(PauseStateChange, AHardPauseReplacesTheSoftPauseDispatchAndSpeechCancelsIt) {
  Rig rig;
  RecordingServices services;
  rig.fill(U"the patient is stable.", 4, 5000, 5000);
  on_pause_state_change(PauseState::SOFT_PAUSE, reading(PauseState::SOFT_PAUSE), {}, rig.session, services,
                        *rig.scheduler);
  // Falls inside the soft pause's 50 ms, so that dispatch is still waiting when the hard pause
  // comes.
  rig.clock.advance(20);
  on_pause_state_change(PauseState::HARD_PAUSE, reading(PauseState::HARD_PAUSE), {}, rig.session, services,
                        *rig.scheduler);
  rig.clock.advance(100);
  ASSERT_EQ(rig.commits.size(), 1u);
  EXPECT_EQ(rig.commits[0].kind, BoundaryKind::HARD_PAUSE);
  // The delay starts anew with the hard pause: 20 + 50 = 70. A surviving soft dispatch would have
  // committed at 50 with the wrong kind.
  EXPECT_EQ(rig.commits[0].at, 70);

  rig.fill(U"the patient is stable.", 4, 5000, 5000);
  on_pause_state_change(PauseState::SOFT_PAUSE, reading(PauseState::SOFT_PAUSE), {}, rig.session, services,
                        *rig.scheduler);
  on_pause_state_change(PauseState::SPEAKING, reading(PauseState::SPEAKING), {}, rig.session, services,
                        *rig.scheduler);
  EXPECT_FALSE(rig.scheduler->has_pending_pause_dispatch());
  // The count stays at the one commit of the first half, so the soft pause ended by speech left
  // nothing behind.
  rig.clock.advance(1000);
  EXPECT_EQ(rig.commits.size(), 1u);
}

TEST(PauseStateChange, OtherModesLeaveTheSessionAndTheTimersAlone) {
  struct Case {
    const char* name;
    CommitModeFlags modes;
    std::vector<std::string> calls;
  };
  // The first flag adds the slice call, between the report and the audio pause event. With both
  // flags on the calls are those of the first flag alone.
  const Case cases[] = {
      {"sync slices", {true, false},
       {"timing hard_pause 5000 400", "report hard_pause", "slice hard_pause", "audio.pause hard_pause"}},
      {"sync slices win over endpointing", {true, true},
       {"timing hard_pause 5000 400", "report hard_pause", "slice hard_pause", "audio.pause hard_pause"}},
      {"provider endpointing", {false, true},
       {"timing hard_pause 5000 400", "report hard_pause", "audio.pause hard_pause"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    RecordingServices services;
    arm_timers(rig);
    on_pause_state_change(PauseState::HARD_PAUSE, reading(PauseState::HARD_PAUSE), c.modes, rig.session, services,
                          *rig.scheduler);
    // A repeated state is reported again in these modes.
    on_pause_state_change(PauseState::HARD_PAUSE, reading(PauseState::HARD_PAUSE), c.modes, rig.session, services,
                          *rig.scheduler);
    std::vector<std::string> twice = c.calls;
    twice.insert(twice.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(services.calls, twice);
    // The test never set a state, so this is the rig's initial one. As it is not updated, the
    // second hard pause repeats the audio pause event too, which the local mode would leave out.
    EXPECT_EQ(rig.session.pause_state, PauseState::SPEAKING);
    EXPECT_TRUE(rig.scheduler->has_pending_soft_punct_dispatch());
    EXPECT_TRUE(rig.scheduler->has_pending_cmd_continuation());
    EXPECT_FALSE(rig.scheduler->has_pending_pause_dispatch());
  }
}

// The exception reaches the caller, and because the report comes before the state change and the
// dispatch, neither has happened by then.
TEST(PauseStateChange, AFailingServiceStopsTheLaterSteps) {
  Rig rig;
  RecordingServices services;
  services.fail_report = true;
  rig.fill(U"the patient is stable.", 4, 5000, 5000);
  EXPECT_THROW(on_pause_state_change(PauseState::HARD_PAUSE, reading(PauseState::HARD_PAUSE), {}, rig.session,
                                     services, *rig.scheduler),
               std::runtime_error);
  EXPECT_EQ(services.calls, std::vector<std::string>{"timing hard_pause 5000 400"});
  EXPECT_EQ(rig.session.pause_state, PauseState::SPEAKING);
  EXPECT_FALSE(rig.scheduler->has_pending_pause_dispatch());
}

TEST(SpeechOnset, OnlyReportsToTheRecogniser) {
  Rig rig;
  RecordingServices services;
  rig.session.pause_state = PauseState::HARD_PAUSE;
  // Takes only the services, so it has no access to session or scheduler. The state changes later,
  // through a pause reading.
  on_speech_onset(services);
  EXPECT_EQ(services.calls, std::vector<std::string>{"speech started"});
  EXPECT_EQ(rig.session.pause_state, PauseState::HARD_PAUSE);
}

}  // namespace
}  // namespace corvane

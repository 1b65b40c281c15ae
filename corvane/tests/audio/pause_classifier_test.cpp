// The pause classifier on a fake clock: the two debounces, the pause depths
// with the engine's thresholds measured on the audio however fast frames
// are classified, the energy gate, the counters, the handler order, the
// telemetry lines, reset, threshold writes (from another thread too), a
// wall-clock step during a pause, and the tuning read from the environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/log.h"
#include "corvane/audio/pause_classifier.h"
#include "platform/tests/fakes/scoped_env.h"

namespace corvane {
namespace {

using platform::env::ScopedEnv;

// Drives a PauseClassifier frame by frame with chosen speech probabilities and checks what it
// reports. The fixture's make() builds a classifier whose handlers write into the shared events
// and whose two clocks read the shared fake clock; frame() then moves that clock and feeds one
// loud frame. With the default tuning two speech frames in a row confirm speech, and the third
// silent frame in a row starts the silence timer at zero. Each silent frame after that adds 32 ms,
// so the expected silences are multiples of 32.
constexpr double kSpeech = 0.9;
constexpr double kSilence = 0.05;

// Wall time and monotonic time are held apart, so that a test can step wall_ms alone while mono_s
// runs on evenly.
struct FakeClock {
  std::int64_t wall_ms = 1'700'000'000'000;
  double mono_s = 500.0;
  void advance_ms(std::int64_t ms) {
    wall_ms += ms;
    mono_s += static_cast<double>(ms) / 1000.0;
  }
  // The returned functions capture this object by pointer: they see each later advance, but the
  // FakeClock has to stay in place and outlive the classifiers that use them.
  VadClock clock() {
    return VadClock{[this] { return wall_ms; }, [this] { return mono_s; }};
  }
};

std::vector<std::int16_t> loud_frame() { return std::vector<std::int16_t>(512, 3000); }  // RMS ~0.09

// One list holds both kinds of call, which is what shows that an onset came before a change.
// Nothing clears the record between two classifiers of the same test.
struct Events {
  std::vector<std::pair<PauseState, VadState>> changes;
  std::vector<std::string> order;  // "onset" and "change:<state>"
  int onsets = 0;
};

class ClassifierTest : public ::testing::Test {
 protected:
  // The default pause lengths fall between frame boundaries: 400 ms is first reached at 13 x 32 =
  // 416 ms and 665 ms at 21 x 32 = 672 ms. The handlers capture the fixture, so the classifier
  // must not outlive it.
  PauseClassifier make(double soft = 400.0, double hard = 665.0, VadTuning tuning = VadTuning{}) {
    PauseClassifierOptions options;
    options.soft_pause_ms = soft;
    options.hard_pause_ms = hard;
    options.on_state_change = [this](PauseState state, const VadState& reading) {
      events.changes.emplace_back(state, reading);
      events.order.push_back("change:" + std::string(wire_value(state)));
    };
    options.on_speech_onset = [this] {
      ++events.onsets;
      events.order.push_back("onset");
    };
    options.tuning = tuning;
    options.clock = clock.clock();
    return PauseClassifier(std::move(options));
  }
  // One frame 32 ms after the previous one.
  VadState frame(PauseClassifier& c, double prob, std::int64_t step_ms = 32) {
    // The clock moves before the update, so the reading is stamped with the new time. step_ms
    // changes only the clock; the frame still holds 512 samples.
    clock.advance_ms(step_ms);
    const std::vector<std::int16_t> pcm = loud_frame();
    return c.update(prob, pcm);
  }

  FakeClock clock;
  Events events;
};

TEST_F(ClassifierTest, SpeechIsConfirmedAfterTwoFramesWithOneOnsetAndNoClassChange) {
  PauseClassifier c = make();
  EXPECT_EQ(c.state(), PauseState::SPEAKING);
  frame(c, kSpeech);
  EXPECT_EQ(events.onsets, 0);
  frame(c, kSpeech);
  frame(c, kSpeech);
  EXPECT_EQ(events.onsets, 1);
  EXPECT_TRUE(events.changes.empty());
  EXPECT_EQ(c.speech_duration_ms(), 96);
}

TEST_F(ClassifierTest, SilenceTimerStartsAtTheThirdSilentFrameAndTrailingFollows) {
  PauseClassifier c = make();
  frame(c, kSpeech);
  frame(c, kSpeech);
  frame(c, kSilence);
  frame(c, kSilence);
  EXPECT_TRUE(events.changes.empty());
  const VadState confirming = frame(c, kSilence);
  // The third silent frame completes the debounce and only starts the timer, so the silence heard
  // so far is not counted and the class stays speaking.
  EXPECT_EQ(confirming.silence_duration_ms, 0);
  EXPECT_EQ(confirming.derived_state, PauseState::SPEAKING);
  EXPECT_TRUE(events.changes.empty());
  // The clock moves by 1 ms here but the reading grows by a whole frame, 32 ms, because silence is
  // measured on the audio and not by elapsed time.
  const VadState next = frame(c, kSilence, 1);
  EXPECT_EQ(next.derived_state, PauseState::TRAILING);
  EXPECT_EQ(next.silence_duration_ms, 32);
  ASSERT_EQ(events.changes.size(), 1u);
  EXPECT_EQ(events.changes[0].first, PauseState::TRAILING);
}

// A busy machine classifies frames slower than they are spoken, or in a
// burst after a stall: the pause is as long as its audio all the same, so
// a 224 ms pause never becomes a hard pause (which would end the speaker's
// turn mid-sentence) nor goes unnoticed.
TEST_F(ClassifierTest, ThePauseFollowsTheAudioHoweverFastTheFramesAreClassified) {
  struct Case {
    const char* name;
    std::int64_t step_ms;
  };
  const Case cases[] = {{"in real time", 32}, {"slower than spoken", 200}, {"in a burst", 0}};
  for (const Case& k : cases) {
    PauseClassifier c = make();
    frame(c, kSpeech, k.step_ms);
    frame(c, kSpeech, k.step_ms);
    VadState reading;
    // The third of the ten silent frames starts the timer and seven follow: 7 x 32 = 224 ms. Timed
    // by the clock, the same frames would give 7 x 200 = 1400 ms in the slow case, a hard pause,
    // and 0 ms in the burst.
    for (int i = 0; i < 10; ++i) reading = frame(c, kSilence, k.step_ms);
    EXPECT_EQ(reading.silence_duration_ms, 224) << k.name;
    EXPECT_EQ(c.state(), PauseState::SHORT_PAUSE) << k.name;
  }
}

TEST_F(ClassifierTest, EngineThresholdsGiveShortSoftAndHardPauseWithOneChangeAndLineEach) {
  base::log::Capture capture;
  PauseClassifier c = make();
  for (int i = 0; i < 3; ++i) frame(c, kSilence);  // the third starts the timer
  for (int i = 0; i < 25; ++i) frame(c, kSilence);
  struct Expected {
    PauseState state;
    std::int64_t silence_ms;
  };
  // Each entry is the first multiple of 32 in its class. Short pause begins at 160 since 128 is
  // still trailing, soft at 416 since 384 is below 400, and hard at 672 since 640 is below 665.
  const std::vector<Expected> expected = {{PauseState::TRAILING, 32},
                                          {PauseState::SHORT_PAUSE, 160},
                                          {PauseState::SOFT_PAUSE, 416},
                                          {PauseState::HARD_PAUSE, 672}};
  ASSERT_EQ(events.changes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(events.changes[i].first, expected[i].state) << i;
    EXPECT_EQ(events.changes[i].second.silence_duration_ms, expected[i].silence_ms) << i;
    EXPECT_EQ(events.changes[i].second.derived_state, expected[i].state) << i;
  }
  const std::vector<std::string> lines = capture.messages("corvane.vad");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "VAD pause: speaking \u2192 trailing (silence=32ms, prob=0.050, energy=0.09155)",
                       "VAD pause: trailing \u2192 short_pause (silence=160ms, prob=0.050, energy=0.09155)",
                       "VAD pause: short_pause \u2192 soft_pause (silence=416ms, prob=0.050, energy=0.09155)",
                       "VAD pause: soft_pause \u2192 hard_pause (silence=672ms, prob=0.050, energy=0.09155)",
                   }));
}

TEST_F(ClassifierTest, ThresholdAndSignalLevelAreInclusive) {
  VadTuning tuning;
  const std::vector<std::int16_t> pcm(512, 100);
  // The limit is taken from frame_energy itself, so both sides of the comparison are the same
  // double and equality is exact. The probability used further down is the next smaller double,
  // the least step that must fail.
  tuning.min_signal_energy = frame_energy(pcm);
  PauseClassifier c = make(400.0, 665.0, tuning);
  const VadState reading = c.update(tuning.speech_threshold, pcm);
  EXPECT_TRUE(reading.is_speech);
  EXPECT_EQ(c.signal_frames(), 1);
  EXPECT_EQ(c.silero_speech_frames(), 1);
  const VadState below = c.update(std::nextafter(tuning.speech_threshold, 0.0), pcm);
  EXPECT_FALSE(below.is_speech);
}

TEST_F(ClassifierTest, EnergyGateSuppressesAQuietCandidateOnlyWhenEnabled) {
  struct Case {
    bool gate;
    bool is_speech;
    std::int64_t speech_ms;
    bool gate_line;
  };
  for (const Case& k : {Case{true, false, 0, true}, Case{false, true, 32, false}}) {
    base::log::set_threshold(base::log::Level::debug);
    base::log::Capture capture;
    VadTuning tuning;
    tuning.energy_gate_enabled = k.gate;
    PauseClassifier c = make(400.0, 665.0, tuning);
    const std::vector<std::int16_t> quiet(512, 33);  // level ~0.001
    clock.advance_ms(32);
    const VadState reading = c.update(0.9, quiet);
    base::log::set_threshold(base::log::Level::info);
    EXPECT_EQ(reading.is_speech, k.is_speech) << k.gate;
    // The gate acts on is_speech and the speech duration. The candidate count and the first-speech
    // stamp follow the probability alone, so they are the same with the gate on or off.
    EXPECT_EQ(c.silero_speech_frames(), 1);
    EXPECT_EQ(c.first_speech_frame_ts_ms(), clock.wall_ms);
    EXPECT_EQ(c.speech_duration_ms(), k.speech_ms);
    EXPECT_EQ(c.signal_frames(), 0);
    const std::vector<std::string> lines = capture.messages("corvane.vad");
    const bool has_gate_line =
        std::find(lines.begin(), lines.end(),
                  "Energy gate: prob=0.900 but energy=0.00101 < 0.002 \u2014 suppressed") != lines.end();
    EXPECT_EQ(has_gate_line, k.gate_line);
  }
}

TEST_F(ClassifierTest, FrameWithoutSamplesCountsNoAudioButAFullFrameOfSpeech) {
  VadTuning tuning;
  tuning.energy_gate_enabled = false;
  PauseClassifier c = make(400.0, 665.0, tuning);
  // Without samples there is no level to measure, so the audio counters and the peak stay at zero,
  // while the speech duration still grows by a nominal 32 ms.
  const VadState reading = c.update(0.9);
  EXPECT_TRUE(reading.is_speech);
  EXPECT_EQ(c.audio_frames(), 0);
  EXPECT_EQ(c.signal_frames(), 0);
  EXPECT_EQ(c.peak_energy(), 0.0);
  EXPECT_EQ(c.speech_duration_ms(), 32);
  // With the gate on a frame without samples is never speech.
  PauseClassifier gated = make();
  EXPECT_FALSE(gated.update(0.9).is_speech);
}

TEST_F(ClassifierTest, SingleSpeechFrameInAHardPauseKeepsTheClassAndTheTimer) {
  PauseClassifier c = make();
  for (int i = 0; i < 26; ++i) frame(c, kSilence);
  ASSERT_EQ(c.state(), PauseState::HARD_PAUSE);
  const std::int64_t before = c.silence_duration_ms();
  // The pause stands at 23 x 32 = 736 ms, and one speech frame is too few to confirm speech. Its
  // reading repeats 736 rather than 768, though its 32 ms are counted once silence has lasted
  // three frames again: 736 + 4 x 32 = 864.
  const VadState blip = frame(c, kSpeech);
  EXPECT_TRUE(blip.is_speech);
  EXPECT_EQ(blip.derived_state, PauseState::HARD_PAUSE);
  EXPECT_EQ(blip.silence_duration_ms, before);
  frame(c, kSilence);
  frame(c, kSilence);
  const VadState resumed = frame(c, kSilence);
  // Four frames later, measured from the first start.
  EXPECT_EQ(resumed.silence_duration_ms, before + 4 * 32);
  EXPECT_EQ(c.state(), PauseState::HARD_PAUSE);
}

TEST_F(ClassifierTest, OneSilentFrameBetweenRunsGivesASecondOnsetWithoutAClassChange) {
  PauseClassifier c = make();
  frame(c, kSpeech);
  frame(c, kSpeech);
  frame(c, kSilence);
  // The silent frame broke the speech run, so this frame is the first of a new one and brings no
  // onset yet. One silent frame is too short to start the timer, so speaking was never left.
  frame(c, kSpeech);
  EXPECT_EQ(events.onsets, 1);
  frame(c, kSpeech);
  EXPECT_EQ(events.onsets, 2);
  EXPECT_TRUE(events.changes.empty());
  EXPECT_EQ(c.state(), PauseState::SPEAKING);
}

TEST_F(ClassifierTest, ReturningFromAPauseCallsOnsetBeforeTheChangeToSpeaking) {
  PauseClassifier c = make();
  for (int i = 0; i < 10; ++i) frame(c, kSilence);
  events.order.clear();
  events.changes.clear();
  frame(c, kSpeech);
  EXPECT_TRUE(events.order.empty());
  frame(c, kSpeech);
  EXPECT_EQ(events.order, (std::vector<std::string>{"onset", "change:speaking"}));
  ASSERT_EQ(events.changes.size(), 1u);
  EXPECT_EQ(events.changes[0].second.silence_duration_ms, 0);
  EXPECT_EQ(events.changes[0].second.derived_state, PauseState::SPEAKING);
  EXPECT_EQ(events.changes[0].second.ts_ms, clock.wall_ms);
}

TEST_F(ClassifierTest, TelemetryLineEveryEighthFrameShowsTheStateBeforeTheFrame) {
  base::log::set_threshold(base::log::Level::debug);
  base::log::Capture capture;
  PauseClassifier c = make();
  // Frame 8 lies five frames past the timer's start, 160 ms, and frame 16 thirteen past it, 416
  // ms. Each line is written before its frame is counted and so shows 128 and 384 ms.
  for (int i = 0; i < 16; ++i) frame(c, kSilence);
  base::log::set_threshold(base::log::Level::info);
  std::vector<std::string> telemetry;
  for (const std::string& line : capture.messages("corvane.vad")) {
    if (line.rfind("VAD frame #", 0) == 0) telemetry.push_back(line);
  }
  // Frame 8 reaches the short pause itself; its line still shows trailing.
  EXPECT_EQ(telemetry, (std::vector<std::string>{
                           "VAD frame #8: prob=0.050 energy=0.09155 is_speech=False state=trailing silence=128ms",
                           "VAD frame #16: prob=0.050 energy=0.09155 is_speech=False state=short_pause silence=384ms",
                       }));
}

TEST_F(ClassifierTest, ResetDuringAPauseCallsNothingAndZeroesEveryCounter) {
  PauseClassifier c = make();
  frame(c, kSpeech);
  frame(c, kSpeech);
  for (int i = 0; i < 10; ++i) frame(c, kSilence);
  // The pause is at 224 ms, so reset moves the class back to speaking without reporting a change:
  // code that follows the state through the handler is not told.
  const std::size_t changes = events.changes.size();
  c.reset();
  EXPECT_EQ(events.changes.size(), changes);
  EXPECT_EQ(c.state(), PauseState::SPEAKING);
  EXPECT_EQ(c.silence_duration_ms(), 0);
  EXPECT_EQ(c.speech_duration_ms(), 0);
  EXPECT_EQ(c.audio_frames(), 0);
  EXPECT_EQ(c.signal_frames(), 0);
  EXPECT_EQ(c.peak_energy(), 0.0);
  EXPECT_EQ(c.silero_speech_frames(), 0);
  EXPECT_EQ(c.first_speech_frame_ts_ms(), 0);
  EXPECT_EQ(c.last_speech_frame_ts_ms(), 0);
  EXPECT_EQ(c.last_speech_frame_mono(), 0.0);
  // The debounce starts over too: two silent frames change nothing.
  frame(c, kSilence);
  frame(c, kSilence);
  EXPECT_EQ(c.state(), PauseState::SPEAKING);
  EXPECT_EQ(events.changes.size(), changes);
}

TEST_F(ClassifierTest, LoweredHardPauseTakesEffectAtTheNextConfirmedSilentFrame) {
  PauseClassifier c = make();
  for (int i = 0; i < 10; ++i) frame(c, kSilence);
  ASSERT_EQ(c.state(), PauseState::SHORT_PAUSE);
  // The next frame brings 256 ms: over the new hard length but under the soft 400, so the hard
  // length takes precedence even when it is the smaller.
  c.hard_pause_ms = 100.0;
  frame(c, kSilence);
  EXPECT_EQ(c.state(), PauseState::HARD_PAUSE);
}

TEST_F(ClassifierTest, KnobsWrittenFromAnotherThreadAreReadWholeAndRuleTheNextFrame) {
  PauseClassifier c = make();
  const PauseKnobs a{250.0, 700.0, 0.3};
  const PauseKnobs b{400.0, 1000.0, 0.5};
  const PauseKnobs last{50.0, 100.0, 0.95};
  // Written before the thread starts, otherwise the knobs given to the constructor could be seen
  // first and counted as torn.
  c.set_knobs(a);
  const base::log::Level threshold = base::log::threshold();
  base::log::set_threshold(base::log::Level::warning);  // the pause lines of many cycles

  // The writer keeps pace with the frames, so that writes and frames
  // interleave however the two threads are scheduled.
  constexpr int kWrites = 2000;
  std::atomic<int> frames{0};
  std::atomic<int> written{0};
  std::thread writer([&] {
    // Write i waits for i frames, while the frames go on until all 2000 counted writes are seen.
    // If the frame loop stops at its own bound, the frame count is already high enough to let the
    // writer finish, so the join cannot hang.
    for (int i = 0; i < kWrites; ++i) {
      while (frames.load(std::memory_order_acquire) < i) std::this_thread::yield();
      c.set_knobs(i % 2 == 0 ? b : a);
      written.store(i + 1, std::memory_order_release);
    }
    c.set_knobs(last);
  });
  const auto was_written = [&](double PauseKnobs::*knob, const PauseKnobs& seen) {
    return seen.*knob == a.*knob || seen.*knob == b.*knob || seen.*knob == last.*knob;
  };
  bool torn = false;
  // Pauses that reach past both hard lengths, broken by speech, so that
  // every class boundary is read while the knobs change.
  for (int n = 0; written.load(std::memory_order_acquire) < kWrites && n < 10'000'000; ++n) {
    // Of 40 frames 36 are silent: the third starts the timer and 33 follow, 33 x 32 = 1056 ms,
    // past the longer hard length of 1000. The four speech frames are enough to confirm speech and
    // end the pause.
    frame(c, n % 40 < 36 ? kSilence : kSpeech);
    const PauseKnobs seen = c.knobs();
    for (double PauseKnobs::*knob : {&PauseKnobs::soft_pause_ms, &PauseKnobs::hard_pause_ms,
                                     &PauseKnobs::speech_threshold}) {
      torn = torn || !was_written(knob, seen);
    }
    frames.store(n + 1, std::memory_order_release);
  }
  writer.join();
  base::log::set_threshold(threshold);
  EXPECT_FALSE(torn);
  EXPECT_EQ(c.knobs(), last);
  // The writer's last threshold rules the next frame: a probability that was
  // speech under both earlier ones no longer is.
  EXPECT_FALSE(frame(c, kSpeech).is_speech);
  EXPECT_TRUE(frame(c, 0.96).is_speech);
}

TEST_F(ClassifierTest, WallClockStepsDoNotMoveThePauseClassesButStampTheReadings) {
  PauseClassifier c = make();
  for (int i = 0; i < 4; ++i) frame(c, kSilence);
  ASSERT_EQ(c.state(), PauseState::TRAILING);
  // The system clock is set back an hour, then forward a day.
  clock.wall_ms -= 3'600'000;
  // The silence goes on from 32 to 64 ms as if nothing had happened, while the stamp shows the
  // hour lost. After the jump forward it is 96 ms, not a day.
  VadState reading = frame(c, kSilence);
  EXPECT_EQ(reading.silence_duration_ms, 64);
  EXPECT_EQ(reading.ts_ms, clock.wall_ms);
  EXPECT_EQ(c.state(), PauseState::TRAILING);
  clock.wall_ms += 86'400'000;
  reading = frame(c, kSilence);
  EXPECT_EQ(reading.silence_duration_ms, 96);
  EXPECT_EQ(c.state(), PauseState::TRAILING);
  frame(c, kSpeech);
  frame(c, kSpeech);
  EXPECT_EQ(c.last_speech_frame_ts_ms(), clock.wall_ms);
  EXPECT_DOUBLE_EQ(c.last_speech_frame_mono(), clock.mono_s);
}

TEST(VadTuningFromEnv, ReadsClampsAndFallsBack) {
  struct Case {
    ScopedEnv::Vars env;
    VadTuning expected;
  };
  const auto with = [](auto change) {
    VadTuning t;
    change(t);
    return t;
  };
  // Surrounding blanks are accepted, and numbers out of range are pulled to the nearer limit: 7
  // becomes 1.0, 0 frames become 1 and 99 become 50. Text that does not parse, such as 1.5 for
  // whole milliseconds, leaves the default.
  const std::vector<Case> cases = {
      {{}, VadTuning{}},
      {{{"VAD_SPEECH_THRESHOLD", " 0.5 "}, {"VAD_MIN_SIGNAL_ENERGY", "0.01"}},
       with([](VadTuning& t) { t.speech_threshold = 0.5, t.min_signal_energy = 0.01; })},
      {{{"VAD_SPEECH_THRESHOLD", "7"}, {"VAD_MIN_SILENCE_FRAMES", "0"}, {"VAD_MIN_SPEECH_FRAMES", "99"}},
       with([](VadTuning& t) { t.speech_threshold = 1.0, t.min_silence_frames = 1, t.min_speech_frames = 50; })},
      {{{"VAD_ENERGY_GATE_ENABLED", "off"}, {"VAD_TELEMETRY_EVERY_N_FRAMES", "0"}, {"VAD_SHORT_PAUSE_MS", "5000"}},
       with([](VadTuning& t) { t.energy_gate_enabled = false, t.telemetry_every_n_frames = 1, t.default_short_pause_ms = 1000; })},
      {{{"VAD_SPEECH_THRESHOLD", "high"}, {"VAD_SHORT_PAUSE_MS", "1.5"}, {"VAD_ENERGY_GATE_ENABLED", "maybe"}},
       VadTuning{}},
  };
  for (const Case& k : cases) {
    // The variables are cleared first, so a value in the machine's own environment cannot leak
    // into a case. The case's values are appended after, which can list a name twice, and the
    // later entry has to win.
    ScopedEnv::Vars vars = {{"VAD_SPEECH_THRESHOLD", std::nullopt},         {"VAD_MIN_SIGNAL_ENERGY", std::nullopt},
                            {"VAD_ENERGY_GATE_ENABLED", std::nullopt},      {"VAD_TELEMETRY_EVERY_N_FRAMES", std::nullopt},
                            {"VAD_MIN_SILENCE_FRAMES", std::nullopt},       {"VAD_MIN_SPEECH_FRAMES", std::nullopt},
                            {"VAD_SHORT_PAUSE_MS", std::nullopt}};
    vars.insert(vars.end(), k.env.begin(), k.env.end());
    ScopedEnv env(vars);
    EXPECT_EQ(VadTuning::from_env(), k.expected) << (k.env.empty() ? "<unset>" : k.env.front().first);
  }
}

TEST(FrameEnergy, IsTheRmsOnAFullScaleOfOne) {
  // An empty frame gives zero rather than a division by its length. The most negative sample is
  // exactly full scale, 32768 / 32768 = 1.
  EXPECT_EQ(frame_energy({}), 0.0);
  const std::vector<std::int16_t> full(512, -32768);
  EXPECT_DOUBLE_EQ(frame_energy(full), 1.0);
  const std::vector<std::int16_t> square = {16384, -16384, 16384, -16384};
  EXPECT_DOUBLE_EQ(frame_energy(square), 0.5);
}

}  // namespace
}  // namespace corvane

// The back-pressure verdicts: one tick's sample judged with its reasons,
// the hysteresis that publishes a changed level only after a streak of
// ticks at it, the session roll-up, and the per-session monitor task with
// a failing probe or sink.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "base/log.h"
#include "base/task_group.h"
#include "corvane/diagnostics/pipeline_pressure.h"
#include "corvane/diagnostics/pressure_monitor.h"
#include "platform/tests/fakes/fake_environment.h"

namespace corvane {
namespace {

using base::Json;

// Tests the pressure code in layers: judge_sample() turns one sample into a state with reasons,
// PressureJudge turns a series of samples into published transitions, and PipelinePressureMonitor
// takes samples from a probe, feeds the judge and passes transitions to a sink. Clocks are lambdas
// over plain values, and ticks are direct calls or a hand-set event, so nothing waits for real
// time. The samples built here set only the backlog fields; the rest keep defaults that judge as
// ok.
PressureSample backlog(double seconds, std::int64_t dropped_ms = 0) {
  PressureSample sample;
  sample.stt_backlog_s = seconds;
  sample.stt_dropped_ms_delta = dropped_ms;
  return sample;
}

// One sample for each level under the default thresholds: 0.2 s is below the 1.5 s bound, 2.0 s
// lies between 1.5 and 3.0, and the third is critical for its dropped audio alone.
const PressureSample kOk = backlog(0.2);
const PressureSample kDegraded = backlog(2.0);
const PressureSample kCritical = backlog(4.0, 64);

TEST(JudgeSample, TheRecognitionBacklogJudgesDropsFirstThenTheUnsentSeconds) {
  struct Case {
    PressureSample sample;
    std::string state;
    std::vector<std::string> reasons;
  };
  // The full value is judged while the text shows one decimal, so 3.0 and 3.04 give the same
  // reason but different states. Each entry spells out Case so that std::array can deduce its
  // element type and size.
  const std::array cases{
      Case{backlog(0.0), "ok", {}},
      Case{backlog(1.5), "ok", {}},  // the bounds are strict
      Case{backlog(1.6), "degraded", {"STT backlog 1.6s unsent"}},
      Case{backlog(3.0), "degraded", {"STT backlog 3.0s unsent"}},
      Case{backlog(3.04), "critical", {"STT backlog 3.0s unsent"}},
      // Any dropped audio is critical at once, and no backlog reason follows.
      Case{backlog(4.0, 32), "critical", {"STT backlog dropped 32ms of audio"}},
      Case{backlog(0.1, 1), "critical", {"STT backlog dropped 1ms of audio"}},
  };
  for (const Case& c : cases) {
    const PressureVerdict verdict = judge_sample(c.sample, PressureThresholds{});
    EXPECT_EQ(verdict.state, c.state) << c.sample.stt_backlog_s;
    EXPECT_EQ(verdict.reasons, c.reasons) << c.sample.stt_backlog_s;
    EXPECT_EQ(verdict.is_ok(), c.state == "ok");
    // The verdict carries the sample it was made from.
    EXPECT_EQ(verdict.sample, c.sample);
  }
}

// Builds a default sample and lets the caller change only the fields a case is about. The
// parameter is a plain function pointer, so the lambdas passed in cannot capture anything.
PressureSample with(void (*set)(PressureSample&)) {
  PressureSample sample;
  set(sample);
  return sample;
}

TEST(JudgeSample, EachStageIsJudgedAgainstItsBoundsInCheckOrder) {
  struct Case {
    const char* name;
    PressureSample sample;
    std::string state;
    std::vector<std::string> reasons;
  };
  // Reasons follow a fixed order: loop lag, recognition backlog, phone-audio queue, VAD, noise
  // canceller. A stage within its bounds adds none, so the ok cases expect an empty list.
  const std::array cases{
      Case{"all quiet", PressureSample{}, "ok", {}},
      Case{"lag at the degraded bound", with([](PressureSample& s) { s.loop_lag_p95_ms = 100.0; }), "ok", {}},
      Case{"lag at the critical bound", with([](PressureSample& s) { s.loop_lag_p95_ms = 250.0; }), "degraded",
           {"event loop lag p95 250ms"}},
      Case{"lag over it", with([](PressureSample& s) { s.loop_lag_p95_ms = 250.1; }), "critical",
           {"event loop lag p95 250ms"}},
      Case{"queue half full", with([](PressureSample& s) {
             // 10 / 20 is exactly half and already degraded: this bound is inclusive, unlike the
             // strict lag, backlog and VAD bounds.
             s.ingest_queue_depth = 10;
             s.ingest_queue_capacity = 20;
           }),
           "degraded", {"phone-audio queue 10/20 deep"}},
      Case{"queue just under half", with([](PressureSample& s) {
             s.ingest_queue_depth = 9;
             s.ingest_queue_capacity = 20;
           }),
           "ok", {}},
      Case{"queue of no capacity", with([](PressureSample& s) {
             // A capacity of 0 gives no usable ratio, so the depth is not judged at all.
             s.ingest_queue_depth = 10;
             s.ingest_queue_capacity = 0;
           }),
           "ok", {}},
      Case{"queue without a capacity", with([](PressureSample& s) { s.ingest_queue_depth = 10; }), "ok", {}},
      Case{"dropped phone frames leave the depth unjudged", with([](PressureSample& s) {
             // The queue is completely full here, yet only the drop is reported, because dropped
             // frames settle this stage before its depth is looked at.
             s.ingest_queue_depth = 20;
             s.ingest_queue_capacity = 20;
             s.ingest_dropped_delta = 3;
           }),
           "critical", {"phone-audio worker dropped 3 frames"}},
      Case{"VAD at its degraded bound", with([](PressureSample& s) { s.vad_latency_p95_ms = 32.0; }), "ok", {}},
      Case{"VAD slow", with([](PressureSample& s) { s.vad_latency_p95_ms = 40.4; }), "degraded",
           {"VAD inference p95 40ms"}},
      Case{"VAD stalled", with([](PressureSample& s) { s.vad_latency_p95_ms = 100.4; }), "critical",
           {"VAD inference p95 100ms"}},
      Case{"noise canceller at half a frame", with([](PressureSample& s) {
             // The cost is judged as a share of the frame: 5.0 / 10.0 = 0.5 sits on the strict
             // bound and stays ok.
             s.krisp_process_ms_avg = 5.0;
             s.krisp_frame_ms = 10.0;
           }),
           "ok", {}},
      Case{"noise canceller over half", with([](PressureSample& s) {
             s.krisp_process_ms_avg = 6.04;
             s.krisp_frame_ms = 10.0;
           }),
           "degraded", {"Krisp 6.0ms per 10ms frame"}},
      Case{"noise canceller slower than real time", with([](PressureSample& s) {
             // 10.1 / 10.0 is above 1, meaning that a frame takes longer to process than it lasts.
             s.krisp_process_ms_avg = 10.1;
             s.krisp_frame_ms = 10.0;
           }),
           "critical", {"Krisp 10.1ms per 10ms frame"}},
      Case{"noise canceller without a frame length", with([](PressureSample& s) {
             // Without a positive frame length there is no share to compute, so even 50 ms goes
             // unjudged.
             s.krisp_process_ms_avg = 50.0;
             s.krisp_frame_ms = 0.0;
           }),
           "ok", {}},
      Case{"several stages", with([](PressureSample& s) {
             // Only the dropped frame is critical; the other four stages are degraded. The verdict
             // takes the worst state and still lists all five reasons.
             s.loop_lag_p95_ms = 120.0;
             s.stt_backlog_s = 2.0;
             s.ingest_dropped_delta = 1;
             s.vad_latency_p95_ms = 50.0;
             s.krisp_process_ms_avg = 6.0;
             s.krisp_frame_ms = 10.0;
           }),
           "critical",
           {"event loop lag p95 120ms", "STT backlog 2.0s unsent", "phone-audio worker dropped 1 frames",
            "VAD inference p95 50ms", "Krisp 6.0ms per 10ms frame"}},
  };
  for (const Case& c : cases) {
    const PressureVerdict verdict = judge_sample(c.sample, PressureThresholds{});
    EXPECT_EQ(verdict.state, c.state) << c.name;
    EXPECT_EQ(verdict.reasons, c.reasons) << c.name;
  }
}

TEST(PressureSettings, EveryBoundAndTheTickComeFromTheEnvironmentWithinTheirLimits) {
  platform::env::FakeEnvironment env;
  // Every field gets a different value, so a key wired to the wrong field shows up. Steps of 1.0
  // from 1.25 are exact in binary and in the six decimals of std::to_string, which allows the
  // exact comparison below.
  double value = 1.25;
  for (const PressureThresholdField& field : PRESSURE_THRESHOLD_FIELDS) {
    std::string key = "PRESSURE_";
    // The variable name is the field name in capitals after the prefix. The cast to unsigned char
    // is needed because std::toupper is undefined for negative char values.
    for (char c : field.name) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    env.set(key, std::to_string(value));
    value += 1.0;
  }
  const PressureThresholds read = PressureThresholds::from_env(env);
  value = 1.25;
  // Walks the same table in the same order, so the values line up with those written above.
  for (const PressureThresholdField& field : PRESSURE_THRESHOLD_FIELDS) {
    EXPECT_EQ(read.*field.member, value) << field.name;
    value += 1.0;
  }
  // An unreadable value falls back to that field's default, not to the number read before.
  env.set("PRESSURE_LOOP_LAG_CRITICAL_MS", "fast");
  EXPECT_EQ(PressureThresholds::from_env(env).loop_lag_critical_ms, 250.0);

  struct Case {
    const char* tick;
    const char* escalate;
    double tick_s;
    int escalate_after;
  };
  // Numbers out of range are clamped, while text that is no number gives the default: -7 becomes 1
  // and 99999999999 becomes the largest int, but "twice" becomes ESCALATE_AFTER_TICKS.
  const std::array<Case, 6> cases = {{
      {"0.5", "3", 0.5, 3},
      {"0", "0", MIN_PRESSURE_TICK_S, 1},  // a tick of 0 would spin the loop
      {"-2", "-7", MIN_PRESSURE_TICK_S, 1},
      {"3600", "99999999999", 3600.0, std::numeric_limits<int>::max()},
      {"soon", "twice", DEFAULT_TICK_S, ESCALATE_AFTER_TICKS},
      {"", "", DEFAULT_TICK_S, ESCALATE_AFTER_TICKS},
  }};
  for (const Case& c : cases) {
    env.set("PRESSURE_TICK_S", c.tick);
    env.set("PRESSURE_ESCALATE_AFTER_TICKS", c.escalate);
    const PressureMonitorSettings settings = PressureMonitorSettings::from_env(env);
    EXPECT_EQ(settings.tick_s, c.tick_s) << c.tick;
    EXPECT_EQ(settings.escalate_after, c.escalate_after) << c.escalate;
    // Neither variable affects the number of ticks needed to recover.
    EXPECT_EQ(settings.recover_after, RECOVER_AFTER_TICKS);
  }
}

TEST(PipelinePressureMonitor, AZeroTickIsHeldToTheShortestPeriod) {
  PressureMonitorSettings settings;
  settings.tick_s = 0.0;
  // One critical tick is now enough to publish, so state() changes after the single tick() below.
  settings.escalate_after = 1;
  // The sink is left empty; a published change must get through without one.
  PipelinePressureMonitor monitor([] { return kCritical; }, {}, [] { return 0.0; }, settings);
  monitor.tick();
  // The summary counts one critical tick times the tick length, so it reveals the length in use
  // after clamping.
  EXPECT_EQ(monitor.summary()["critical_s"], MIN_PRESSURE_TICK_S);
  EXPECT_EQ(monitor.state(), "critical");
}

TEST(PressureJudge, PublishesAWorseLevelAfterTwoTicksAndABetterOneAfterFive) {
  struct Case {
    const char* name;
    std::vector<PressureSample> ticks;
    std::vector<std::string> published;
  };
  // A streak counts consecutive ticks at one level other than the published one, and a tick at
  // another level starts it again. Alternating degraded and critical therefore never reaches two.
  // From critical, degraded is an improvement and needs five ticks like ok does; four ok ticks
  // followed by a degraded one publish nothing more.
  const std::vector<Case> cases{
      {"one bad tick", {kDegraded, kOk}, {}},
      {"two degraded", {kDegraded, kDegraded}, {"degraded"}},
      {"straight to critical", {kCritical, kCritical}, {"critical"}},
      {"alternating streaks", {kDegraded, kCritical, kDegraded, kCritical, kDegraded}, {}},
      {"four ok then degraded", {kCritical, kCritical, kOk, kOk, kOk, kOk, kDegraded}, {"critical"}},
      {"five ok", {kCritical, kCritical, kOk, kOk, kOk, kOk, kOk}, {"critical", "ok"}},
      {"five degraded", {kCritical, kCritical, kDegraded, kDegraded, kDegraded, kDegraded, kDegraded},
       {"critical", "degraded"}},
  };
  for (const Case& c : cases) {
    double now = 10.0;
    // The judge reads the clock through a reference to now, so moving now moves its time.
    PressureJudge judge([&now] { return now; });
    std::vector<std::string> published;
    for (const PressureSample& sample : c.ticks) {
      now += 1.0;
      if (const std::optional<PressureTransition> change = judge.observe(sample)) published.push_back(change->state);
    }
    EXPECT_EQ(published, c.published) << c.name;
  }
}

TEST(PressureJudge, TheTransitionCarriesTheTimeSinceTheResetAndTheReasonsOfItsTick) {
  double now = 50.0;
  PressureJudge judge([&now] { return now; });
  // The judge took its start time of 50.0 when it was built, so time runs from there and not from
  // the first tick.
  now = 51.25;
  EXPECT_EQ(judge.observe(backlog(4.0, 32)), std::nullopt);
  now = 52.5009;
  const std::optional<PressureTransition> change = judge.observe(backlog(4.0, 96));
  ASSERT_TRUE(change);
  // 52.5009 - 50.0 is 2500.9 ms, cut to 2500 and not rounded up. The reason names 96 ms, from the
  // tick that completed the streak, not 32 ms from the one that began it.
  EXPECT_EQ(*change, (PressureTransition{2500, "critical", {"STT backlog dropped 96ms of audio"}}));
  EXPECT_EQ(judge.state(), "critical");
}

TEST(PressureJudge, TheSummaryRollsUpTheTicksAndKeepsTheNewestTwentyTransitions) {
  double now = 0.0;
  PressureJudge healthy([&now] { return now; });
  // The worst state and the seconds count each tick's own verdict, while the transitions hold only
  // published levels. A lone critical tick therefore shows in the first two and leaves the list
  // empty.
  for (const PressureSample& sample : {kOk, kCritical, kOk, kOk}) healthy.observe(sample);
  EXPECT_EQ(healthy.summary(1.0), Json::parse(R"({"worst_state":"critical","final_state":"ok","degraded_s":0.0,
                                                  "critical_s":1.0,"transitions":[]})"));

  // Every tick publishes; 21 changes keep the newest 20.
  PressureJudge flapping([&now] { return now; }, PressureThresholds{}, 1, 1);
  // Even steps are critical and odd ones ok, so 21 ticks give 11 critical and 10 ok, ending on
  // critical.
  for (int i = 0; i < 21; ++i) {
    now = i + 1.0;
    flapping.observe(i % 2 == 0 ? kCritical : kOk);
  }
  const Json summary = flapping.summary(0.5);
  EXPECT_EQ(summary["worst_state"], "critical");
  EXPECT_EQ(summary["final_state"], "critical");
  // 11 critical ticks of 0.5 s each; the cap on transitions does not limit this figure.
  EXPECT_EQ(summary["critical_s"], 5.5);
  ASSERT_EQ(summary["transitions"].size(), 20u);
  // The change at 1.0 s was the oldest and has been pushed out, so the list begins with the ok of
  // 2.0 s.
  EXPECT_EQ(summary["transitions"][0], Json::parse(R"({"at_ms":2000,"state":"ok","reasons":[]})"));

  flapping.reset();
  EXPECT_EQ(flapping.summary(1.0)["transitions"], Json::array());
  EXPECT_EQ(flapping.state(), "ok");
}

// Ticks the test hands out one at a time.
class HandedTicks final : public PressureTicks {
 public:
  boost::asio::awaitable<void> next(base::CancelToken token) override {
    co_await ready_.wait(std::nullopt, token);
    // Takes the signal back once it has been used. Left set, it would let the next call through
    // without a new tick().
    ready_.clear();
  }
  void tick() { ready_.set(); }

 private:
  base::AsyncEvent ready_;
};

// A monitor whose probe, sink and clock are driven by plain fields. The lambdas capture this, so a
// rig must stay where it was built for as long as its monitor is used.
struct MonitorRig {
  MonitorRig() {
    // The monitor takes ownership of the ticks, so a raw pointer is kept first; it is valid only
    // while the monitor holds them.
    auto owned = std::make_unique<HandedTicks>();
    ticks = owned.get();
    monitor = std::make_unique<PipelinePressureMonitor>(
        [this] {
          if (probe_fails) throw std::runtime_error("probe out of order");
          return next;
        },
        [this](const PressureTransition& change, const PressureSample& sample) {
          // Throws before anything is stored, so sent lists only the transitions that were
          // delivered.
          if (sink_fails) throw std::runtime_error("sink out of order");
          sent.emplace_back(change, sample);
        },
        [this] { return now; }, PressureMonitorSettings{}, std::move(owned));
  }

  // Moves the clock by one second per tick and lets the loop drain before the next one, so that
  // ticks do not pile up on the single event. restart() is needed because a poll that runs out of
  // work leaves the context stopped.
  void run_ticks(boost::asio::io_context& io, int n) {
    for (int i = 0; i < n; ++i) {
      now += 1.0;
      ticks->tick();
      io.restart();
      io.poll();
    }
  }

  double now = 0.0;
  PressureSample next = kOk;
  bool probe_fails = false;
  bool sink_fails = false;
  std::vector<std::pair<PressureTransition, PressureSample>> sent;
  HandedTicks* ticks = nullptr;
  std::unique_ptr<PipelinePressureMonitor> monitor;
};

TEST(PipelinePressureMonitor, EachTickJudgesOneSampleAndSendsOnlyAPublishedChange) {
  boost::asio::io_context io;
  MonitorRig rig;
  const base::TaskHandle task = base::spawn_task(io.get_executor(), "pressure",
                                                 [&rig](base::CancelToken t) { return rig.monitor->run(t); });
  rig.next = kCritical;
  // The second critical tick publishes the change; the third is at the published level already and
  // sends nothing.
  rig.run_ticks(io, 3);
  ASSERT_EQ(rig.sent.size(), 1u);
  EXPECT_EQ(rig.sent[0].first.state, "critical");
  EXPECT_EQ(rig.sent[0].second, kCritical);  // the sample of the tick that completed the change
  EXPECT_EQ(rig.monitor->state(), "critical");

  task.cancel();
  // The cancelled task can only finish when the loop runs again.
  io.restart();
  io.poll();
  EXPECT_TRUE(task.done());
  EXPECT_TRUE(task.cancelled());
  // The monitor keeps the session's figures after its task has ended.
  EXPECT_EQ(rig.monitor->summary()["critical_s"], 3.0);
}

// Both failures are logged at debug level.
struct DebugLogs {
  DebugLogs() { base::log::set_threshold(base::log::Level::debug); }
  // Sets the level to info whatever it was before, so later tests do not inherit debug output.
  ~DebugLogs() { base::log::set_threshold(base::log::Level::info); }
  base::log::Capture capture;
};

TEST(PipelinePressureMonitor, AFailingProbeSkipsItsTickAndAFailingSinkStopsNothing) {
  const DebugLogs log;
  MonitorRig rig;
  rig.probe_fails = true;
  // The exception stays inside tick(), and with no sample to judge nothing is added to the
  // session's figures.
  EXPECT_EQ(rig.monitor->tick(), std::nullopt);
  EXPECT_EQ(rig.monitor->summary()["critical_s"], 0.0);
  EXPECT_EQ(rig.monitor->summary()["worst_state"], "ok");

  rig.probe_fails = false;
  rig.sink_fails = true;
  rig.next = kCritical;
  // First of the two ticks that critical needs, so nothing is published and the failing sink is
  // not called yet.
  EXPECT_EQ(rig.monitor->tick(), std::nullopt);
  const std::optional<PressureTransition> change = rig.monitor->tick();
  ASSERT_TRUE(change);  // published although the sink failed
  EXPECT_EQ(change->state, "critical");

  rig.sink_fails = false;
  rig.next = kOk;
  // Five ok ticks complete the recovery. The sink then holds only that change: the critical one it
  // failed on is not sent again.
  for (int i = 0; i < 5; ++i) rig.monitor->tick();
  ASSERT_EQ(rig.sent.size(), 1u);
  EXPECT_EQ(rig.sent[0].first.state, "ok");

  const std::vector<std::string> lines = log.capture.messages("corvane.pipeline_pressure");
  ASSERT_EQ(lines.size(), 2u);
  // rfind() with position 0 can match only at the start, so this compares the prefix and leaves
  // the rest of the message free.
  EXPECT_EQ(lines[0].rfind("pressure probe failed", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("pressure transition sink failed", 0), 0u) << lines[1];

  rig.monitor->reset();
  EXPECT_EQ(rig.monitor->state(), "ok");
  EXPECT_EQ(rig.monitor->summary()["worst_state"], "ok");
}

// A judge that fails is not the tick's to absorb: the monitor's run ends
// with it, and what was recorded stays.
TEST(PipelinePressureMonitor, AFailingJudgeEndsTheRun) {
  PressureMonitorSettings settings;
  // Makes the first critical tick publish, and a transition needs the clock for its time.
  settings.escalate_after = 1;
  bool clock_fails = false;
  PipelinePressureMonitor monitor([] { return kCritical; }, {},
                                  [&clock_fails] {
                                    if (clock_fails) throw std::runtime_error("clock gone");
                                    return 0.0;
                                  },
                                  settings);
  // The clock fails only from here on, because the judge already reads it while the monitor is
  // being built.
  clock_fails = true;
  EXPECT_THROW(monitor.tick(), std::runtime_error);
  // The verdict was counted before the clock was asked for the time, so it survives the exception.
  EXPECT_EQ(monitor.summary()["worst_state"], "critical");
}

}  // namespace
}  // namespace corvane

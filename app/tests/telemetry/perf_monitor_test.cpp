// The performance monitor on a fake clock: a memory line a minute, the
// snapshot at every fifth sample (a tracking event posted once and the
// analytics events), its latency figures and keys.
#include "app/telemetry/perf_monitor.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/telemetry/dareduziv_event_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_analytics.h"
#include "app/tests/core/fakes/recording_event_poster.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;

// Memory figures are printed in units of this many bytes, so a reading of 500 * kMiB appears as
// 500.0 MB.
constexpr std::int64_t kMiB = 1048576;

// Member order matters here. The monitor takes log.service, analytics, events, scheduler and
// tasks, so it is declared after them and destroyed before them. Its two callbacks capture this
// world and read memory, memoryUnreadable and clock at the moment they are called, so a test can
// change those fields between samples.
struct MonitorWorld {
  RecordedLogging log;
  const AppEnvironment environment{EnvironmentSettings{}};
  std::shared_ptr<RecordingEventPoster> poster = std::make_shared<RecordingEventPoster>();
  FakeScheduler scheduler;
  DetachedTasks tasks;
  DareduzivEventService events{log.service, environment, {}, poster, scheduler, tasks};
  RecordingAnalytics analytics;
  // Scripted readings, used from front to back. The last one is never removed: {500, 500, 480} MiB
  // yields 500, 500, 480, 480 and so on.
  std::vector<std::int64_t> memory{500 * kMiB};
  bool memoryUnreadable = false;
  std::chrono::steady_clock::time_point clock{};
  PerfMonitor monitor{PerfMonitorDeps{.logging = log.service,
                                      .analytics = analytics,
                                      .events = events,
                                      .scheduler = scheduler,
                                      .tasks = tasks,
                                      .memoryBytes =
                                          [this] {
                                            // Thrown before the queue is touched, so a failed read
                                            // uses up no scripted value.
                                            if (memoryUnreadable) throw std::runtime_error("statm gone");
                                            const std::int64_t value = memory.front();
                                            // Keeping the final element means front() stays valid
                                            // however many samples a test runs.
                                            if (memory.size() > 1) memory.erase(memory.begin());
                                            return value;
                                          },
                                      .now = [this] { return clock; }}};

  // The clock moves before the scheduler, so callbacks that fall due see the new time. In one
  // large step they all see its end, not their own due time. The wait lets detached work finish
  // before the test looks at the poster or the log.
  void advance(std::chrono::seconds by) {
    clock += by;
    scheduler.advance(by);
    uiruntime::testing::waitUntil([&] { return tasks.running() == 0; });
  }
  std::vector<std::string> lines(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : log.messages("PerfMonitor", LogLevel::info)) {
      if (line.starts_with(prefix)) out.push_back(line);
    }
    return out;
  }
};

TEST(PerfMonitorTest, AMemoryLineEachMinuteAndASnapshotAtEveryFifthSample) {
  MonitorWorld world;
  // start() takes the first reading itself, which becomes the baseline. Two advances then use up
  // the other two, giving three memory lines.
  world.memory = {500 * kMiB, 500 * kMiB, 480 * kMiB};
  world.monitor.recordLatency("text.injection time", 10);
  world.monitor.recordLatency("text.injection time", 30);
  world.monitor.recordLatency("text.injection time", 20);
  world.monitor.start();
  // A second start must add neither a sample nor a timer. An extra sample would use up a scripted
  // reading and put a fourth line in the log.
  world.monitor.start();
  EXPECT_EQ(world.log.messages("PerfMonitor", LogLevel::fine), (std::vector<std::string>{"Already monitoring"}));
  world.advance(60s);
  world.advance(60s);
  // Below the baseline: no plus sign.
  EXPECT_EQ(world.lines("Memory: "), (std::vector<std::string>{"Memory: 500.0 MB (growth: +0.0 MB)",
                                                              "Memory: 500.0 MB (growth: +0.0 MB)",
                                                              "Memory: 480.0 MB (growth: -20.0 MB)"}));
  // Only three samples exist at 120 s, so no snapshot is due yet.
  EXPECT_TRUE(world.poster->posted.empty());
  world.advance(60s);
  world.advance(60s);
  // The fifth sample, at 240 s.
  ASSERT_EQ(world.poster->actions(), (std::vector<std::string>{"SNAPSHOT"}));
  const base::Json& snapshot = world.poster->posted[0]["payload"];
  EXPECT_EQ(snapshot["memory_mb"], 480.0);
  // Growth is measured against the first sample, not the previous one: 480 - 500 = -20.
  EXPECT_EQ(snapshot["memory_growth_mb"], -20.0);
  EXPECT_EQ(snapshot["uptime_seconds"], 240);
  EXPECT_EQ(snapshot["sample_interval_seconds"], 60);
  EXPECT_EQ(snapshot["baseline_memory_mb"], 500.0);
  // The samples 10, 30, 20 were recorded before start() and still count. Sorted, their middle is
  // 20 and their top is 30. The metric's dot and space both become underscores in the key.
  EXPECT_EQ(snapshot["latency_text_injection_time_p50_ms"], 20);
  EXPECT_EQ(snapshot["latency_text_injection_time_p99_ms"], 30);
  EXPECT_EQ(snapshot["latency_text_injection_time_mean_ms"], 20.0);
  EXPECT_EQ(snapshot["latency_text_injection_time_count"], 3);
  // One performanceMetrics event comes first, then one event for the single metric.
  ASSERT_EQ(world.analytics.events.size(), 2u);
  EXPECT_EQ(world.analytics.events[0].first, "performanceMetrics");
  // Unlike the snapshot key, the analytics event carries the metric name unchanged.
  EXPECT_EQ(world.analytics.events[1].second,
            (base::Json{{"metric", "text.injection time"}, {"count", 3}, {"p50", 20}, {"p95", 30}, {"p99", 30},
                        {"mean", 20.0}}));
  // The samples start again; the next snapshot is five minutes later.
  EXPECT_TRUE(world.monitor.latencyStats().empty());
  // These 240 s bring samples six to nine. The tenth, a minute later, completes the second group
  // of five.
  world.advance(240s);
  EXPECT_EQ(world.poster->posted.size(), 1u);
  world.advance(60s);
  EXPECT_EQ(world.poster->posted.size(), 2u);
}

// The metrics leave in the order their first sample came: the snapshot's
// keys and the analytics events alike, and a new order after an export.
TEST(PerfMonitorTest, MetricsLeaveInTheOrderTheirFirstSampleCame) {
  MonitorWorld world;
  // zeta is first on purpose, so alphabetical order would fail the test. Its second sample below
  // must not move it behind alpha.
  world.monitor.recordLatency("zeta", 5);
  world.monitor.recordLatency("alpha", 7);
  world.monitor.recordLatency("zeta", 9);
  world.monitor.start();
  // Four minutes plus the sample taken by start() make the five that trigger a snapshot.
  for (int i = 0; i < 4; ++i) world.advance(60s);
  ASSERT_EQ(world.poster->posted.size(), 1u);
  std::vector<std::string> keys;
  for (const auto& [key, value] : world.poster->posted[0]["payload"].items()) {
    // Each metric has several latency keys; filtering on _count picks one per metric and keeps
    // their order.
    if (key.starts_with("latency_") && key.ends_with("_count")) keys.push_back(key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"latency_zeta_count", "latency_alpha_count"}));
  std::vector<std::string> metrics;
  for (const auto& [name, data] : world.analytics.events) {
    if (name == "performanceLatencyStats") metrics.push_back(data["metric"]);
  }
  EXPECT_EQ(metrics, (std::vector<std::string>{"zeta", "alpha"}));
  // The export emptied the samples, so the order is decided afresh and alpha now leads.
  world.monitor.recordLatency("alpha", 1);
  world.monitor.recordLatency("zeta", 2);
  const auto after = world.monitor.latencyStats();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].first, "alpha");
  EXPECT_EQ(after[1].first, "zeta");
}

TEST(PerfMonitorTest, AFailedSnapshotPostIsNotKeptAndAnUnreadableMemoryKeepsThePreviousValue) {
  MonitorWorld world;
  world.memory = {300 * kMiB};
  // The failing poster still records the attempt, which is how the single try can be counted
  // below.
  world.poster->failing = true;
  world.monitor.start();
  // Set only after start(), so the baseline of 300 MB is read and the four later samples all fail.
  world.memoryUnreadable = true;
  for (int i = 0; i < 4; ++i) world.advance(60s);
  EXPECT_EQ(world.lines("Memory: ").back(), "Memory: 300.0 MB (growth: +0.0 MB)");
  const std::vector<std::string> warnings = world.log.messages("PerfMonitor", LogLevel::warning);
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "Failed to get memory usage: statm gone"), 4);
  // The snapshot was tried once and is not retried.
  EXPECT_EQ(world.poster->actions(), (std::vector<std::string>{"SNAPSHOT"}));
  // A snapshot that could not be posted must not enter the event service's buffer or schedule a
  // retry.
  EXPECT_TRUE(world.events.buffered().empty());
  EXPECT_FALSE(world.events.retryPending());
}

TEST(PerfMonitorTest, LatencyFiguresByMetricAndSnapshotKeys) {
  MonitorWorld world;
  // Recorded out of order so that the median depends on sorting: the middle of 10, 20, 30 is 20,
  // while the middle arrival is 10.
  for (std::int64_t ms : {30, 10, 20}) world.monitor.recordLatency("a", ms);
  const std::vector<std::pair<std::string, LatencyStats>> stats = world.monitor.latencyStats();
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0].first, "a");
  EXPECT_EQ(stats[0].second->p50, 20);
  EXPECT_EQ(stats[0].second->count, 3);
  struct Case {
    const char* metric;
    const char* key;
  };
  // Letter case survives, a run of separators becomes one underscore, and leading separators
  // vanish. Underscores already in the name collapse as well, so x__y and x_y share a key.
  for (const Case& c : {Case{"dareduziv_start", "dareduziv_start"}, Case{"Text.Injection", "Text_Injection"},
                        Case{"-- a  b..c", "a_b_c"}, Case{"x__y", "x_y"}}) {
    EXPECT_EQ(snapshotKeyOf(c.metric), c.key) << c.metric;
  }
}

}  // namespace
}  // namespace app::test

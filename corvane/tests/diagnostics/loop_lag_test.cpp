// The loop-lag monitor: nearest-rank percentiles, the session counters and
// buckets, the recent window the pressure judge reads, the settings from the
// environment, the summary's log level, and the probe task on a real loop.
#include "corvane/diagnostics/loop_lag.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "base/log.h"
#include "base/task_group.h"
#include "corvane/tests/support/run_loop_until.h"
#include "platform/tests/fakes/fake_environment.h"

namespace corvane {
namespace {

using base::Json;

// Checks the lag monitor from plain arithmetic up to a live probe. Hand-picked lags go in through
// record() and come back through snapshot(), recent_p95_ms() or log_summary(), so the expected
// figures are exact; only the last test runs the probe coroutine on an io_context. In the ramp
// 1..n built here a value equals its rank, so an expected percentile also names the rank that was
// picked, and n = 0 gives the empty list.
std::vector<double> one_to(int n) {
  std::vector<double> values;
  for (int i = 1; i <= n; ++i) values.push_back(i);
  return values;
}

TEST(LoopLagPercentile, PicksTheNearestRankWithoutInterpolation) {
  struct Case {
    int n;
    double fraction;
    double expected;
  };
  // The rank is fraction * n rounded up: 0.95 * 2 = 1.9 picks the 2nd value, 0.5 * 3 = 1.5 also
  // the 2nd, 0.95 * 20 = 19 the 19th. An empty list has no rank and gives 0.0.
  const std::array<Case, 8> cases = {{
      {0, 0.95, 0.0},
      {1, 0.95, 1.0},
      {2, 0.95, 2.0},
      {10, 0.95, 10.0},
      {20, 0.95, 19.0},
      {100, 0.95, 95.0},
      {3, 0.5, 2.0},
      {10, 0.5, 5.0},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(nearest_rank_percentile(one_to(c.n), c.fraction), c.expected) << c.n << " at " << c.fraction;
  }
  // The result is rounded to one decimal.
  EXPECT_EQ(nearest_rank_percentile({12.345}, 1.0), 12.3);
}

TEST(EventLoopLagMonitor, CountsEverySampleAndEachBucketStrictlyAbove) {
  EventLoopLagMonitor monitor;
  EXPECT_EQ(monitor.snapshot(), Json::parse(R"({"interval_ms":100.0,"samples":0,"p50_ms":0.0,"p95_ms":0.0,
                                                "max_ms":0.0,"over_100ms":0,"over_500ms":0})"));
  EXPECT_EQ(monitor.recent_p95_ms(), 0.0);
  // The negative lag counts as a sample but enters no bucket. 100.1 and 500.0 lie above 100, and
  // 500.0 is not above 500, hence 2 and 0.
  for (double lag : {-3.0, 100.0, 100.1, 500.0}) monitor.record(lag);
  EXPECT_EQ(monitor.snapshot(), Json::parse(R"({"interval_ms":100.0,"samples":4,"p50_ms":100.0,"p95_ms":500.0,
                                                "max_ms":500.0,"over_100ms":2,"over_500ms":0})"));

  monitor.reset();
  monitor.record(42.0);
  const Json one = monitor.snapshot();
  EXPECT_EQ(one["samples"], 1);
  EXPECT_EQ(one["p50_ms"], 42.0);
  EXPECT_EQ(one["p95_ms"], 42.0);
  EXPECT_EQ(one["max_ms"], 42.0);

  monitor.reset();
  for (double lag : one_to(20)) monitor.record(lag);
  EXPECT_EQ(monitor.snapshot()["p95_ms"], 19.0);
  EXPECT_EQ(monitor.snapshot()["p50_ms"], 10.0);
}

TEST(EventLoopLagMonitor, PercentilesSeeOnlyTheHeldSamplesWhileTheCountersCoverTheSession) {
  EventLoopLagMonitor monitor;
  // The spike is the oldest sample by the time the 6000 others have arrived, yet the maximum and
  // the bucket must still show it.
  monitor.record(900.0);
  for (int i = 0; i < 6000; ++i) monitor.record(1.0);
  const Json summary = monitor.snapshot();
  EXPECT_EQ(summary["samples"], 6001);
  EXPECT_EQ(summary["max_ms"], 900.0);
  EXPECT_EQ(summary["over_500ms"], 1);
  EXPECT_EQ(summary["p95_ms"], 1.0);
}

TEST(EventLoopLagMonitor, TheRecentFigureUsesTheNewestWindow) {
  EventLoopLagMonitor monitor;
  for (double lag : one_to(10)) monitor.record(lag);
  EXPECT_EQ(monitor.recent_p95_ms(), 10.0);  // fewer held than the window: all of them
  monitor.record(3.0);
  // A window of 0 is raised to one sample.
  EXPECT_EQ(monitor.recent_p95_ms(0), 3.0);  // the newest alone
  // The newest two are 10 and 3; rank 2 of 2 is the larger.
  EXPECT_EQ(monitor.recent_p95_ms(2), 10.0);
}

TEST(LoopLagSettings, TheIntervalHasAFloorOnlyAndBadValuesGiveTheDefaults) {
  struct Case {
    const char* interval_ms;
    const char* warn_ms;
    double interval_s;
    double warn_p95_ms;
  };
  // The interval is read in milliseconds, held seconds, and never drops below 10 ms. The warning
  // threshold is taken as given, even when negative.
  const std::array<Case, 5> cases = {{
      {"250", "80", 0.25, 80.0},
      {"5", "-1", 0.01, -1.0},
      {"0", "0", 0.01, 0.0},
      {"1e15", "1e6", 1e12, 1e6},  // no upper bound
      {"often", "high", 0.1, 250.0},
  }};
  for (const Case& c : cases) {
    platform::env::FakeEnvironment env({{"EVENT_LOOP_LAG_INTERVAL_MS", c.interval_ms},
                                        {"EVENT_LOOP_LAG_WARN_P95_MS", c.warn_ms}});
    const LoopLagSettings settings = LoopLagSettings::from_env(env);
    EXPECT_EQ(settings.interval_s, c.interval_s) << c.interval_ms;
    EXPECT_EQ(settings.warn_p95_ms, c.warn_p95_ms) << c.warn_ms;
  }
  // The constructor applies the same floor, so settings built without from_env() cannot get under
  // it.
  EXPECT_EQ(EventLoopLagMonitor(LoopLagSettings{0.005}).snapshot()["interval_ms"], 10.0);
  EXPECT_EQ(EventLoopLagMonitor(LoopLagSettings{-1.0}).interval_s(), 0.01);
}

TEST(EventLoopLagMonitor, TheSummaryIsAWarningOnlyAboveTheThreshold) {
  struct Case {
    double p95;
    base::log::Level level;
    bool starved;
  };
  const std::array<Case, 2> cases = {{{250.0, base::log::Level::info, false},
                                      {250.1, base::log::Level::warning, true}}};
  for (const Case& c : cases) {
    EventLoopLagMonitor monitor;
    // With a single sample p50, p95 and max are the same figure, so one string fills all three
    // places in the message.
    monitor.record(c.p95);
    base::log::Capture capture;
    const Json summary = monitor.log_summary("s_1");
    EXPECT_EQ(summary, monitor.snapshot());
    const std::vector<base::log::Record> records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].logger, "corvane.loop_lag");
    EXPECT_EQ(records[0].level, c.level);
    const std::string figure = c.starved ? "250.1" : "250.0";
    const std::string expected = "Event loop lag: p50=" + figure + "ms p95=" + figure + "ms max=" + figure +
                                 "ms over_100ms=1 over_500ms=0 samples=1" +
                                 (c.starved ? " \u2014 loop is being starved by CPU-bound work" : "") +
                                 " (session_id=s_1)";
    EXPECT_EQ(records[0].message, expected);
  }

  // A session without samples still returns its summary but logs nothing.
  EventLoopLagMonitor quiet;
  base::log::Capture capture;
  EXPECT_EQ(quiet.log_summary("s_2")["samples"], 0);
  EXPECT_TRUE(capture.records().empty());
}

TEST(EventLoopLagMonitor, TheProbeTaskRecordsUntilCancelled) {
  boost::asio::io_context io;
  EventLoopLagMonitor monitor(LoopLagSettings{0.01});
  // The task works on the monitor by reference, so the monitor must outlive it.
  const base::TaskHandle task = base::spawn_task(io.get_executor(), "loop_lag",
                                                 [&monitor](base::CancelToken t) { return monitor.run(t); });
  ASSERT_TRUE(test::run_loop_until(io, [&] { return monitor.snapshot()["samples"].get<int>() >= 3; }));
  task.cancel();
  // cancel() only asks; the loop has to run on before the task is done.
  ASSERT_TRUE(test::run_loop_until(io, [&] { return task.done(); }));
  EXPECT_TRUE(task.cancelled());
  const int samples = monitor.snapshot()["samples"].get<int>();
  // A stopped io_context runs no handlers until restart(), so without it the poll could not reveal
  // a late sample.
  io.restart();
  io.poll();
  EXPECT_EQ(monitor.snapshot()["samples"].get<int>(), samples);
}

}  // namespace
}  // namespace corvane

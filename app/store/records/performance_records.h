#pragma once
// The performance monitor's memory samples and latency statistics.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/store/records/clock.h"
#include "app/store/records/record.h"

namespace app {

// One memory sample. No value equality.
struct PerformanceMetricsFields {
  static constexpr bool kValueEquality = false;
  // The process's memory use in MiB.
  double memory = 0.0;
  // Bytes gained since the baseline sample; 0 while there is none.
  std::int64_t growth = 0;
  // When the sample was taken, in local time.
  TimePoint time{};

  // "PerformanceMetrics(memory: 12.5 MB, growth: +1.0 MB, time: <ISO-8601>)".
  void appendOwnString(std::string& out) const;
};
APP_RECORD(PerformanceMetrics, memory, growth, time);

// A sample of the process's memory use: its bytes as MiB, the bytes gained
// since the baseline (0 without one), stamped with the clock's local time.
PerformanceMetrics performanceMetricsOf(std::int64_t currentBytes, std::optional<std::int64_t> baselineBytes,
                                        const WallClock& clock);

// Statistics of one named latency series, in milliseconds. No value
// equality.
struct LatencyStatsFields {
  static constexpr bool kValueEquality = false;
  // The series name.
  Text metric{};
  std::int64_t count = 0;
  std::int64_t min = 0;
  std::int64_t max = 0;
  double mean = 0.0;
  std::int64_t p50 = 0;
  std::int64_t p95 = 0;
  std::int64_t p99 = 0;

  // "LatencyStats(name: count=3, min=10ms, max=30ms, mean=20.0ms, P50=20ms,
  // P95=30ms, P99=30ms)".
  void appendOwnString(std::string& out) const;
};
APP_RECORD(LatencyStats, metric, count, min, max, mean, p50, p95, p99);

// The statistics of a series: the mean is the sum over the count; each
// percentile is the nearest-rank sample of the ascending series, at index
// ceil(count × q) − 1 held within the series. An empty series has no
// statistics.
std::optional<LatencyStats> latencyStatsOf(Text metric, std::span<const std::int64_t> samples);

}  // namespace app

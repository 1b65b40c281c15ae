#include "app/store/records/performance_records.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(PerformanceMetrics);
APP_RECORD_INSTANCE(LatencyStats);

namespace {
constexpr double kBytesPerMebibyte = 1048576.0;
}  // namespace

void PerformanceMetricsFields::appendOwnString(std::string& out) const {
  const double growthMb = static_cast<double>(growth) / kBytesPerMebibyte;
  out += fmt::format("PerformanceMetrics(memory: {:.1f} MB, growth: {}{:.1f} MB, time: {})", memory,
                     growthMb >= 0 ? "+" : "", growthMb, time.toIso8601());
}

PerformanceMetrics performanceMetricsOf(std::int64_t currentBytes, std::optional<std::int64_t> baselineBytes,
                                        const WallClock& clock) {
  return PerformanceMetrics({.memory = static_cast<double>(currentBytes) / kBytesPerMebibyte,
                             .growth = baselineBytes ? currentBytes - *baselineBytes : 0,
                             .time = clock.now().toLocal()});
}

void LatencyStatsFields::appendOwnString(std::string& out) const {
  out += fmt::format("LatencyStats({}: count={}, min={}ms, max={}ms, mean={:.1f}ms, P50={}ms, P95={}ms, P99={}ms)",
                     toUtf8(metric), count, min, max, mean, p50, p95, p99);
}

std::optional<LatencyStats> latencyStatsOf(Text metric, std::span<const std::int64_t> samples) {
  if (samples.empty()) return std::nullopt;
  std::vector<std::int64_t> sorted(samples.begin(), samples.end());
  std::sort(sorted.begin(), sorted.end());
  const auto count = static_cast<std::int64_t>(sorted.size());
  const auto at = [&](double q) {
    const auto rank = static_cast<std::int64_t>(std::ceil(static_cast<double>(count) * q)) - 1;
    return sorted[static_cast<std::size_t>(std::clamp<std::int64_t>(rank, 0, count - 1))];
  };
  double sum = 0.0;
  for (std::int64_t sample : sorted) sum += static_cast<double>(sample);
  LatencyStatsFields f;
  f.metric = std::move(metric);
  f.count = count;
  f.min = sorted.front();
  f.max = sorted.back();
  f.mean = sum / static_cast<double>(count);
  f.p50 = at(0.5);
  f.p95 = at(0.95);
  f.p99 = at(0.99);
  return LatencyStats(std::move(f));
}

}  // namespace app

#pragma once
// The per-iteration durations of one benchmark, and the percentile counters
// the benchmarks report from them, so that every figure is read the same
// way: "p50_us" and "p99_us" (or "_ms"), each the sample at rank n * q / 100
// of the n sorted samples (the largest when that rank is past the end).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::bench {

enum class LatencyUnit { micros, millis };

// The sample at `percent` of the sorted `sorted`, which is not empty.
inline double sorted_percentile(const std::vector<double>& sorted, std::size_t percent) {
  return sorted[std::min(sorted.size() - 1, sorted.size() * percent / 100)];
}

// Sets `<prefix>p50_us` and `<prefix>p99_us` (`_ms` for millis) from
// `values`, which are in `unit`; sets nothing when there are none, so a
// skipped run shows no figure rather than a zero.
inline void report_latency_percentiles(benchmark::State& state, std::vector<double> values,
                                       LatencyUnit unit = LatencyUnit::micros, std::string_view prefix = {}) {
  if (values.empty()) return;
  std::sort(values.begin(), values.end());
  const std::string suffix = unit == LatencyUnit::micros ? "_us" : "_ms";
  const std::string head(prefix);
  state.counters[head + "p50" + suffix] = sorted_percentile(values, 50);
  state.counters[head + "p99" + suffix] = sorted_percentile(values, 99);
}

class LatencySamples {
 public:
  using Clock = std::chrono::steady_clock;

  // A benchmark the library runs for millions of iterations keeps its first
  // samples up to this count, so its footprint stays bounded.
  static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 20;

  explicit LatencySamples(LatencyUnit unit = LatencyUnit::micros, std::size_t capacity = kDefaultCapacity)
      : unit_(unit), capacity_(capacity) {
    // Reserved up front: a reallocation between two timed calls would show
    // in the benchmark's own time.
    values_.reserve(capacity_);
  }

  void add(Clock::duration elapsed) {
    if (values_.size() >= capacity_) return;
    values_.push_back(unit_ == LatencyUnit::micros ? std::chrono::duration<double, std::micro>(elapsed).count()
                                                   : std::chrono::duration<double, std::milli>(elapsed).count());
  }

  // Records the time from `start` until now, and returns it (for a manual
  // iteration time).
  Clock::duration add_since(Clock::time_point start) {
    const Clock::duration elapsed = Clock::now() - start;
    add(elapsed);
    return elapsed;
  }

  std::size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }

  // The p50 and p99 counters, named as `report_latency_percentiles` says.
  void report(benchmark::State& state, std::string_view prefix = {}) const {
    report_latency_percentiles(state, values_, unit_, prefix);
  }

 private:
  LatencyUnit unit_;
  std::size_t capacity_;
  std::vector<double> values_;
};

}  // namespace corvane::bench

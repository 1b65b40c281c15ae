/*
 * Measures how late the event loop wakes by timing a sleep and keeping the overshoot. run() feeds
 * record(), which updates a bounded window of recent lags and, beside it, totals that run since
 * the last reset. The percentiles come from sorted copies of that window, while the sample count,
 * maximum and bucket counts cover every recorded lag. No lock guards this state, so record, reset
 * and the readers must share one thread.
 */
#include "corvane/diagnostics/loop_lag.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "base/duration.h"
#include "base/json.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "corvane/config/config.h"

namespace corvane {
namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log(std::string_view("corvane.loop_lag"));
  return log;
}

double held_interval_s(double interval_ms) {
  // The floor first: a NaN gives the floor.
  return std::max(MIN_LAG_INTERVAL_MS, interval_ms) / 1000.0;
}

}  // namespace

// With 50 values and 0.95 the rank is ceil(47.5) = 48, so the value at index 47 is returned. The
// clamp keeps a fraction of 0 or one above 1 inside the vector.
double nearest_rank_percentile(const std::vector<double>& ordered, double fraction) {
  if (ordered.empty()) return 0.0;
  const auto n = static_cast<std::int64_t>(ordered.size());
  const auto rank = static_cast<std::int64_t>(std::ceil(fraction * static_cast<double>(n)));
  const std::int64_t index = std::clamp<std::int64_t>(rank - 1, 0, n - 1);
  return base::round_half_even(ordered[static_cast<std::size_t>(index)], 1);
}

LoopLagSettings LoopLagSettings::from_env(const platform::env::Environment& env) {
  LoopLagSettings settings;
  settings.interval_s = held_interval_s(env_float(env, "EVENT_LOOP_LAG_INTERVAL_MS", DEFAULT_INTERVAL_MS));
  settings.warn_p95_ms = env_float(env, "EVENT_LOOP_LAG_WARN_P95_MS", DEFAULT_WARN_P95_MS);
  return settings;
}

// The floor is applied again because settings can be filled in by hand. At least one sample is
// kept, so record never pops from an empty deque.
EventLoopLagMonitor::EventLoopLagMonitor(LoopLagSettings settings)
    : interval_s_(held_interval_s(settings.interval_s * 1000.0)),
      warn_p95_ms_(settings.warn_p95_ms),
      max_samples_(std::max<std::size_t>(1, settings.max_samples)) {}

void EventLoopLagMonitor::reset() {
  lags_ms_.clear();
  sample_count_ = 0;
  max_ms_ = 0.0;
  over_bucket_counts_.fill(0);
}

void EventLoopLagMonitor::record(double lag_ms) {
  const double lag = std::max(0.0, lag_ms);
  if (lags_ms_.size() >= max_samples_) lags_ms_.pop_front();
  lags_ms_.push_back(lag);
  ++sample_count_;
  max_ms_ = std::max(max_ms_, lag);
  for (std::size_t i = 0; i < LAG_BUCKETS_MS.size(); ++i) {
    // The counts are cumulative: a lag of 600 ms counts in both buckets, one of exactly 100 ms in
    // neither.
    if (lag > LAG_BUCKETS_MS[i]) ++over_bucket_counts_[i];
  }
}

boost::asio::awaitable<void> EventLoopLagMonitor::run(base::CancelToken token) {
  using Clock = std::chrono::steady_clock;
  const double interval_s = interval_s_;
  // The loop has no exit of its own; cancellation ends it by an exception out of the sleep.
  for (;;) {
    const Clock::time_point requested = Clock::now();
    co_await base::sleep_for(base::seconds(interval_s), token);
    const double slept_s = std::chrono::duration<double>(Clock::now() - requested).count();
    record((slept_s - interval_s) * 1000.0);
  }
}

double EventLoopLagMonitor::recent_p95_ms(std::size_t window) const {
  if (lags_ms_.empty()) return 0.0;
  const std::size_t take = std::min(std::max<std::size_t>(1, window), lags_ms_.size());
  // Sorts a copy, since the deque must stay in arrival order for record to drop the oldest lag.
  std::vector<double> recent(lags_ms_.end() - static_cast<std::ptrdiff_t>(take), lags_ms_.end());
  std::sort(recent.begin(), recent.end());
  return nearest_rank_percentile(recent, 0.95);
}

base::Json EventLoopLagMonitor::snapshot() const {
  std::vector<double> ordered(lags_ms_.begin(), lags_ms_.end());
  std::sort(ordered.begin(), ordered.end());
  base::Json summary = base::Json::object();
  summary["interval_ms"] = base::round_half_even(interval_s_ * 1000.0, 1);
  summary["samples"] = sample_count_;
  summary["p50_ms"] = nearest_rank_percentile(ordered, 0.5);
  summary["p95_ms"] = nearest_rank_percentile(ordered, 0.95);
  summary["max_ms"] = base::round_half_even(max_ms_, 1);
  for (std::size_t i = 0; i < LAG_BUCKETS_MS.size(); ++i) {
    // log_summary reads over_100ms and over_500ms by name, so a change to LAG_BUCKETS_MS must be
    // carried there too.
    summary[fmt::format("over_{:.0f}ms", LAG_BUCKETS_MS[i])] = over_bucket_counts_[i];
  }
  return summary;
}

base::Json EventLoopLagMonitor::log_summary(std::string_view session_id) const {
  base::Json summary = snapshot();
  if (summary["samples"].get<std::int64_t>() == 0) return summary;
  // Compares the rounded p95: with a threshold of 250, a p95 of 250.04 ms becomes 250.0 and stays
  // at info level.
  const bool starved = summary["p95_ms"].get<double>() > warn_p95_ms_;
  logger().log(starved ? base::log::Level::warning : base::log::Level::info,
               "Event loop lag: p50={:.1f}ms p95={:.1f}ms max={:.1f}ms over_100ms={} over_500ms={} samples={}{} "
               "(session_id={})",
               summary["p50_ms"].get<double>(), summary["p95_ms"].get<double>(), summary["max_ms"].get<double>(),
               summary["over_100ms"].get<std::int64_t>(), summary["over_500ms"].get<std::int64_t>(),
               summary["samples"].get<std::int64_t>(),
               starved ? " \u2014 loop is being starved by CPU-bound work" : "", session_id);
  return summary;
}

}  // namespace corvane

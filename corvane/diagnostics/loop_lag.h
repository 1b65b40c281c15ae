#pragma once
// How late the engine's loop wakes: a task sleeps a fixed interval and
// records the overshoot. The live pressure judge reads the p95 of the
// newest probes; the session's figures go into `session.stats` under
// "event_loop_lag". Everything here runs on the loop thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/json_fwd.h"
#include "base/task_group.h"

namespace platform::env {
class Environment;
}

namespace corvane {

inline constexpr double DEFAULT_INTERVAL_MS = 100.0;
inline constexpr double DEFAULT_WARN_P95_MS = 250.0;
inline constexpr std::size_t DEFAULT_MAX_SAMPLES = 6000;
inline constexpr std::array<double, 2> LAG_BUCKETS_MS = {100.0, 500.0};
// The probe interval is at least this: below it the probe would spin the
// loop it watches. A longer one is used as given (the sleep itself is
// bounded by base::seconds).
inline constexpr double MIN_LAG_INTERVAL_MS = 10.0;

// The nearest-rank percentile of `ordered` (ascending) at `fraction` in
// (0, 1], rounded to one decimal; 0.0 when empty.
double nearest_rank_percentile(const std::vector<double>& ordered, double fraction);

struct LoopLagSettings {
  double interval_s = DEFAULT_INTERVAL_MS / 1000.0;
  double warn_p95_ms = DEFAULT_WARN_P95_MS;
  std::size_t max_samples = DEFAULT_MAX_SAMPLES;

  // EVENT_LOOP_LAG_INTERVAL_MS (held to 10 ms - 60 s) and
  // EVENT_LOOP_LAG_WARN_P95_MS; an unparsable value gives the default.
  static LoopLagSettings from_env(const platform::env::Environment& env);
};

class EventLoopLagMonitor {
 public:
  // The interval is held to the same range as from_env's.
  explicit EventLoopLagMonitor(LoopLagSettings settings = {});

  double interval_s() const { return interval_s_; }
  // Forgets the previous session's figures; the settings stay.
  void reset();
  // One wake-up lag; an early wake counts as 0.
  void record(double lag_ms);
  // Probes the loop until `token` is cancelled.
  boost::asio::awaitable<void> run(base::CancelToken token);
  // The p95 of the newest `window` samples (at least one); 0.0 when none.
  double recent_p95_ms(std::size_t window = 50) const;
  // "interval_ms", "samples", "p50_ms", "p95_ms", "max_ms", "over_100ms",
  // "over_500ms".
  base::Json snapshot() const;
  // The snapshot, logged first when it holds a sample: at warning level
  // when its p95 is above the warning threshold.
  base::Json log_summary(std::string_view session_id) const;

 private:
  double interval_s_;
  double warn_p95_ms_;
  std::size_t max_samples_;
  std::deque<double> lags_ms_;
  std::int64_t sample_count_ = 0;
  double max_ms_ = 0.0;
  std::array<std::int64_t, LAG_BUCKETS_MS.size()> over_bucket_counts_ = {};
};

}  // namespace corvane

#pragma once
// The engine's breaker in front of the pre-inject hop. While the proxy or
// its model is down every commit would pay the whole budget; the latch
// refuses the hop for a backed-off cool-down once faults pile up (five in
// a row, or at least five that make 30 % of the last 30 s), then lets one
// probe through. It knows nothing of texts: callers classify each verdict.
// One mutex, a leaf; the clock is injected (monotonic seconds).
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace corvane {

struct PreInjectLatchConfig {
  double failure_window_s = 30.0;
  // Faults in a row that trip; also the least faults for the ratio rule.
  // Below 1 acts as 1.
  std::int64_t failure_threshold = 5;
  double failure_ratio = 0.3;
  double cooldown_s = 5.0;
  double max_cooldown_s = 60.0;
  // An admitted probe that has not reported after this long is stale.
  double probe_timeout_s = 3.0;

  bool operator==(const PreInjectLatchConfig&) const = default;
};

// The success that closed the latch: the outage's length from its first
// trip, and its trip count.
struct LatchRecovery {
  double tripped_for_s = 0.0;
  std::int64_t trips = 0;
  bool operator==(const LatchRecovery&) const = default;
};

inline constexpr std::string_view LATCH_STATE_CLOSED = "closed";
inline constexpr std::string_view LATCH_STATE_OPEN = "open";
inline constexpr std::string_view LATCH_STATE_HALF_OPEN = "half_open";
inline constexpr int LATCH_MAX_BACKOFF_DOUBLINGS = 16;

class PreInjectLatch {
 public:
  using Clock = std::function<double()>;

  // The steady clock when `clock` is empty.
  explicit PreInjectLatch(PreInjectLatchConfig config = {}, Clock clock = {});

  // True: do not post this hop. On a half-open latch, false makes the
  // caller the probe.
  bool should_skip();
  // A healthy hop; the recovery when it closed the latch.
  std::optional<LatchRecovery> record_success();
  // A transport, time-out or unavailable fault; true when it tripped.
  bool record_failure();
  // The proxy asked for the hop to be shut now.
  void trip_now();
  // A verdict neither healthy nor a fault: the probe slot is free again.
  void release_probe();
  // Session start: closed, window emptied.
  void reset();

  std::string_view state() const;
  double remaining_cooldown_s() const;
  double tripped_for_s() const;
  bool is_tripped() const;
  // For log lines; read without waiting for the lock.
  double cooldown_s() const { return cooldown_s_.load(); }
  std::int64_t consecutive_trips() const { return consecutive_trips_.load(); }

 private:
  double cooldown_remaining(double now) const;
  bool probe_in_flight(double now) const;
  void prune(double now);
  bool window_unhealthy() const;
  double backoff_cooldown_s() const;
  void trip(double now);
  void close();

  const PreInjectLatchConfig config_;
  const Clock clock_;
  mutable std::mutex lock_;
  std::deque<std::pair<double, bool>> outcomes_;  // (time, is_failure)
  std::optional<double> tripped_at_;
  std::optional<double> first_tripped_at_;
  std::optional<double> probe_started_at_;
  // Written under the lock, read by the two accessors without it.
  std::atomic<double> cooldown_s_;
  std::atomic<std::int64_t> consecutive_trips_{0};
};

}  // namespace corvane

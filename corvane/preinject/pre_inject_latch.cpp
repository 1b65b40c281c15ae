/*
 * Decides from recent hop results whether the next hop may be posted. Callers ask should_skip
 * first and then report a success, a failure or a released probe. While closed, reports fill a
 * time window that can trip the latch; once tripped, the cool-down and the probe slot decide
 * instead. Half-open is not stored: it is a tripped latch whose cool-down has run out. The private
 * helpers take no lock and rely on the public methods holding it.
 */
#include "corvane/preinject/pre_inject_latch.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace corvane {

namespace {

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

PreInjectLatch::PreInjectLatch(PreInjectLatchConfig config, Clock clock)
    : config_(config), clock_(clock ? std::move(clock) : Clock(steady_seconds)), cooldown_s_(config.cooldown_s) {}

// Zero means either closed or run out, so callers that must tell the two apart check tripped_at_
// first.
double PreInjectLatch::cooldown_remaining(double now) const {
  if (!tripped_at_) return 0.0;
  return std::max(0.0, cooldown_s_.load() - (now - *tripped_at_));
}

bool PreInjectLatch::probe_in_flight(double now) const {
  return probe_started_at_ && (now - *probe_started_at_) < config_.probe_timeout_s;
}

void PreInjectLatch::prune(double now) {
  const double cutoff = now - config_.failure_window_s;
  while (!outcomes_.empty() && outcomes_.front().first < cutoff) outcomes_.pop_front();
}

// Two rules, either of which trips. With the defaults, 5 faults among 16 outcomes give 0.3125 and
// trip, while 5 among 17 give 0.294 and do not, unless the last five are all faults. The threshold
// is at least 1, so the division never sees an empty window.
bool PreInjectLatch::window_unhealthy() const {
  const std::int64_t threshold = std::max<std::int64_t>(1, config_.failure_threshold);
  std::int64_t run = 0;
  for (auto it = outcomes_.rbegin(); it != outcomes_.rend() && it->second; ++it) ++run;
  if (run >= threshold) return true;
  const auto failures = std::count_if(outcomes_.begin(), outcomes_.end(), [](const auto& o) { return o.second; });
  if (failures < threshold) return false;
  return static_cast<double>(failures) / static_cast<double>(outcomes_.size()) >= config_.failure_ratio;
}

// With the defaults, trips 1 to 5 give 5, 10, 20, 40 and 60 s; the fifth would be 80 but meets the
// cap.
double PreInjectLatch::backoff_cooldown_s() const {
  const std::int64_t doublings = std::min<std::int64_t>(consecutive_trips_.load() - 1, LATCH_MAX_BACKOFF_DOUBLINGS);
  return std::min(config_.max_cooldown_s, config_.cooldown_s * std::pow(2.0, static_cast<double>(doublings)));
}

void PreInjectLatch::trip(double now) {
  // Counted before the cool-down is worked out, because the back-off reads this count; the first
  // trip must see 1 to get zero doublings.
  consecutive_trips_.store(consecutive_trips_.load() + 1);
  cooldown_s_.store(backoff_cooldown_s());
  tripped_at_ = now;
  // Kept across re-trips, so the reported outage runs from its first trip.
  if (!first_tripped_at_) first_tripped_at_ = now;
  probe_started_at_.reset();
  outcomes_.clear();
}

void PreInjectLatch::close() {
  tripped_at_.reset();
  first_tripped_at_.reset();
  probe_started_at_.reset();
  consecutive_trips_.store(0);
  cooldown_s_.store(config_.cooldown_s);
  outcomes_.clear();
}

bool PreInjectLatch::should_skip() {
  const double now = clock_();
  const std::lock_guard guard(lock_);
  if (!tripped_at_) return false;
  if (cooldown_remaining(now) > 0.0) return true;
  if (probe_in_flight(now)) return true;
  // Claimed under the same lock as the checks, so two callers cannot both take the free slot. If
  // no report comes back, the slot opens again after probe_timeout_s.
  probe_started_at_ = now;
  return false;
}

std::optional<LatchRecovery> PreInjectLatch::record_success() {
  const double now = clock_();
  const std::lock_guard guard(lock_);
  if (tripped_at_) {
    // Copied before close(), which clears both the first trip time and the count. A success closes
    // the latch even during the cool-down.
    const LatchRecovery recovery{std::max(0.0, now - *first_tripped_at_), consecutive_trips_.load()};
    close();
    return recovery;
  }
  prune(now);
  outcomes_.emplace_back(now, false);
  return std::nullopt;
}

bool PreInjectLatch::record_failure() {
  const double now = clock_();
  const std::lock_guard guard(lock_);
  if (tripped_at_) {
    // A late fault of a hop posted before the trip neither extends nor
    // re-trips the cool-down; once it has run out, any fault re-trips.
    if (cooldown_remaining(now) > 0.0) return false;
    // One fault is enough here: the window was emptied by the trip and is not consulted until the
    // latch closes.
    trip(now);
    return true;
  }
  prune(now);
  outcomes_.emplace_back(now, true);
  if (!window_unhealthy()) return false;
  trip(now);
  return true;
}

void PreInjectLatch::trip_now() {
  const std::lock_guard guard(lock_);
  // Has no cool-down check, unlike record_failure: a call on a tripped latch counts as another
  // trip and restarts the cool-down. The clock runs under the mutex here, so an injected one must
  // not call back into the latch.
  trip(clock_());
}

void PreInjectLatch::release_probe() {
  const std::lock_guard guard(lock_);
  probe_started_at_.reset();
}

void PreInjectLatch::reset() {
  const std::lock_guard guard(lock_);
  close();
}

std::string_view PreInjectLatch::state() const {
  const double now = clock_();
  const std::lock_guard guard(lock_);
  if (!tripped_at_) return LATCH_STATE_CLOSED;
  return cooldown_remaining(now) > 0.0 ? LATCH_STATE_OPEN : LATCH_STATE_HALF_OPEN;
}

double PreInjectLatch::remaining_cooldown_s() const {
  const std::lock_guard guard(lock_);
  return cooldown_remaining(clock_());
}

double PreInjectLatch::tripped_for_s() const {
  const std::lock_guard guard(lock_);
  return first_tripped_at_ ? std::max(0.0, clock_() - *first_tripped_at_) : 0.0;
}

bool PreInjectLatch::is_tripped() const {
  const std::lock_guard guard(lock_);
  return tripped_at_.has_value();
}

}  // namespace corvane

#include "corvane/stt/stt_routing_lease.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/log.h"

namespace corvane {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.stt_routing_lease");
  return log;
}

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

SttRoutingLease::SttRoutingLease(std::function<double()> clock)
    : clock_(clock ? std::move(clock) : std::function<double()>(steady_seconds)) {}

void SttRoutingLease::grant(SttMode shed_mode, SttMode fallback_mode, double seconds) {
  // The smaller-of first, then the larger-of: a length that does not
  // compare (NaN) passes the first and ends at 0 in the second.
  const double capped = MAX_LEASE_SECONDS < seconds ? MAX_LEASE_SECONDS : seconds;
  const double bounded = capped > 0.0 ? capped : 0.0;
  if (bounded <= 0.0) {
    clear();
    return;
  }
  lease_ = Lease{shed_mode, fallback_mode, clock_() + bounded};
  logger().info("STT routing lease: {} -> {} for {:.0f}s", wire_value(shed_mode), wire_value(fallback_mode), bounded);
}

const SttRoutingLease::Lease* SttRoutingLease::active() {
  if (!lease_) return nullptr;
  if (clock_() >= lease_->expires_at) {
    lease_.reset();
    return nullptr;
  }
  return &*lease_;
}

double SttRoutingLease::remaining_s() {
  const Lease* lease = active();
  if (!lease) return 0.0;
  return std::max(0.0, lease->expires_at - clock_());
}

std::optional<SttMode> SttRoutingLease::fallback_for(SttMode mode) {
  const Lease* lease = active();
  if (!lease || lease->shed_mode != mode) return std::nullopt;
  return lease->fallback_mode;
}

std::optional<SttFailure> SttRoutingLease::shed_failure_for(SttMode mode) {
  const Lease* lease = active();
  if (!lease || lease->shed_mode != mode) return std::nullopt;
  SttFailure failure;
  failure.code = std::string(STT_FAILURE_CODE_PROVIDER_SHED);
  failure.reason = "routing_lease";
  // Read twice on purpose: the text is rounded, the field truncated.
  failure.detail = fmt::format("{} shed by routing policy; lease has {:.0f}s left", wire_value(mode), remaining_s());
  failure.retryable = false;
  failure.attempts = 0;
  failure.routing_lease_s = static_cast<std::int64_t>(std::trunc(remaining_s()));
  return failure;
}

}  // namespace corvane

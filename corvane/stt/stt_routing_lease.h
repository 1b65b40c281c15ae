#pragma once
// Remembers, for the engine process, that the proxy shed a recognition
// provider under an operator's routing policy, for as long as it asked, so
// that the presses inside the lease open the fallback provider at once
// instead of spending a handshake the proxy would refuse again.
//
// One slot, no timer: an expired lease is dropped by the first query that
// finds it expired. Loop thread only; nothing is locked.
#include <functional>
#include <optional>

#include "corvane/records/models.h"
#include "corvane/stt/stt_mode.h"

namespace corvane {

class SttRoutingLease {
 public:
  // The longest lease a grant records (one hour).
  static constexpr double MAX_LEASE_SECONDS = 3600.0;

  // `clock` gives seconds; the steady clock when empty.
  explicit SttRoutingLease(std::function<double()> clock = {});

  // Sessions of `shed_mode` start on `fallback_mode` for `seconds`, cut to
  // MAX_LEASE_SECONDS; replaces any lease held. A length that is not
  // positive (or not a number) clears instead, silently.
  void grant(SttMode shed_mode, SttMode fallback_mode, double seconds);
  void clear() { lease_.reset(); }

  // Seconds left on the lease; 0.0 when none holds.
  double remaining_s();
  // The provider a session of `mode` should open now; nothing means `mode`.
  std::optional<SttMode> fallback_for(SttMode mode);
  // The synthetic terminal failure that makes the failover client skip
  // `mode`; nothing when `mode` is not under the lease.
  std::optional<SttFailure> shed_failure_for(SttMode mode);

 private:
  struct Lease {
    SttMode shed_mode;
    SttMode fallback_mode;
    double expires_at;
  };
  // The lease while it still holds; an expired one is dropped.
  const Lease* active();

  std::function<double()> clock_;
  std::optional<Lease> lease_;
};

}  // namespace corvane

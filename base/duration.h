#pragma once
// Durations on the steady clock, the clock every wait and time-out of the
// engine runs on.
#include <chrono>

namespace base {

using SteadyDuration = std::chrono::steady_clock::duration;

// A number of seconds (configuration values are doubles) as a steady-clock
// duration: zero for anything not above zero (a NaN included) and at most a
// year, so that a huge value can neither overflow the clock's count nor
// wrap into the past.
inline SteadyDuration seconds(double value) {
  if (!(value > 0.0)) return SteadyDuration::zero();
  constexpr std::chrono::hours kLongest(24 * 365);
  const std::chrono::duration<double> wanted(value);
  if (wanted >= kLongest) return kLongest;
  return std::chrono::duration_cast<SteadyDuration>(wanted);
}

}  // namespace base

#pragma once
// A monotonic millisecond clock that moves only when a test advances it.
#include <cstdint>

#include "corvane/intake/monotonic_clock.h"

namespace corvane::test {

struct ManualClock {
  // Starts away from zero, so that a stamp taken at the start is not
  // mistaken for "never stamped" by code that would treat 0 that way.
  std::int64_t now_ms = 1'000'000;

  void advance(std::int64_t ms) { now_ms += ms; }
  MonotonicMsClock fn() {
    return [this] { return now_ms; };
  }
};

}  // namespace corvane::test

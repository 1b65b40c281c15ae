#pragma once
// Milliseconds on a monotonic clock. Hold stamps and buffer ages are taken
// on it, so that a step of the wall clock (a time sync, a manual change)
// neither stretches a hold by the length of the step nor ends it early. The
// wall-clock fields of the records stay for reporting.
#include <chrono>
#include <cstdint>
#include <functional>

namespace corvane {

using MonotonicMsClock = std::function<std::int64_t()>;

inline std::int64_t steady_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace corvane

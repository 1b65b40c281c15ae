#pragma once
// A blocking call on a thread of its own, timed there: the test's thread
// bounds the wait, and the call's own duration is what the test judges.
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>

namespace corvane::test {

struct TimedCall {
  std::string outcome;
  std::chrono::steady_clock::duration took{};
};

// The call's outcome and duration; nothing when it had not ended within
// `bound` (generous: the call's own limit is judged from `took`).
inline std::optional<TimedCall> timed_call(const std::function<std::string()>& call,
                                           std::chrono::milliseconds bound) {
  std::future<TimedCall> done = std::async(std::launch::async, [&call] {
    const auto start = std::chrono::steady_clock::now();
    TimedCall out;
    out.outcome = call();
    out.took = std::chrono::steady_clock::now() - start;
    return out;
  });
  if (done.wait_for(bound) != std::future_status::ready) return std::nullopt;
  return done.get();
}

}  // namespace corvane::test

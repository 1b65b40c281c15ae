#pragma once
// Runs a test's own io_context in short turns until `done` holds or `limit`
// has passed; false when the limit came first.
#include <chrono>
#include <functional>

#include <boost/asio/io_context.hpp>

namespace corvane::test {

// The default limit: a guard against a hang, not a speed target. A wait that
// ends on its event costs nothing more, and an ASan client on a machine
// running twice as many tests as it has cores can take many times as long as
// it does alone.
inline constexpr std::chrono::seconds kLoopWaitLimit{60};

inline bool run_loop_until(boost::asio::io_context& io, const std::function<bool()>& done,
                           std::chrono::seconds limit = kLoopWaitLimit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    io.restart();
    io.run_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace corvane::test

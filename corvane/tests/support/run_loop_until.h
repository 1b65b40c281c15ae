#pragma once
// Runs a test's own io_context in short turns until `done` holds or `limit`
// has passed; false when the limit came first.
#include <chrono>
#include <functional>

#include <boost/asio/io_context.hpp>

namespace corvane::test {

inline bool run_loop_until(boost::asio::io_context& io, const std::function<bool()>& done,
                           std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    io.restart();
    io.run_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace corvane::test

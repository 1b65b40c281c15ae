#pragma once
// The engine's single audio thread, on which every microphone open, stop and
// switch runs (it owns the capture interfaces' COM apartment on Windows).
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

namespace corvane {

class AudioThread {
 public:
  virtual ~AudioThread() = default;

  // True while the thread exists and runs.
  virtual bool is_alive() const = 0;

  // Queues `fn` on the thread's serial queue and completes, on the caller's
  // executor, once it has run. A failure of `fn` is raised to the awaiting
  // caller. Raises std::runtime_error("AudioThread is not running") when the
  // thread does not run.
  virtual boost::asio::awaitable<void> run_async(std::function<void()> fn) = 0;

  // run_async for a function with a result.
  template <class F>
  boost::asio::awaitable<std::invoke_result_t<F&>> run_for_result(F fn) {
    using R = std::invoke_result_t<F&>;
    std::optional<R> result;
    co_await run_async([&result, &fn] { result.emplace(fn()); });
    co_return std::move(*result);
  }
};

}  // namespace corvane

#pragma once
// Runs the steps of a multi-step procedure (the two session-stop phases)
// under one guard: the first step that fails is logged and ends the
// procedure, every later step is skipped, and only the steps run through
// `always` still run. A step whose failure is its own (`quiet_step`, or a
// wait given a debug message) is logged and the procedure goes on. Waits
// are bounded. A cancellation of the procedure's token is logged by no
// line; it ends the procedure the same way, or, when the procedure must
// still run through (`Cancelled::runs_on`), ends every later wait at once
// while the steps still run. Either way the procedure then ends with the
// cancellation error. Internal to the stop's .cpp files.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include "base/failure.h"
#include "base/log.h"
#include "base/task_group.h"

namespace corvane {

// Waits until every task has ended or `timeout` has passed (never, when
// absent); gives how many still run. Raises the cancellation error when
// `waiter` is cancelled first.
inline boost::asio::awaitable<std::size_t> wait_all(const std::vector<base::TaskHandle>& tasks,
                                                    std::optional<base::SteadyDuration> timeout,
                                                    base::CancelToken waiter) {
  const auto start = std::chrono::steady_clock::now();
  for (const base::TaskHandle& task : tasks) {
    if (task.done()) continue;
    std::optional<base::SteadyDuration> left;
    if (timeout) {
      left = *timeout - (std::chrono::steady_clock::now() - start);
      if (*left <= base::SteadyDuration::zero()) break;
    }
    co_await task.wait(left, waiter);
  }
  waiter.throw_if_cancelled();
  co_return static_cast<std::size_t>(
      std::count_if(tasks.begin(), tasks.end(), [](const base::TaskHandle& t) { return t.valid() && !t.done(); }));
}

class GuardedSteps {
 public:
  // A failing step is logged at error as `headline`, then the step's name
  // and the failure's description.
  enum class Cancelled { ends, runs_on };
  GuardedSteps(const base::log::Logger& log, std::string headline, base::CancelToken self,
               Cancelled on_cancel = Cancelled::ends)
      : log_(log), headline_(std::move(headline)), self_(std::move(self)), on_cancel_(on_cancel) {}

  bool cancelled() const { return cancelled_; }
  // A step failed or the procedure was cancelled: the rest is skipped.
  bool ended() const { return ended_; }

  template <class F>
  void step(std::string_view name, F&& body) {
    if (ended_) return;
    try {
      body();
    } catch (...) {
      on_failure(name, {});
    }
  }

  // A step whose failure is logged at debug with its own message; the
  // procedure goes on.
  template <class F>
  void quiet_step(std::string_view debug_message, F&& body) {
    if (ended_) return;
    try {
      body();
    } catch (...) {
      on_failure({}, debug_message);
    }
  }

  // A step that runs however the procedure went; its own failure is logged
  // like a failing step's.
  template <class F>
  void always(std::string_view name, F&& body) {
    try {
      body();
    } catch (...) {
      on_failure(name, {});
    }
  }

  // Waits for `tasks` at most `seconds` (absent: no limit); gives how many
  // still run.
  boost::asio::awaitable<std::size_t> join(std::vector<base::TaskHandle> tasks, std::optional<double> seconds,
                                           std::string_view name) {
    if (ended_) co_return 0;
    try {
      std::optional<base::SteadyDuration> timeout;
      if (cancelled_) {
        timeout = base::SteadyDuration::zero();
      } else if (seconds) {
        timeout = base::seconds(*seconds);
      }
      co_return co_await wait_all(tasks, timeout, waiter());
    } catch (...) {
      on_failure(name, {});
    }
    co_return static_cast<std::size_t>(
        std::count_if(tasks.begin(), tasks.end(), [](const base::TaskHandle& t) { return t.valid() && !t.done(); }));
  }

  boost::asio::awaitable<void> pause(double seconds, std::string_view name) {
    if (ended_) co_return;
    try {
      co_await base::sleep_for(base::seconds(seconds), self_);
    } catch (...) {
      on_failure(name, {});
    }
  }

  // Runs `work` as its own task and waits for it at most `seconds` (absent:
  // until it ends); true when it ended in time (failing or not). When the
  // time runs out the work is asked to stop and left to end on its own. A
  // failure of the work is logged like a failing step, or at debug with
  // `debug_message`.
  boost::asio::awaitable<bool> bounded(std::string name, std::function<boost::asio::awaitable<void>()> work,
                                       std::optional<double> seconds, std::string_view debug_message = {}) {
    if (ended_) co_return true;
    base::TaskHandle task;
    try {
      // Kept out of the co_await expression: g++ 12 mishandles a lambda's
      // init-capture in a full-expression that also awaits.
      const auto executor = co_await boost::asio::this_coro::executor;
      std::function<boost::asio::awaitable<void>(base::CancelToken)> body =
          [work = std::move(work)](base::CancelToken) { return work(); };
      task = base::spawn_task(executor, name, std::move(body));
      std::optional<base::SteadyDuration> limit;
      if (cancelled_) {
        limit = base::SteadyDuration::zero();
      } else if (seconds) {
        limit = base::seconds(*seconds);
      }
      const bool ended = co_await task.wait(limit, waiter());
      if (!ended) {
        task.cancel();
        co_return false;
      }
      if (task.error()) std::rethrow_exception(task.error());
      co_return true;
    } catch (...) {
      if (task.valid() && !task.done()) task.cancel();
      on_failure(name, debug_message);
    }
    co_return !cancelled_;
  }

 private:
  base::CancelToken waiter() const { return cancelled_ ? base::CancelToken() : self_; }

  void on_failure(std::string_view name, std::string_view debug_message) {
    const std::exception_ptr error = std::current_exception();
    if (self_.cancelled() && base::is_cancellation(error)) {
      cancelled_ = true;
      if (on_cancel_ == Cancelled::ends) ended_ = true;
      return;
    }
    if (!debug_message.empty()) {
      log_.debug("{}\n{}", debug_message, base::describe_failure(error));
    } else {
      log_.error("{}\n{}: {}", headline_, name, base::describe_failure(error));
      ended_ = true;
    }
  }

  const base::log::Logger& log_;
  std::string headline_;
  base::CancelToken self_;
  Cancelled on_cancel_;
  bool cancelled_ = false;
  bool ended_ = false;
};

}  // namespace corvane

#pragma once
// Cooperative cancellation, a one-shot/resettable event and a group of
// detached tasks for coroutines on one Asio event loop.
//
// A task is cancelled through its CancelToken, not through Asio's
// per-operation cancellation: the token reaches exactly the waits that are
// given it (AsyncEvent::wait, sleep_for, TaskHandle::wait), so a cancelled
// task can still await its clean-up, and a wait on another token is not
// cut short. (A terminal Asio cancellation would make every later await of
// the coroutine throw.) The waits also honour the cancellation slot of the
// coroutine that awaits them, so they compose with Asio's awaitable
// operators (`sleep_for(d) || event.wait()`) and bound cancellation slots.
// A cancelled wait throws boost::system::system_error(operation_aborted),
// the same error a cancelled Asio operation gives, so callers tell a
// cancellation from a failure with is_cancellation(). A cancelled task is
// not a failure.
//
// Everything here is used from the loop's thread only and takes no lock.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/duration.h"

namespace base {

// Throws the cancellation error (system_error with operation_aborted).
[[noreturn]] void throw_cancelled();
// True for the cancellation error, also when it is nested in another.
bool is_cancellation(const std::exception& error);
bool is_cancellation(const std::exception_ptr& error);

// A shared cancellation flag. Copies share one state; a default-made token
// is a fresh, uncancelled one.
class CancelToken {
 public:
  CancelToken();

  bool cancelled() const;
  // Sets the flag and runs every registered wake-up, once. Idempotent.
  void cancel() const;
  void throw_if_cancelled() const;

  // While alive, `wake` runs when the token is cancelled (at once when it
  // already is). Destroying the registration unregisters it.
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&& other) noexcept;
    Registration& operator=(Registration&& other) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration();

   private:
    friend class CancelToken;
    struct State;
    std::weak_ptr<State> state_;
    std::uint64_t id_ = 0;
  };
  [[nodiscard]] Registration on_cancel(std::function<void()> wake) const;

  bool operator==(const CancelToken& other) const { return state_ == other.state_; }

 private:
  std::shared_ptr<Registration::State> state_;
};

// An event in the style of a loop event: set() releases every waiter and
// keeps later waits from waiting until clear(). Copies share one state.
class AsyncEvent {
 public:
  explicit AsyncEvent(bool initially_set = false);

  bool is_set() const;
  void set();
  void clear();

  // True when the event is (or becomes) set; false when `timeout` passes
  // first. Throws the cancellation error when `token` is cancelled first.
  // The wait shares the event's state, so the event itself need not outlive
  // it.
  boost::asio::awaitable<bool> wait(std::optional<SteadyDuration> timeout = std::nullopt,
                                    CancelToken token = CancelToken()) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Sleeps for `duration`; throws the cancellation error when `token` is
// cancelled first.
boost::asio::awaitable<void> sleep_for(SteadyDuration duration, CancelToken token = CancelToken());

// One spawned task: its name, its token and how it ended. Copies share one
// state.
class TaskHandle {
 public:
  TaskHandle() = default;

  bool valid() const { return state_ != nullptr; }
  const std::string& name() const;
  const CancelToken& token() const;
  bool done() const;
  // Ended by a cancellation error.
  bool cancelled() const;
  // The failure it ended with (a cancellation included), or null.
  std::exception_ptr error() const;

  // Requests cancellation through the task's token; the task ends at its
  // next cancellable wait.
  void cancel() const;

  // True when the task has ended; false when `timeout` passes first. Throws
  // the cancellation error when `waiter` is cancelled first.
  boost::asio::awaitable<bool> wait(std::optional<SteadyDuration> timeout = std::nullopt,
                                    CancelToken waiter = CancelToken()) const;

  bool operator==(const TaskHandle& other) const { return state_ == other.state_; }

  struct State;
  explicit TaskHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

// Starts `body` with a fresh token on `executor`; `on_done`, when given, runs
// on the loop once the task has ended.
TaskHandle spawn_task(const boost::asio::any_io_executor& executor, std::string name,
                      std::function<boost::asio::awaitable<void>(CancelToken)> body,
                      std::function<void(const TaskHandle&)> on_done = {});

// Detached tasks that nobody awaits: each one is kept while it runs and
// leaves the group by itself when it ends; a failure that escapes it is
// logged at error level ("<name> task failed" and the failure), written
// while that failure is being handled (Logger::log_failure), a
// cancellation silently. `drain` gives the tasks a bounded time at shut-down.
class TaskGroup {
 public:
  // How a task that ends with a failure is told: by the line
  // "<name> task failed" at error, or not at all (its owner collects the
  // outcome).
  enum class Failures { logged, unlogged };

  // `label` names the group in the drain's warning; `logger_name` is the
  // logger of its lines.
  TaskGroup(boost::asio::any_io_executor executor, std::string label, std::string logger_name,
            Failures failures = Failures::logged);
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  const std::string& label() const;

  // Starts `body` with a fresh token; the task is named `name`.
  TaskHandle spawn(std::string name, std::function<boost::asio::awaitable<void>(CancelToken)> body);
  // Starts a task that cannot see a token (its cancellation only marks it;
  // the drain then abandons it after its grace period).
  TaskHandle spawn_awaitable(std::string name, boost::asio::awaitable<void> task);

  // The tasks running now.
  std::size_t size() const;
  // True once every task running now has ended; false when `timeout` passes
  // first. Cancels nothing.
  boost::asio::awaitable<bool> wait_idle(SteadyDuration timeout) const;
  std::vector<TaskHandle> tasks() const;
  // Requests cancellation of every task running now.
  void cancel_all() const;

  // Waits until every task running now has ended or `timeout` has passed.
  // Those still running are then cancelled, with the warning
  // "<n> <label> task(s) still running at shutdown — cancelling", and given
  // `cancel_grace` to end; a task that ignores its cancellation that long is
  // abandoned with a warning. Tasks spawned during the drain are not waited
  // for. Never raises for a task's outcome.
  boost::asio::awaitable<void> drain(SteadyDuration timeout, SteadyDuration cancel_grace);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace base

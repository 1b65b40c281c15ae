#include "base/task_group.h"

#include <algorithm>
#include <map>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include "base/failure.h"
#include "base/log.h"

namespace base {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// Cancellation

void throw_cancelled() { throw boost::system::system_error(asio::error::operation_aborted); }

bool is_cancellation(const std::exception& error) {
  if (const auto* system = dynamic_cast<const boost::system::system_error*>(&error)) {
    if (system->code() == asio::error::operation_aborted) return true;
  }
  if (const auto* nested = dynamic_cast<const std::nested_exception*>(&error)) {
    if (nested->nested_ptr()) return is_cancellation(nested->nested_ptr());
  }
  return false;
}

bool is_cancellation(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return is_cancellation(e);
  } catch (...) {
    return false;
  }
}

struct CancelToken::Registration::State {
  bool cancelled = false;
  std::uint64_t next_id = 0;
  std::map<std::uint64_t, std::function<void()>> wakers;
};

CancelToken::CancelToken() : state_(std::make_shared<Registration::State>()) {}

bool CancelToken::cancelled() const { return state_->cancelled; }

void CancelToken::cancel() const {
  if (state_->cancelled) return;
  state_->cancelled = true;
  auto wakers = std::move(state_->wakers);
  state_->wakers.clear();
  for (auto& [id, wake] : wakers) {
    if (wake) wake();
  }
}

void CancelToken::throw_if_cancelled() const {
  if (cancelled()) throw_cancelled();
}

CancelToken::Registration CancelToken::on_cancel(std::function<void()> wake) const {
  Registration registration;
  if (state_->cancelled) {
    if (wake) wake();
    return registration;
  }
  registration.id_ = ++state_->next_id;
  state_->wakers.emplace(registration.id_, std::move(wake));
  registration.state_ = state_;
  return registration;
}

CancelToken::Registration::Registration(Registration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

CancelToken::Registration& CancelToken::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    if (auto state = state_.lock()) state->wakers.erase(id_);
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

CancelToken::Registration::~Registration() {
  if (auto state = state_.lock()) state->wakers.erase(id_);
}

// ---------------------------------------------------------------------------
// Event and sleep

namespace {

// Awaits `timer` until it expires or is cancelled. Throws the cancellation
// error when `token` is cancelled first, or when the awaiting coroutine's
// own cancellation slot fires (Asio's per-operation cancellation reaches the
// timer's wait and ends it).
asio::awaitable<void> wait_timer(asio::steady_timer& timer, const CancelToken& token) {
  {
    const auto registration = token.on_cancel([&timer] { timer.cancel(); });
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  }
  token.throw_if_cancelled();
  const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
  if (state.cancelled() != asio::cancellation_type::none) throw_cancelled();
}

struct Waiter {
  explicit Waiter(const asio::any_io_executor& executor) : timer(executor) {}
  asio::steady_timer timer;
  bool woken = false;
};

}  // namespace

struct AsyncEvent::State {
  bool set = false;
  std::vector<std::shared_ptr<Waiter>> waiters;
};

AsyncEvent::AsyncEvent(bool initially_set) : state_(std::make_shared<State>()) { state_->set = initially_set; }

bool AsyncEvent::is_set() const { return state_->set; }

void AsyncEvent::set() {
  state_->set = true;
  for (const auto& waiter : state_->waiters) {
    waiter->woken = true;
    waiter->timer.cancel();
  }
}

void AsyncEvent::clear() { state_->set = false; }

namespace {

// The wait itself holds the event's state, not the event: a wait on a
// temporary event (or one destroyed while waiting) stays valid.
template <class State>
asio::awaitable<bool> wait_on(std::shared_ptr<State> state, std::optional<SteadyDuration> timeout,
                              CancelToken token) {
  if (state->set) co_return true;
  token.throw_if_cancelled();
  auto waiter = std::make_shared<Waiter>(co_await asio::this_coro::executor);
  if (timeout) {
    waiter->timer.expires_after(*timeout);
  } else {
    waiter->timer.expires_at(asio::steady_timer::time_point::max());
  }
  state->waiters.push_back(waiter);
  std::exception_ptr cancelled;
  try {
    co_await wait_timer(waiter->timer, token);
  } catch (...) {
    cancelled = std::current_exception();
  }
  std::erase(state->waiters, waiter);
  if (cancelled) std::rethrow_exception(cancelled);
  co_return waiter->woken || state->set;
}

}  // namespace

asio::awaitable<bool> AsyncEvent::wait(std::optional<SteadyDuration> timeout, CancelToken token) const {
  return wait_on(state_, timeout, std::move(token));
}

asio::awaitable<void> sleep_for(SteadyDuration duration, CancelToken token) {
  token.throw_if_cancelled();
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await wait_timer(timer, token);
}

// ---------------------------------------------------------------------------
// Tasks

struct TaskHandle::State {
  std::string name;
  CancelToken token;
  bool done = false;
  std::exception_ptr error;
  AsyncEvent finished;
};

namespace {
const std::string kNoName;
const CancelToken kNoToken;
}  // namespace

const std::string& TaskHandle::name() const { return state_ ? state_->name : kNoName; }
const CancelToken& TaskHandle::token() const { return state_ ? state_->token : kNoToken; }
bool TaskHandle::done() const { return state_ && state_->done; }
bool TaskHandle::cancelled() const { return done() && is_cancellation(state_->error); }
std::exception_ptr TaskHandle::error() const { return state_ ? state_->error : nullptr; }

void TaskHandle::cancel() const {
  if (state_ && !state_->done) state_->token.cancel();
}

asio::awaitable<bool> TaskHandle::wait(std::optional<SteadyDuration> timeout, CancelToken waiter) const {
  if (!state_) return AsyncEvent(true).wait();
  return state_->finished.wait(timeout, std::move(waiter));
}

TaskHandle spawn_task(const asio::any_io_executor& executor, std::string name,
                      std::function<asio::awaitable<void>(CancelToken)> body,
                      std::function<void(const TaskHandle&)> on_done) {
  auto state = std::make_shared<TaskHandle::State>();
  state->name = std::move(name);
  // The body starts on a later loop turn: the caller keeps the handle, and
  // finishes what it is doing (a command answers before the work it started
  // runs), before the body runs. co_spawn alone would start it at once when
  // called on the loop's thread.
  auto done = [state, on_done = std::move(on_done)](std::exception_ptr error) {
    state->done = true;
    state->error = error;
    state->finished.set();
    if (on_done) {
      try {
        on_done(TaskHandle(state));
      } catch (...) {
        // A completion hook only does bookkeeping; nothing may escape
        // into the loop.
      }
    }
  };
  asio::post(executor, [executor, body = std::move(body), token = state->token, done = std::move(done)]() mutable {
    asio::co_spawn(
        executor, [body = std::move(body), token = std::move(token)]() mutable { return body(token); },
        std::move(done));
  });
  return TaskHandle(state);
}

// ---------------------------------------------------------------------------
// Group

struct TaskGroup::Impl {
  Impl(asio::any_io_executor ex, std::string group_label, std::string logger_name, Failures told)
      : executor(std::move(ex)), label(std::move(group_label)), log(logger_name), failures(told) {}

  asio::any_io_executor executor;
  std::string label;
  log::Logger log;
  Failures failures;
  std::vector<TaskHandle> running;

  void finished(const TaskHandle& task) {
    std::erase(running, task);
    if (!task.error() || task.cancelled() || failures == Failures::unlogged) return;
    // Logged as if inside the task's `catch`, so that a sink knows the line
    // carries the failure's text.
    log.log_failure(log::Level::error, task.error(), "{} task failed\n{}", task.name(), describe_failure(task.error()));
  }
};

TaskGroup::TaskGroup(asio::any_io_executor executor, std::string label, std::string logger_name, Failures failures)
    : impl_(std::make_shared<Impl>(std::move(executor), std::move(label), std::move(logger_name), failures)) {}

TaskGroup::~TaskGroup() = default;

const std::string& TaskGroup::label() const { return impl_->label; }

TaskHandle TaskGroup::spawn(std::string name, std::function<asio::awaitable<void>(CancelToken)> body) {
  std::weak_ptr<Impl> weak = impl_;
  TaskHandle task = spawn_task(impl_->executor, std::move(name), std::move(body), [weak](const TaskHandle& done) {
    if (auto impl = weak.lock()) impl->finished(done);
  });
  impl_->running.push_back(task);
  return task;
}

TaskHandle TaskGroup::spawn_awaitable(std::string name, asio::awaitable<void> task) {
  auto holder = std::make_shared<std::optional<asio::awaitable<void>>>(std::move(task));
  return spawn(std::move(name), [holder](CancelToken) { return std::move(**holder); });
}

std::size_t TaskGroup::size() const { return impl_->running.size(); }

namespace {

// True once every task of `tasks` has ended by `deadline`.
asio::awaitable<bool> all_ended(const std::vector<TaskHandle>& tasks, Clock::time_point deadline) {
  for (const auto& task : tasks) {
    if (task.done()) continue;
    const auto left = deadline - Clock::now();
    if (left <= SteadyDuration::zero() || !co_await task.wait(left)) co_return false;
  }
  co_return true;
}

std::size_t still_running(const std::vector<TaskHandle>& tasks) {
  return static_cast<std::size_t>(
      std::count_if(tasks.begin(), tasks.end(), [](const TaskHandle& t) { return !t.done(); }));
}

}  // namespace

asio::awaitable<bool> TaskGroup::wait_idle(SteadyDuration timeout) const {
  const std::vector<TaskHandle> snapshot = impl_->running;
  co_return co_await all_ended(snapshot, Clock::now() + timeout);
}

std::vector<TaskHandle> TaskGroup::tasks() const { return impl_->running; }

void TaskGroup::cancel_all() const {
  for (const auto& task : std::vector(impl_->running)) task.cancel();
}

asio::awaitable<void> TaskGroup::drain(SteadyDuration timeout, SteadyDuration cancel_grace) {
  const std::shared_ptr<Impl> impl = impl_;
  const std::vector<TaskHandle> snapshot = impl->running;
  if (co_await all_ended(snapshot, Clock::now() + timeout)) co_return;
  impl->log.warning("{} {} task(s) still running at shutdown \u2014 cancelling", still_running(snapshot), impl->label);
  for (const auto& task : snapshot) task.cancel();
  if (co_await all_ended(snapshot, Clock::now() + cancel_grace)) co_return;
  impl->log.warning("{} {} task(s) ignored cancellation for {:.1f}s \u2014 abandoning them", still_running(snapshot),
                    impl->label, std::chrono::duration<double>(cancel_grace).count());
}

}  // namespace base

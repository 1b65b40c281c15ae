#pragma once
// Every edit the app makes to the focused field of another program reads
// the field, computes offsets and writes. Two such edits interleaving at
// their waits would compute offsets against text the other is changing, so
// each edit runs as a labelled body under one lock, one after the other in
// the order the runs were started, with its timing logged under the tag
// "EditCoord". A body that throws comes back as a failure, so a caller
// always receives a two-sided result.
//
// The lock nests: each body gets an EditScope, and a run started through
// that scope enters the next level down. It does not wait for the body that
// started it (which is waiting for it) and queues, first come first served,
// only behind the other runs started through the same scope. A run started
// through the coordinator itself queues behind every earlier outermost run.
// A body must therefore never wait for a run it did not start through its
// own scope: both would wait for ever.
//
// Everything runs on the UI thread; the lock serialises coroutines, not
// threads. A body keeps the lock until it ends, however long it takes: a
// body cannot be cancelled, so a lock handed on while it still ran would let
// its late writes land among the next edit's reads and writes. Bodies end
// on their own (every native field call is bounded). The coordinator
// outlives every run started on it (one per main window, made by its
// provider).
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/core/time/fifo_turn.h"
#include "app/store/records/clock.h"
#include "app/store/records/text.h"

namespace app {

class LoggingService;
class EditScope;

// A body: called once the run holds the lock, with the scope its own nested
// runs go through.
template <class T>
using EditBody = std::function<QCoro::Task<Outcome<T>>(EditScope)>;

// The label of the coordinated edit that injects one commit: "commit[" +
// id + "]", "anon" standing for an empty id.
Text commitEditLabel(const Text& commitId);

// Refusal of a run started through the scope of a body that has already
// finished: its level of the lock no longer exists. The run's task fails
// with it before anything is logged.
class EditScopeEnded : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// One level of the coordinator's lock: held by one run at a time, handed to
// the waiting runs in the order they asked. Ended when the body that owns
// it finishes.
class EditLockLevel : public FifoTurn {
 public:
  bool ended() const { return ended_; }
  void end() { ended_ = true; }

 private:
  bool ended_ = false;
};

class EditCoordinator {
 public:
  using Stopwatch = std::function<std::chrono::steady_clock::time_point()>;

  EditCoordinator(LoggingService& logging, const WallClock& wallClock,
                  Stopwatch stopwatch = [] { return std::chrono::steady_clock::now(); });
  EditCoordinator(const EditCoordinator&) = delete;
  EditCoordinator& operator=(const EditCoordinator&) = delete;

  // Runs the body as the edit `label` once every earlier outermost run has
  // finished. The task starts at once (entering the queue before its first
  // wait); each call is a run of its own. The result is the body's, or a
  // TextAutomationFailure when the body threw.
  template <class Body>
  auto run(Text label, Body body);

  // Runs waiting for their turn at the outermost level.
  std::size_t outermostQueueLength() const { return outermost_->waiting(); }
  // An edit runs or waits for its turn.
  bool busy() const { return outermost_->held() || outermost_->waiting() > 0; }

 private:
  friend class EditScope;

  template <class T>
  QCoro::Task<Outcome<T>> runAt(std::shared_ptr<EditLockLevel> level, Text label, EditBody<T> body);

  void logStarting(const std::string& label, std::int64_t waitedMs);
  void logFailed(const std::string& label, std::int64_t elapsedMs, const Text& message);
  void logDone(const std::string& label, std::int64_t elapsedMs);
  // Logs the throw and gives the failure the caller receives instead.
  FailurePtr bodyThrew(const Text& label, std::int64_t elapsedMs, const std::exception_ptr& error);
  std::int64_t wallMicros() const { return wallClock_.now().microsecondsSinceEpoch(); }
  std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) const;

  LoggingService& logging_;
  const WallClock& wallClock_;
  Stopwatch stopwatch_;
  std::shared_ptr<EditLockLevel> outermost_ = std::make_shared<EditLockLevel>();
};

// A running body's way to start nested runs. It may be copied into the
// body's own coroutines; a run started through it after the body finished
// fails with EditScopeEnded.
class EditScope {
 public:
  template <class Body>
  auto run(Text label, Body body) const;

 private:
  friend class EditCoordinator;
  EditScope(EditCoordinator& coordinator, std::shared_ptr<EditLockLevel> level)
      : coordinator_(&coordinator), level_(std::move(level)) {}

  EditCoordinator* coordinator_;
  std::shared_ptr<EditLockLevel> level_;
};

namespace edit_coordinator_detail {

template <class Task>
struct TaskValue;
template <class T>
struct TaskValue<QCoro::Task<Outcome<T>>> {
  using type = T;
};
// The T of a body that yields QCoro::Task<Outcome<T>>.
template <class Body>
using BodyValue = typename TaskValue<std::invoke_result_t<Body&, EditScope>>::type;

}  // namespace edit_coordinator_detail

template <class Body>
auto EditCoordinator::run(Text label, Body body) {
  using T = edit_coordinator_detail::BodyValue<Body>;
  return runAt<T>(outermost_, std::move(label), EditBody<T>(std::move(body)));
}

template <class Body>
auto EditScope::run(Text label, Body body) const {
  using T = edit_coordinator_detail::BodyValue<Body>;
  return coordinator_->runAt<T>(level_, std::move(label), EditBody<T>(std::move(body)));
}

template <class T>
QCoro::Task<Outcome<T>> EditCoordinator::runAt(std::shared_ptr<EditLockLevel> level, Text label, EditBody<T> body) {
  if (level->ended()) {
    std::string message = "Edit ";
    message += toUtf8(label);
    message += " started through the scope of a finished edit";
    throw EditScopeEnded(message);
  }
  const std::int64_t startedAt = wallMicros();
  auto entry = level->enter();
  co_await entry;

  const auto entered = stopwatch_();
  const std::string name = toUtf8(label);
  logStarting(name, (wallMicros() - startedAt) / 1000);

  auto inner = std::make_shared<EditLockLevel>();
  std::optional<Outcome<T>> result;
  std::exception_ptr error;
  try {
    auto task = body(EditScope(*this, inner));
    result.emplace(co_await task);
  } catch (...) {
    error = std::current_exception();
  }
  inner->end();

  const std::int64_t elapsedMs = millisecondsSince(entered);
  if (error) {
    result.emplace(bodyThrew(label, elapsedMs, error));
  } else if (!result->ok()) {
    logFailed(name, elapsedMs, result->failure().message());
  } else {
    logDone(name, elapsedMs);
  }
  level->leave();
  co_return std::move(*result);
}

}  // namespace app

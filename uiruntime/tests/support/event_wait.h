#pragma once
// Bounded waits on the GUI thread's event loop for tests: the loop runs
// until what the test waits for has happened, or the deadline passes.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace uiruntime::testing {

// Generous: a busy machine is slow, and a wait ends as soon as it is met.
inline constexpr std::chrono::milliseconds kEventDeadline{10000};

// Runs the event loop until `done` holds (true) or `timeout` passes (false).
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kEventDeadline);

// Runs every event that is already queued, and those they queue, without
// waiting for new ones from outside.
void drainEvents();

// Runs the event loop until `task` completes; its value, or nullopt when the
// deadline passed first.
template <class T>
std::optional<T> awaitTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = kEventDeadline) {
  auto result = std::make_shared<std::optional<T>>();
  auto watcher = task.then([result](T value) { *result = std::move(value); });
  waitUntil([&] { return result->has_value(); }, timeout);
  return *result;
}

}  // namespace uiruntime::testing

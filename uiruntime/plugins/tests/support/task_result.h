#pragma once
// The result of a QCoro task, waited for on the event loop within a bound.
// QCoro::waitFor never returns for a task that has already finished (as the
// fakes' tasks have), so tests wait through this instead.
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include <QTest>
#include <qcoro/qcorotask.h>

namespace uiruntime::test {

struct TaskOutcome {
  std::exception_ptr error;
  bool done = false;
};

// A coroutine function, not a lambda: its parameters live in its frame,
// where a lambda's captures would not.
template <typename T>
QCoro::Task<> await_into(QCoro::Task<T> task, std::optional<T>* result, TaskOutcome* outcome) {
  try {
    *result = co_await std::move(task);
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
}

template <typename T>
T task_result(QCoro::Task<T> task, int deadline_ms = 5000) {
  std::optional<T> result;
  TaskOutcome outcome;
  QCoro::Task<> waiter = await_into(std::move(task), &result, &outcome);
  if (!outcome.done && !QTest::qWaitFor([&] { return outcome.done; }, deadline_ms)) {
    throw std::runtime_error("the task did not finish");
  }
  if (outcome.error) std::rethrow_exception(outcome.error);
  return std::move(*result);
}

}  // namespace uiruntime::test

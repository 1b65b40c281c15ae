#pragma once
// Runs a coroutine to its end on the event loop, waiting for it with a
// generous bound, and hands back its value or rethrows its exception; and
// the same wait for any event.
#include <exception>
#include <optional>
#include <type_traits>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

namespace app::test {

inline constexpr int kTaskBoundMs = 30000;

// Runs the event loop until `done` holds, within the same bound; whether
// it came to hold.
template <class Predicate>
bool waitUntil(Predicate done) {
  QDeadlineTimer deadline(kTaskBoundMs);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return done();
}

template <class T>
T runTask(QCoro::Task<T> task) {
  bool done = false;
  std::exception_ptr error;
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
  auto runner = [&]() -> QCoro::Task<> {
    try {
      if constexpr (std::is_void_v<T>) co_await std::move(task);
      else result = co_await std::move(task);
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
  };
  QCoro::Task<> running = runner();
  QDeadlineTimer deadline(kTaskBoundMs);
  while (!done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  if (!done) throw std::runtime_error("the task did not finish within the bound");
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace app::test

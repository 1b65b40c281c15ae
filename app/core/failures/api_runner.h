#pragma once
// ApiRunner: the one path every backend call takes. run() returns a
// deferred task: nothing happens until it is run, and running it yields the
// call's value or, for anything the call threw, the Failure ErrorMapper
// makes of it. No error escapes the task.
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <qcoro/qcorotask.h>

#include "app/core/failures/error_mapper.h"
#include "app/core/failures/failures.h"
#include "app/core/logging/logging_service.h"
#include "base/failure.h"

namespace app {

template <class T>
class DeferredTask {
 public:
  explicit DeferredTask(std::function<QCoro::Task<Outcome<T>>()> start) : start_(std::move(start)) {}
  QCoro::Task<Outcome<T>> run() const { return start_(); }
  QCoro::Task<Outcome<T>> operator()() const { return start_(); }

 private:
  std::function<QCoro::Task<Outcome<T>>()> start_;
};

class ApiRunner {
 public:
  ApiRunner(ErrorMapper& mapper, LoggingService& logging) : mapper_(mapper), logging_(logging) {}

  template <class T>
  DeferredTask<T> run(std::function<QCoro::Task<T>()> action, std::optional<std::string> operation = {}) {
    return DeferredTask<T>([this, action = std::move(action), operation = std::move(operation)] {
      return execute<T>(this, action, operation);
    });
  }

 private:
  // A coroutine function, not a lambda: its parameters live in its frame.
  template <class T>
  static QCoro::Task<Outcome<T>> execute(ApiRunner* self, std::function<QCoro::Task<T>()> action,
                                         std::optional<std::string> operation) {
    if (operation) self->logging_.debug("Starting: " + *operation, "ApiRunner");
    std::exception_ptr error;
    try {
      T value = co_await action();
      if (operation) self->logging_.info("Success: " + *operation, "ApiRunner");
      co_return Outcome<T>(std::move(value));
    } catch (...) {
      error = std::current_exception();
    }
    self->logging_.debug("Failed " + (operation ? ": " + *operation : std::string()) + " — " +
                             base::failure_message(error),
                         "ApiRunner");
    co_return Outcome<T>(self->mapper_.map(error, std::nullopt, operation));
  }

  ErrorMapper& mapper_;
  LoggingService& logging_;
};

}  // namespace app

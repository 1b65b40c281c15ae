#pragma once
// One native call on the focused field, awaited within a bound so that a
// hung call does not hold every later job of the dictation queue. The
// native side cannot take a call back: when the wait gives up, the call
// may still land, and then the field holds what it did. So the caller,
// told at the bound, hands over what records that late outcome.
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "app/core/time/bounded_wait.h"

namespace app {

// Takes a call's late outcome: none when the call ended by throwing.
template <class T>
using LateOutcome = std::function<void(std::optional<T>)>;

// The call's result within `bound`; none past it, when `givenUp` runs and
// returns what takes the late outcome (an empty one drops it). A failure
// the call throws within the bound is rethrown.
template <class T>
QCoro::Task<std::optional<T>> awaitFieldCallWithin(QCoro::Task<T> call, Scheduler& scheduler,
                                                   std::chrono::milliseconds bound,
                                                   std::function<LateOutcome<T>()> givenUp) {
  auto result = std::make_shared<std::optional<T>>();
  auto late = std::make_shared<LateOutcome<T>>();
  auto running = std::make_shared<QCoro::Task<T>>(std::move(call));
  // Named: g++ 12 destroys a temporary closure inside a co_await twice.
  std::function<QCoro::Task<>()> work = [result, late, running]() -> QCoro::Task<> {
    std::optional<T> done;
    std::exception_ptr error;
    try {
      done.emplace(co_await *running);
    } catch (...) {
      error = std::current_exception();
    }
    if (*late) {
      (*late)(std::move(done));
      co_return;
    }
    if (error) std::rethrow_exception(error);
    *result = std::move(done);
  };
  const BoundedResult bounded = co_await awaitWithin(std::move(work), scheduler, bound);
  if (bounded.timedOut) {
    *late = givenUp();
    co_return std::nullopt;
  }
  if (bounded.error) std::rethrow_exception(bounded.error);
  co_return std::move(*result);
}

}  // namespace app

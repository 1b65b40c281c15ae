#pragma once
// A switch that moves at once and moves back when its save fails: the
// shared change path of the account-backed settings.
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/core/time/detached_tasks.h"

namespace app {

inline constexpr std::string_view kUnexpectedSettingError = "Couldn't save this setting.";

template <class T>
struct OptimisticChange {
  std::function<void(const T&)> setState;
  // False once the holder is gone: a late outcome then changes nothing.
  std::function<bool()> isMounted;
  T newValue;
  T currentValue;
  std::function<void(const std::string&)> onError;
  std::function<QCoro::Task<Outcome<Unit>>()> save;
  // Told of an exception escaping the save; may be empty.
  std::function<void(std::exception_ptr)> onUnexpectedError;
};

// Runs the save and settles the state; answers the text the error callback
// was given, none when the save went through or the holder is gone.
template <class T>
QCoro::Task<std::optional<std::string>> settleOptimisticChange(OptimisticChange<T> change) {
  std::optional<Outcome<Unit>> outcome;
  std::exception_ptr error;
  try {
    QCoro::Task<Outcome<Unit>> saving = change.save();
    outcome = co_await std::move(saving);
  } catch (...) {
    error = std::current_exception();
  }
  if (!change.isMounted()) co_return std::nullopt;
  std::optional<std::string> message;
  if (error) {
    change.setState(change.currentValue);
    if (change.onUnexpectedError) change.onUnexpectedError(error);
    message = std::string(kUnexpectedSettingError);
  } else if (!outcome->ok()) {
    change.setState(change.currentValue);
    message = toUtf8(outcome->failure().message());
  }
  if (message && change.onError) change.onError(*message);
  co_return message;
}

template <class T>
QCoro::Task<> settleOptimisticChangeDetached(OptimisticChange<T> change) {
  QCoro::Task<std::optional<std::string>> settling = settleOptimisticChange(std::move(change));
  co_await std::move(settling);
}

// Nothing happens when the value is already the current one; otherwise
// the state takes the new value now and the save runs detached.
template <class T>
void applyOptimisticSetting(OptimisticChange<T> change, DetachedTasks& tasks) {
  if (change.newValue == change.currentValue) return;
  change.setState(change.newValue);
  tasks.spawn([change = std::move(change)]() { return settleOptimisticChangeDetached(change); });
}

// The same change for a caller that waits for its end: answers the error
// text, none when it was saved (or there was nothing to change).
template <class T>
QCoro::Task<std::optional<std::string>> applyOptimisticSettingAndWait(OptimisticChange<T> change) {
  if (change.newValue == change.currentValue) co_return std::nullopt;
  change.setState(change.newValue);
  QCoro::Task<std::optional<std::string>> settling = settleOptimisticChange(std::move(change));
  co_return co_await std::move(settling);
}

}  // namespace app

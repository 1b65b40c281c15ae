#pragma once
// The module's one helper for tasks started and not awaited: it keeps each
// task alive until it ends and hands a failure that escaped it to the
// failure hook (the platform error handler), never losing it silently.
// Owned by the engine's world; dropping it drops the tasks still running.
#include <exception>
#include <functional>
#include <list>

#include <qcoro/qcorotask.h>

namespace app {

class DetachedTasks {
 public:
  using FailureHook = std::function<void(const std::exception_ptr&)>;

  void setFailureHook(FailureHook hook) { hook_ = std::move(hook); }
  void spawn(std::function<QCoro::Task<>()> start);
  // Tasks not ended yet.
  std::size_t running();

 private:
  static QCoro::Task<> guarded(DetachedTasks* self, std::function<QCoro::Task<>()> start);
  void dropEnded();

  FailureHook hook_;
  std::list<QCoro::Task<>> tasks_;
};

}  // namespace app

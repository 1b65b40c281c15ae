#pragma once
// The module's one helper for tasks started and not awaited: it keeps each
// task alive until it ends and hands a failure that escaped it to the
// failure hook (the platform error handler), never losing it silently.
// Owned by the engine's world; dropping it drops the tasks still running.
#include <exception>
#include <functional>
#include <list>
#include <memory>

#include <qcoro/qcorotask.h>

namespace app {

class DetachedTasks {
 public:
  using FailureHook = std::function<void(const std::exception_ptr&)>;

  DetachedTasks() = default;
  DetachedTasks(const DetachedTasks&) = delete;
  DetachedTasks& operator=(const DetachedTasks&) = delete;
  // A task still running goes on alone; a failure it raises later is
  // printed, not handed to the hook of an owner that is gone.
  ~DetachedTasks() { *alive_ = false; }

  void setFailureHook(FailureHook hook) { hook_ = std::move(hook); }
  void spawn(std::function<QCoro::Task<>()> start);
  // Tasks not ended yet.
  std::size_t running();

 private:
  static QCoro::Task<> guarded(std::shared_ptr<bool> alive, DetachedTasks* self,
                               std::function<QCoro::Task<>()> start);
  void dropEnded();

  FailureHook hook_;
  std::list<QCoro::Task<>> tasks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app

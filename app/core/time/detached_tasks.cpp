#include "app/core/time/detached_tasks.h"

#include <cstdio>
#include <utility>

#include "base/failure.h"

namespace app {

QCoro::Task<> DetachedTasks::guarded(std::shared_ptr<bool> alive, DetachedTasks* self,
                                     std::function<QCoro::Task<>()> start) {
  try {
    co_await start();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (*alive && self->hook_) self->hook_(error);
    else std::fprintf(stderr, "Unhandled task failure: %s\n", base::failure_message(error).c_str());
  }
}

void DetachedTasks::spawn(std::function<QCoro::Task<>()> start) {
  dropEnded();
  tasks_.push_back(guarded(alive_, this, std::move(start)));
}

std::size_t DetachedTasks::running() {
  dropEnded();
  return tasks_.size();
}

void DetachedTasks::dropEnded() {
  tasks_.remove_if([](const QCoro::Task<>& task) { return task.isReady(); });
}

}  // namespace app

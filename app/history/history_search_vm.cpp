#include "app/history/history_search_vm.h"

#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"

namespace app {

HistorySearchVm::HistorySearchVm(HistorySearchIndex& index, Scheduler& scheduler, DetachedTasks& tasks)
    : index_(index) {
  scheduler.after(std::chrono::milliseconds(0), [this, alive = std::weak_ptr<bool>(alive_), &tasks] {
    const auto a = alive.lock();
    if (!a || !*a || disposed_) return;
    tasks.spawn([this]() -> QCoro::Task<> { co_await ensureIndexLoaded(); });
  });
}

HistorySearchVm::~HistorySearchVm() {
  *alive_ = false;
  dispose();
  // Whoever waits on the shared load goes on.
  if (indexLoad_) indexLoad_->set(false);
}

QCoro::Task<> HistorySearchVm::ensureIndexLoaded() {
  if (disposed_) co_return;
  if (indexLoad_) {
    const OneShot<bool> running = *indexLoad_;
    auto ended = running.wait();
    co_await ended;
    co_return;
  }
  const OneShot<bool> done;
  indexLoad_ = done;
  try {
    co_await index_.load();
  } catch (...) {
    done.set(false);
    throw;
  }
  done.set(true);
}

}  // namespace app

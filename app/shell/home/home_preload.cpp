#include "app/shell/home/home_preload.h"

#include <exception>

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"

namespace app {
namespace {

struct Progress {
  std::size_t pending = 0;
  std::function<void()> done;

  void finish() {
    if (!done) return;
    auto call = std::move(done);
    done = nullptr;
    call();
  }
};

// Awaits one task; a failure is logged, never passed on.
QCoro::Task<> wrapped(HomePreloadTask task, std::shared_ptr<Progress> progress, LoggingService* log) {
  try {
    co_await task.task();
  } catch (...) {
    LogDetails details;
    details.error = std::current_exception();
    log->warning("Home preload task failed: " + task.label, "HomePreload", std::move(details));
  }
  if (progress && --progress->pending == 0) progress->finish();
}

}  // namespace

void HomePreload::start(HomePreloadTask task, DetachedTasks& tasks, LoggingService& log) {
  tasks.spawn([task = std::move(task), log = &log] { return wrapped(task, nullptr, log); });
}

void HomePreload::run(std::vector<HomePreloadTask> tasks, Scheduler& scheduler, LoggingService& log,
                      std::function<void()> done) {
  auto progress = std::make_shared<Progress>();
  progress->pending = tasks.size();
  progress->done = std::move(done);
  if (tasks.empty()) {
    progress->finish();
    return;
  }
  scheduler.after(kTimeout, [progress, &log] {
    if (!progress->done) return;
    log.warning("Home preload timed out after 10s; proceeding to home \xE2\x80\x94 cards finish loading in the background.",
                "HomePreload", {});
    progress->finish();
  });
  for (auto& task : tasks) {
    // A started task that is let go runs on by itself and frees its frame
    // when it ends; the frame owns what it needs.
    auto running = wrapped(std::move(task), progress, &log);
  }
}

}  // namespace app

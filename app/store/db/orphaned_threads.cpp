#include "app/store/db/orphaned_threads.h"

#include <utility>

namespace app {

OrphanedThreads& OrphanedThreads::ofThisProcess() {
  static OrphanedThreads threads;
  return threads;
}

void OrphanedThreads::keep(std::thread thread, std::shared_future<void> ended) {
  std::lock_guard lock(mutex_);
  orphans_.push_back({std::move(thread), std::move(ended)});
  joinEnded();
}

std::size_t OrphanedThreads::joinWithin(std::chrono::milliseconds bound) {
  std::lock_guard lock(mutex_);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::size_t left = 0;
  for (Orphan& orphan : orphans_) {
    if (orphan.ended.wait_until(deadline) == std::future_status::ready) {
      orphan.thread.join();
    } else {
      orphan.thread.detach();
      ++left;
    }
  }
  orphans_.clear();
  return left;
}

std::size_t OrphanedThreads::running() {
  std::lock_guard lock(mutex_);
  joinEnded();
  return orphans_.size();
}

void OrphanedThreads::joinEnded() {
  std::erase_if(orphans_, [](Orphan& orphan) {
    if (orphan.ended.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    orphan.thread.join();
    return true;
  });
}

}  // namespace app

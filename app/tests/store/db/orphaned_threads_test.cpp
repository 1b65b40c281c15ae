// Threads handed on by an owner that ended: joined once they end, waited
// for a bounded while at the end, and only one deaf past the bound left.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/store/db/orphaned_threads.h"

namespace app::test {
namespace {

// A thread that runs until it is let go, then marks its end. Its state is
// shared with it: a thread left to the system may outlive the test.
class HeldThread {
 public:
  std::pair<std::thread, std::shared_future<void>> start() {
    std::promise<void> ended;
    std::shared_future<void> future = ended.get_future().share();
    std::thread thread([state = state_, ended = std::move(ended)]() mutable {
      std::unique_lock lock(state->mutex);
      state->released.wait(lock, [&] { return state->go; });
      lock.unlock();
      ended.set_value();
      state->returned = true;
    });
    return {std::move(thread), std::move(future)};
  }
  void release() {
    {
      std::lock_guard lock(state_->mutex);
      state_->go = true;
    }
    state_->released.notify_all();
  }
  bool returned() const { return state_->returned; }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    std::atomic<bool> returned{false};
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

TEST(OrphanedThreads, AThreadThatEndsIsJoinedAndOneDeafPastTheBoundIsLeft) {
  HeldThread ends_later;
  HeldThread deaf;
  {
    OrphanedThreads threads;
    auto [first, first_ended] = ends_later.start();
    auto [second, second_ended] = deaf.start();
    threads.keep(std::move(first), first_ended);
    threads.keep(std::move(second), second_ended);
    EXPECT_EQ(threads.running(), 2u);

    ends_later.release();
    first_ended.wait();
    // Joined, not merely ended: the thread has returned.
    EXPECT_EQ(threads.running(), 1u);
    EXPECT_TRUE(ends_later.returned());

    // The end's bounded wait: the deaf one is left, the wait returns.
    EXPECT_EQ(threads.joinWithin(std::chrono::milliseconds(50)), 1u);
    EXPECT_EQ(threads.running(), 0u);
  }
  // The thread left to the system ends on its own.
  deaf.release();
}

// The end waits for a thread still running: it has returned once the
// owner of the list is gone.
TEST(OrphanedThreads, TheEndWaitsForAThreadStillRunning) {
  HeldThread running;
  std::thread releaser;
  {
    OrphanedThreads threads;
    auto [thread, ended] = running.start();
    threads.keep(std::move(thread), ended);
    releaser = std::thread([&] { running.release(); });
  }
  EXPECT_TRUE(running.returned());
  releaser.join();
}

}  // namespace
}  // namespace app::test

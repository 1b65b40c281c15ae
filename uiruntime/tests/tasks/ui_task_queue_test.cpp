/*
 * Tests a queue that takes tasks from several threads and runs them on the GUI thread. Tasks are
 * posted, then run either by the event loop through waitUntil and drainEvents or by a direct
 * DrainUiTasks call, and the recorded order shows what ran. The teardown flag, read by the queue
 * and set by the tests, decides whether tasks still run or are dropped with a log line.
 */
#include "uiruntime/tasks/ui_task_queue.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "uiruntime/tests/support/event_wait.h"

namespace {

using uiruntime::UiTaskQueue;
using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;

class UiTaskQueueTest : public ::testing::Test {
 protected:
  UiTaskQueueTest() : queue_(teardown_, [this](const char* line) { lines_.emplace_back(line); }) {
    queue_.attachWindow();
  }

  // The flag and the log are declared before the queue that uses them, so they are built first and
  // destroyed last.
  std::atomic<bool> teardown_{false};
  std::vector<std::string> lines_;
  UiTaskQueue queue_;
};

TEST_F(UiTaskQueueTest, TasksFromEightThreadsRunOnceEachInTheirProducersOrder) {
  constexpr int kProducers = 8;
  constexpr int kTasksEach = 400;
  std::map<int, std::vector<int>> ran;
  int total = 0;
  bool all_on_gui_thread = true;
  QThread* gui = QThread::currentThread();

  std::vector<std::thread> producers;
  for (int producer = 0; producer < kProducers; ++producer) {
    producers.emplace_back([&, producer] {
      for (int n = 0; n < kTasksEach; ++n) {
        queue_.PostUiTask([&, producer, n] {
          all_on_gui_thread = all_on_gui_thread && QThread::currentThread() == gui;
          ran[producer].push_back(n);
          ++total;
        });
      }
    });
  }
  // Once the producers are joined all 3200 posts are made, and the wait is only for the tasks to
  // run.
  for (auto& thread : producers) thread.join();
  ASSERT_TRUE(waitUntil([&] { return total == kProducers * kTasksEach; }));
  // A task run twice would push the total past 3200 here, after the wait has already ended.
  drainEvents();

  EXPECT_EQ(total, kProducers * kTasksEach);
  EXPECT_TRUE(all_on_gui_thread);
  for (int producer = 0; producer < kProducers; ++producer) {
    const auto& seen = ran[producer];
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kTasksEach)) << producer;
    // Each producer posts rising numbers, so a sorted list means its order was kept; nothing is
    // asked of the order between producers.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << producer;
  }
  EXPECT_TRUE(lines_.empty());
}

TEST_F(UiTaskQueueTest, TeardownDropsQueuedAndLaterTasks) {
  std::atomic<int> ran{0};
  // Queued before the teardown, drained after it began.
  std::thread([&] {
    for (int n = 0; n < 50; ++n) queue_.PostUiTask([&] { ++ran; });
  }).join();
  // Set after the join, so the 50 tasks are surely queued before the teardown begins.
  teardown_ = true;
  drainEvents();
  queue_.PostUiTask([&] { ++ran; });
  std::thread([&] { queue_.PostUiTask([&] { ++ran; }); }).join();
  drainEvents();

  EXPECT_EQ(ran, 0);
  EXPECT_NE(std::find(lines_.begin(), lines_.end(),
                      "[UiTask] Dropping queued tasks because main window teardown is active"),
            lines_.end());
  // One line for each post made after the flag was set: one from this thread, one from another.
  EXPECT_EQ(std::count(lines_.begin(), lines_.end(), "[UiTask] Dropping task because main window teardown is active"),
            2);
}

TEST_F(UiTaskQueueTest, ATaskThatStartsTheTeardownEndsItsBatch) {
  std::vector<std::string> ran;
  queue_.PostUiTask([&] { ran.push_back("first"); });
  queue_.PostUiTask([&] {
    ran.push_back("tears down");
    teardown_ = true;
    // Clears the queue from inside a running task, so the drain has to cope with its queue being
    // emptied under it.
    queue_.clearAtTeardown();
  });
  queue_.PostUiTask([&] { ran.push_back("after the teardown"); });
  queue_.DrainUiTasks();
  drainEvents();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "tears down"}));
}

// A drain runs only what was queued when it began: "b" comes before the task posted by "a", which
// waits for the event loop.
TEST_F(UiTaskQueueTest, ATaskPostedByATaskRunsAfterTheBatchOnItsOwnWakeUp) {
  std::vector<std::string> ran;
  queue_.PostUiTask([&] {
    ran.push_back("a");
    queue_.PostUiTask([&] { ran.push_back("posted by a"); });
  });
  queue_.PostUiTask(uiruntime::UiTask());  // an empty task is skipped
  queue_.PostUiTask([&] { ran.push_back("b"); });
  queue_.DrainUiTasks();
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(waitUntil([&] { return ran.size() == 3; }));
  EXPECT_EQ(ran.back(), "posted by a");
}

TEST_F(UiTaskQueueTest, TasksWaitForTheWindowAndMoveOnlyCallablesAreTaken) {
  std::atomic<bool> teardown{false};
  UiTaskQueue queue(teardown, nullptr);
  std::vector<int> ran;
  auto owned = std::make_unique<int>(7);
  // The captured unique_ptr makes the lambda move-only, which std::function would refuse.
  queue.PostUiTask([&ran, value = std::move(owned)] { ran.push_back(*value); });
  drainEvents();
  EXPECT_TRUE(ran.empty());  // no window yet, nobody woken

  queue.attachWindow();
  // This post brings in the earlier task too, and 7 still runs before 8.
  queue.PostUiTask([&] { ran.push_back(8); });
  ASSERT_TRUE(waitUntil([&] { return ran.size() == 2; }));
  EXPECT_EQ(ran, (std::vector<int>{7, 8}));

  queue.PostUiTask([&] { ran.push_back(9); });
  // The local flag is still false, so clearing alone has to discard the 9.
  queue.clearAtTeardown();
  queue.DrainUiTasks();
  drainEvents();
  EXPECT_EQ(ran.size(), 2u);
}

}  // namespace

// The selection read worker with a scripted read: the caller waits at most
// its time-out, only the newest request reads, and a stop ends a read under
// way.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "runner/tests/fakes/captured_log.h"
#include "runner/text_automation/reads/selection_read.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::text_automation {
namespace {

using namespace std::chrono_literals;

// Answers the document it holds when a read starts; while held, a read
// waits until it is let go or interrupted (for 30 s at most).
class ScriptedReader final : public SelectionReader {
 public:
  struct Counts {
    int begins = 0;
    int reads = 0;
    int interrupts = 0;
  };

  void begin() override {
    std::lock_guard lock(mutex_);
    ++counts_.begins;
  }
  SelectionInfo read() override {
    std::unique_lock lock(mutex_);
    ++counts_.reads;
    SelectionInfo info{true, document_, "", 0, 0};
    changed_.notify_all();
    changed_.wait_for(lock, 30s, [this] { return !held_ || interrupted_; });
    return info;
  }
  void interrupt() override {
    std::lock_guard lock(mutex_);
    ++counts_.interrupts;
    interrupted_ = true;
    changed_.notify_all();
  }

  void hold(bool held) {
    std::lock_guard lock(mutex_);
    held_ = held;
    interrupted_ = false;
    changed_.notify_all();
  }
  void setDocument(std::string text) {
    std::lock_guard lock(mutex_);
    document_ = std::move(text);
  }
  // Waits (bounded) until `reads` reads have started.
  bool awaitReads(int reads) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return counts_.reads >= reads; });
  }
  Counts counts() {
    std::lock_guard lock(mutex_);
    return counts_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Counts counts_;
  bool held_ = false;
  bool interrupted_ = false;
  std::string document_;
};

struct WorkerRig {
  WorkerRig() {
    auto owned = std::make_unique<ScriptedReader>();
    reader = owned.get();
    worker = std::make_unique<SelectionReadWorker>(std::move(owned), captured.log());
  }
  runner::testing::CapturedLog captured;
  ScriptedReader* reader = nullptr;
  std::unique_ptr<SelectionReadWorker> worker;
};

constexpr char kTimeoutLine[] = "[UIAutomation] Selection read worker timeout after 80 ms";

TEST(SelectionReadWorker, AReadPastItsBoundAnswersEmptyAndItsLateResultGoesNowhere) {
  WorkerRig rig;
  rig.reader->setDocument("before");
  EXPECT_EQ(rig.worker->read(10s).document_text, "before");

  // The program holds the read: the caller has its empty answer after its
  // 80 ms, whether the read began or not.
  rig.reader->hold(true);
  EXPECT_EQ(rig.worker->read(80ms), SelectionInfo{});
  EXPECT_TRUE(rig.captured.contains(kTimeoutLine));

  // What the late read brings is not the next caller's answer.
  rig.reader->setDocument("after");
  rig.reader->hold(false);
  EXPECT_EQ(rig.worker->read(10s).document_text, "after");
}

TEST(SelectionReadWorker, RequestsQueuedBehindAHungReadReadOnlyForTheNewest) {
  WorkerRig rig;
  rig.reader->hold(true);
  rig.reader->setDocument("first");
  auto first = std::async(std::launch::async, [&] { return rig.worker->read(30s); });
  ASSERT_TRUE(rig.reader->awaitReads(1));

  // Two callers give up behind the hung read; the third still waits when
  // the hang ends.
  EXPECT_EQ(rig.worker->read(80ms), SelectionInfo{});
  EXPECT_EQ(rig.worker->read(80ms), SelectionInfo{});
  rig.reader->setDocument("newest");
  auto newest = std::async(std::launch::async, [&] { return rig.worker->read(30s); });
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return rig.worker->queuedRequests() == 3; }, 30s));
  rig.reader->hold(false);

  EXPECT_EQ(first.get().document_text, "first");
  EXPECT_EQ(newest.get().document_text, "newest");
  EXPECT_EQ(rig.reader->counts().reads, 2);
}

TEST(SelectionReadWorker, AStopEndsTheReadUnderWayAndTheNextRequestStartsAFreshWorker) {
  WorkerRig rig;
  rig.reader->hold(true);
  auto waiting = std::async(std::launch::async, [&] { return rig.worker->read(30s); });
  ASSERT_TRUE(rig.reader->awaitReads(1));
  rig.worker->stop();
  EXPECT_EQ(rig.reader->counts().interrupts, 1);
  // Its caller has the read's answer or, dropped, an empty one; it waits no
  // longer.
  EXPECT_EQ(waiting.wait_for(30s), std::future_status::ready);

  rig.reader->hold(false);
  rig.reader->setDocument("again");
  EXPECT_EQ(rig.worker->read(10s).document_text, "again");
  EXPECT_EQ(rig.reader->counts().begins, 2);
}

}  // namespace
}  // namespace runner::text_automation

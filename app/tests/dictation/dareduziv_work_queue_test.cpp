#include "app/dictation/dareduziv_work_queue.h"

#include <array>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::awaitTask;
using Clock = std::chrono::steady_clock;

struct DareduzivWorkQueueTest : ::testing::Test {
  test::FakeScheduler scheduler;
  Clock::time_point now{};
  DareduzivWorkQueue queue{[this] { return now; }};
  std::vector<std::string> trace;

  // A job that logs its start, waits at the gate when one is given, and
  // yields its value (or throws when asked).
  std::function<QCoro::Task<int>()> job(std::string name, int value, test::ManualGate* gate = nullptr,
                                        bool fail = false) {
    return [this, name, value, gate, fail]() -> QCoro::Task<int> {
      trace.push_back("start " + name);
      if (gate) {
        auto waiter = gate->wait();
        co_await waiter;
      }
      trace.push_back("end " + name);
      if (fail) throw std::runtime_error(name + " failed");
      co_return value;
    };
  }
};

// The job's value, or its failure's message.
QCoro::Task<std::string> outcomeOf(QCoro::Task<int> task) {
  try {
    co_return std::to_string(co_await task);
  } catch (const std::exception& error) {
    co_return std::string("error: ") + error.what();
  }
}

TEST_F(DareduzivWorkQueueTest, JobsRunOneAtATimeInOrderAndAFailureStaysWithItsCaller) {
  test::ManualGate first;
  test::ManualGate second;
  auto a = outcomeOf(queue.enqueue<int>(job("a", 1, &first)));
  auto b = outcomeOf(queue.enqueue<int>(job("b", 2, &second, true)));
  auto c = outcomeOf(queue.enqueue<int>(job("c", 3)));
  EXPECT_EQ(trace, (std::vector<std::string>{"start a"}));
  EXPECT_EQ(queue.pendingJobs(), 3u);

  first.open();
  EXPECT_EQ(trace, (std::vector<std::string>{"start a", "end a", "start b"}));
  second.open();
  EXPECT_EQ(awaitTask(std::move(a)), "1");
  EXPECT_EQ(awaitTask(std::move(b)), "error: b failed");
  EXPECT_EQ(awaitTask(std::move(c)), "3");
  EXPECT_EQ(trace, (std::vector<std::string>{"start a", "end a", "start b", "end b", "start c", "end c"}));
  EXPECT_EQ(queue.pendingJobs(), 0u);

  // An empty queue runs a new job at once.
  auto d = outcomeOf(queue.enqueue<int>(job("d", 4)));
  EXPECT_EQ(trace.back(), "end d");
  EXPECT_EQ(awaitTask(std::move(d)), "4");
}

TEST_F(DareduzivWorkQueueTest, DictationJobsAreCountedAndTheirDrainWakesWaiters) {
  test::ManualGate gate;
  now = Clock::time_point(5s);
  auto edit = outcomeOf(queue.enqueue<int>(job("tab", 0)));
  auto commit = outcomeOf(queue.enqueue<int>(job("commit", 1, &gate), true));
  auto reconcile = outcomeOf(queue.enqueue<int>(job("reconcile", 2), true));
  auto background = outcomeOf(queue.enqueue<int>(job("background", 3)));
  EXPECT_EQ(queue.pendingDareduzivJobs(), 2u);
  EXPECT_EQ(queue.pendingJobs(), 3u);  // the first ran to its end at once

  bool idle = false;
  auto wait = queue.waitForDareduzivDrained(scheduler, 10s).then([&] { idle = true; });
  EXPECT_FALSE(idle);
  EXPECT_FALSE(queue.lastDareduzivDrain());
  EXPECT_EQ(queue.lastJobAt(), Clock::time_point(5s));

  now = Clock::time_point(7s);
  gate.open();
  EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return idle; }));
  EXPECT_EQ(queue.pendingDareduzivJobs(), 0u);
  EXPECT_EQ(queue.lastDareduzivDrain(), Clock::time_point(7s));
  // A job's end counts as its activity too.
  EXPECT_EQ(queue.lastJobAt(), Clock::time_point(7s));
  EXPECT_EQ(awaitTask(std::move(background)), "3");
  EXPECT_EQ(awaitTask(std::move(reconcile)), "2");

  // With nothing pending the wait ends at once.
  bool again = false;
  auto second = queue.waitForDareduzivDrained(scheduler, 10s).then([&] { again = true; });
  EXPECT_TRUE(again);
}

TEST_F(DareduzivWorkQueueTest, ALongRunOfQuickJobsBehindAHeldOneKeepsTheStackFlat) {
  test::ManualGate gate;
  auto held = outcomeOf(queue.enqueue<int>(job("held", 0, &gate)));
  constexpr int kJobs = 20000;
  int ran = 0;
  std::vector<QCoro::Task<int>> tasks;
  tasks.reserve(kJobs);
  for (int i = 0; i < kJobs; ++i) {
    tasks.push_back(queue.enqueue<int>([&ran, i]() -> QCoro::Task<int> {
      ++ran;
      co_return i;
    }));
  }
  EXPECT_EQ(ran, 0);
  gate.open();
  EXPECT_EQ(ran, kJobs);
  EXPECT_EQ(queue.pendingJobs(), 0u);
  EXPECT_EQ(awaitTask(std::move(tasks.back())), kJobs - 1);
}

TEST_F(DareduzivWorkQueueTest, VoidJobsRunAndRethrow) {
  bool ran = false;
  auto ok = queue.enqueue<void>([&]() -> QCoro::Task<> {
    ran = true;
    co_return;
  });
  EXPECT_TRUE(ran);
  auto failing = [this]() -> QCoro::Task<std::string> {
    try {
      co_await queue.enqueue<void>([]() -> QCoro::Task<> {
        throw std::runtime_error("no field");
        co_return;
      });
    } catch (const std::exception& error) {
      co_return std::string(error.what());
    }
    co_return std::string("no error");
  };
  EXPECT_EQ(awaitTask(failing()), "no field");
}

// Speech activity at the given offsets (ms), then the burst read at `readAt`.
struct BurstCase {
  const char* name;
  std::vector<int> activityMs;
  int readAtMs;
  bool burst;
  // A dictation job drains at this offset, when set.
  std::optional<int> drainMs = std::nullopt;
};

TEST_F(DareduzivWorkQueueTest, BurstTable) {
  const std::array cases{
      BurstCase{"five close activities", {0, 100, 200, 300, 400}, 500, true},
      BurstCase{"four are not a burst", {0, 100, 200, 300}, 350, false},
      BurstCase{"a gap over 400 ms starts a new count", {0, 100, 200, 300, 801}, 850, false},
      BurstCase{"a gap of exactly 400 ms keeps the count", {0, 400, 800, 1200, 1600}, 1700, true},
      BurstCase{"the burst ends 2 s after its latest activity", {0, 100, 200, 300, 400}, 2400, false},
      BurstCase{"just under 2 s it still holds", {0, 100, 200, 300, 400}, 2399, true},
      BurstCase{"activity within 150 ms of a drain is not counted", {1000, 1100, 1149, 1200, 1300}, 1350, false,
                1000},
      BurstCase{"from 150 ms after a drain it counts", {1150, 1200, 1300, 1400, 1500}, 1550, true, 1000},
  };
  for (const auto& row : cases) {
    DareduzivWorkQueue fresh([this] { return now; });
    if (row.drainMs) {
      now = Clock::time_point(std::chrono::milliseconds(*row.drainMs));
      auto done = fresh.enqueue<int>(job("commit", 0), true);
      ASSERT_EQ(fresh.lastDareduzivDrain(), now) << row.name;
    }
    for (int at : row.activityMs) {
      now = Clock::time_point(std::chrono::milliseconds(at));
      fresh.noteSpeechActivity();
    }
    now = Clock::time_point(std::chrono::milliseconds(row.readAtMs));
    EXPECT_EQ(fresh.isBurstActive(), row.burst) << row.name;
  }
}

// Speech readings at the given offsets (ms), then the state read at `readAt`.
struct SpeechCase {
  const char* name;
  std::vector<int> readingsMs;
  int readAtMs;
  bool burst;
  bool pending;
};

TEST_F(DareduzivWorkQueueTest, SpeechPendingTable) {
  const std::array cases{
      SpeechCase{"still speaking", {0, 100, 200, 300, 400}, 500, true, false},
      SpeechCase{"149 ms after the last reading", {0, 100, 200, 300, 400}, 549, true, false},
      SpeechCase{"150 ms after the last reading", {0, 100, 200, 300, 400}, 550, true, true},
      SpeechCase{"a second of silence", {0, 100, 200, 300, 400}, 1400, true, true},
      SpeechCase{"two seconds of silence", {0, 100, 200, 300, 400}, 2400, false, false},
      SpeechCase{"four readings", {0, 100, 200, 300}, 1000, false, false},
      SpeechCase{"a 500 ms gap restarts the count at one", {0, 100, 200, 300, 800}, 1000, false, false},
  };
  for (const auto& row : cases) {
    DareduzivWorkQueue fresh([this] { return now; });
    for (int at : row.readingsMs) {
      now = Clock::time_point(std::chrono::milliseconds(at));
      fresh.noteSpeechActivity();
    }
    now = Clock::time_point(std::chrono::milliseconds(row.readAtMs));
    EXPECT_EQ(fresh.isBurstActive(), row.burst) << row.name;
    EXPECT_EQ(fresh.isSpeechPending(), row.pending) << row.name;
  }
}

// The queue's clock is the fake scheduler's, so that time moves for both.
struct SpeechWaitTest : ::testing::Test {
  test::FakeScheduler scheduler;
  DareduzivWorkQueue queue{[this] { return Clock::time_point(scheduler.now()); }};
  bool waitDone = false;

  // Five readings 100 ms apart, then 200 ms of silence: speech pending.
  void speakThenPause() {
    for (int i = 0; i < 5; ++i) {
      queue.noteSpeechActivity();
      scheduler.advance(100ms);
    }
    scheduler.advance(100ms);
    ASSERT_TRUE(queue.isSpeechPending());
  }
  QCoro::Task<> watch(QCoro::Task<> wait) {
    co_await wait;
    waitDone = true;
  }
};

TEST_F(SpeechWaitTest, WithoutPendingSpeechThePauseWaitEndsAtOnce) {
  auto wait = watch(queue.waitForSpeechPause(scheduler));
  EXPECT_TRUE(waitDone);
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(SpeechWaitTest, ThePauseWaitEndsWhenADictationJobIsHandedIn) {
  speakThenPause();
  auto wait = watch(queue.waitForSpeechPause(scheduler));
  scheduler.advance(250ms);
  EXPECT_FALSE(waitDone);
  test::ManualGate gate;
  auto commit = queue.enqueue<int>(
      [&gate]() -> QCoro::Task<int> {
        auto waiter = gate.wait();
        co_await waiter;
        co_return 1;
      },
      true);
  // The wait ends on the next turn of the loop, once the job holds its
  // place in the queue.
  EXPECT_FALSE(waitDone);
  scheduler.advance(0ms);
  EXPECT_TRUE(waitDone);
  gate.open();
  EXPECT_EQ(awaitTask(std::move(commit)), 1);
  // The drain ended the burst.
  EXPECT_FALSE(queue.isBurstActive());
}

TEST_F(SpeechWaitTest, ThePauseWaitEndsOnceTheBurstFadesOrEnds) {
  speakThenPause();
  auto fading = watch(queue.waitForSpeechPause(scheduler));
  // Two seconds after the last reading the burst is over.
  scheduler.advance(1700ms);
  EXPECT_FALSE(waitDone);
  scheduler.advance(100ms);
  EXPECT_TRUE(waitDone);

  waitDone = false;
  speakThenPause();
  auto ended = watch(queue.waitForSpeechPause(scheduler));
  queue.endSpeechBurst();
  EXPECT_FALSE(waitDone);
  scheduler.advance(100ms);
  EXPECT_TRUE(waitDone);
}

}  // namespace
}  // namespace app

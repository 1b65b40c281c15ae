// The retry of the sign-in's loads that failed, on a fake clock: asked
// again 10 s after, then twice as long each time they fail again (2 min at
// most), the waits started over once nothing failed; a load still running
// is not asked again; asked at once when told; nothing after the retry went.
#include "app/shell/home/backend_load_retry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/core/time/detached_tasks.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;

// One load: failed until it succeeds; each ask counted with the clock's
// time, and held at `gate` when one is set.
struct ScriptedLoad {
  bool failed = true;
  bool succeedsWhenAsked = false;
  std::vector<std::chrono::milliseconds> asked;
  std::shared_ptr<ManualGate> gate;

  RetriedLoad load(std::string name, FakeScheduler& clock) {
    return {.name = std::move(name),
            .failed = [this] { return failed; },
            .reload = [this, &clock]() -> QCoro::Task<> {
              asked.push_back(clock.now());
              if (gate) co_await gate->wait();
              if (succeedsWhenAsked) failed = false;
            }};
  }
};

struct RetryRig {
  FakeScheduler clock;
  DetachedTasks tasks;
  RecordedLogging logging;
  ScriptedLoad dictionary;
  ScriptedLoad userInfo;
  std::unique_ptr<BackendLoadRetry> retry;

  void start() {
    std::vector<RetriedLoad> loads;
    loads.push_back(dictionary.load("personal dictionary", clock));
    loads.push_back(userInfo.load("user info", clock));
    retry = std::make_unique<BackendLoadRetry>(clock, tasks, logging.service, std::move(loads));
  }
  ~RetryRig() { uiruntime::testing::waitUntil([this] { return tasks.running() == 0; }); }
};

TEST(BackendLoadRetry, FailedLoadsAreAskedAgainWaitingLongerEachTimeUntilTheyLoad) {
  RetryRig rig;
  rig.userInfo.failed = false;
  rig.start();
  rig.clock.advance(9s);
  EXPECT_TRUE(rig.dictionary.asked.empty());
  rig.clock.advance(1s);
  rig.clock.advance(20s);
  rig.clock.advance(40s);
  EXPECT_EQ(rig.dictionary.asked, (std::vector<std::chrono::milliseconds>{10s, 30s, 70s}));
  EXPECT_TRUE(rig.userInfo.asked.empty()) << "what loaded is not asked again";
  EXPECT_EQ(rig.logging.messages("BackendLoadRetry", LogLevel::info).front(),
            "Loading again what failed to load: personal dictionary");

  // The waits stop growing at 2 min.
  rig.clock.advance(80s + 120s + 120s);
  EXPECT_EQ(rig.dictionary.asked.back(), 70s + 80s + 120s + 120s);

  // Loaded at last: the next round finds nothing failed and starts the
  // waits over; a later failure is asked again 10 s after that round.
  rig.dictionary.succeedsWhenAsked = true;
  rig.clock.advance(120s);
  const std::size_t asks = rig.dictionary.asked.size();
  rig.clock.advance(120s);
  EXPECT_EQ(rig.dictionary.asked.size(), asks);
  rig.userInfo.failed = true;
  rig.clock.advance(10s);
  ASSERT_EQ(rig.userInfo.asked.size(), 1u);
}

TEST(BackendLoadRetry, ALoadStillRunningIsNotAskedAgainAndTheRetryCanBeAskedAtOnce) {
  RetryRig rig;
  rig.dictionary.gate = std::make_shared<ManualGate>();
  rig.start();
  rig.retry->retryNow();
  EXPECT_EQ(rig.dictionary.asked.size(), 1u);
  EXPECT_EQ(rig.userInfo.asked.size(), 1u);
  rig.retry->retryNow();
  rig.clock.advance(10s);
  EXPECT_EQ(rig.dictionary.asked.size(), 1u) << "asked again while its load ran";
  EXPECT_EQ(rig.userInfo.asked.size(), 3u);
  rig.dictionary.gate->open();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return rig.tasks.running() == 0; }));
  rig.dictionary.gate.reset();
  rig.retry->retryNow();
  EXPECT_EQ(rig.dictionary.asked.size(), 2u);
}

TEST(BackendLoadRetry, NothingIsAskedOnceTheRetryWent) {
  RetryRig rig;
  rig.start();
  rig.retry.reset();
  rig.clock.advance(10min);
  EXPECT_TRUE(rig.dictionary.asked.empty());
  EXPECT_TRUE(rig.userInfo.asked.empty());
}

}  // namespace
}  // namespace app::test

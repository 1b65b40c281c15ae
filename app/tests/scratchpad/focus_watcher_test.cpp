// The focus watcher on the fake clock: the 250 ms wait after a focus
// change, the 2 s poll, the four deferrals, changes only, no overlapping
// evaluations, and failures that leave things as they were.
#include "app/scratchpad/focus_watcher.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;

class FocusWatcherTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (holdRead) holdRead->open();
    advance(10s);
  }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    uiruntime::testing::drainEvents();
  }
  void focusChanged() {
    for (const auto& listener : listeners) listener();
  }
  void start(bool initial = true) {
    watcher.start(
        initial, [](const std::optional<FocusedSelectionInfo>& e) { return e.has_value(); },
        [this](bool present) -> QCoro::Task<> {
          changes.push_back(present);
          if (throwInListener) throw std::runtime_error("listener");
          co_return;
        },
        [this] { return mayEvaluate; });
  }

  test::FakeEngineClock clock;
  DetachedTasks detached;
  test::CapturingLogger logger;
  // What a read finds: a field, nothing, or a failure.
  bool fieldFocused = true;
  bool readThrows = false;
  bool throwInListener = false;
  bool mayEvaluate = true;
  test::ManualGate* holdRead = nullptr;
  int reads = 0;
  std::vector<bool> changes;
  std::vector<bool> native;
  std::vector<std::function<void()>> listeners;
  FocusWatcher watcher{{.readFocus = [this]() -> QCoro::Task<std::optional<FocusedSelectionInfo>> {
                          ++reads;
                          if (holdRead != nullptr) {
                            auto opened = holdRead->wait();
                            co_await opened;
                          }
                          if (readThrows) throw std::runtime_error("read");
                          if (!fieldFocused) co_return std::nullopt;
                          co_return FocusedSelectionInfo{};
                        },
                        .listenFocusChanges =
                            [this](std::function<void()> listener) {
                              listeners.push_back(std::move(listener));
                              return std::function<void()>([this] { listeners.clear(); });
                            },
                        .setNativeWatch = [this](bool on) -> QCoro::Task<> {
                          native.push_back(on);
                          co_return;
                        },
                        .clock = clock,
                        .detached = detached,
                        .logger = logger}};
};

TEST_F(FocusWatcherTest, AFocusChangeIsEvaluated250msAfterTheLastOneAndOnlyChangesAreHeard) {
  start();
  uiruntime::testing::drainEvents();
  EXPECT_EQ(native, std::vector<bool>{true});
  advance(249ms);
  EXPECT_EQ(reads, 0);
  advance(1ms);
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(changes.empty());  // still the initial value

  fieldFocused = false;
  focusChanged();
  advance(200ms);
  focusChanged();  // restarts the wait
  advance(200ms);
  EXPECT_EQ(reads, 1);
  advance(50ms);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(changes, std::vector<bool>{false});

  watcher.stop();
  uiruntime::testing::drainEvents();
  EXPECT_EQ(native, (std::vector<bool>{true, false}));
  EXPECT_TRUE(listeners.empty());
  fieldFocused = true;
  advance(5s);
  EXPECT_EQ(reads, 2);
}

TEST_F(FocusWatcherTest, ThePollEvaluatesEveryTwoSecondsWithoutAPendingWait) {
  start();
  advance(250ms);
  EXPECT_EQ(reads, 1);
  fieldFocused = false;
  advance(1750ms);  // 2 s after the start
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(changes, std::vector<bool>{false});
  advance(1900ms);
  focusChanged();  // a wait pending at the next tick: the tick leaves it to the wait
  advance(100ms);
  EXPECT_EQ(reads, 2);
  advance(150ms);
  EXPECT_EQ(reads, 3);
}

TEST_F(FocusWatcherTest, ARefusingGuardPutsTheEvaluationOffFourTimes) {
  mayEvaluate = false;
  start();
  for (int k = 0; k < 5; ++k) advance(250ms);  // the first try and four deferrals
  EXPECT_FALSE(watcher.evaluationPending());
  advance(250ms);
  EXPECT_EQ(reads, 0);
  mayEvaluate = true;
  advance(1750ms);  // the poll
  EXPECT_EQ(reads, 1);

  // A focus change starts the count again.
  mayEvaluate = false;
  focusChanged();
  for (int k = 0; k < 4; ++k) advance(250ms);
  EXPECT_TRUE(watcher.evaluationPending());
  mayEvaluate = true;
  advance(250ms);
  EXPECT_EQ(reads, 2);
}

// A trigger during an evaluation runs one more after it, when that
// evaluation heard a change; one that found what was known ends there.
TEST_F(FocusWatcherTest, ATriggerDuringAnEvaluationRunsOneMoreAfterAChange) {
  for (const bool changed : {true, false}) {
    SCOPED_TRACE(changed ? "changed" : "unchanged");
    reads = 0;
    changes.clear();
    test::ManualGate gate;
    holdRead = &gate;
    start(!changed);
    advance(250ms);
    EXPECT_EQ(reads, 1);
    auto first = watcher.evaluate();
    auto second = watcher.evaluate();
    uiruntime::testing::drainEvents();
    EXPECT_EQ(reads, 1);
    holdRead = nullptr;
    gate.open();
    uiruntime::testing::drainEvents();
    EXPECT_EQ(reads, changed ? 2 : 1);
    EXPECT_EQ(changes, changed ? std::vector<bool>{true} : std::vector<bool>{});
    watcher.stop();
  }
}

TEST_F(FocusWatcherTest, AFailingReadOrListenerIsLoggedAndChangesNothing) {
  readThrows = true;
  start();
  advance(250ms);
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(watcher.lastValue());
  ASSERT_EQ(logger.at(test::LogEntry::Level::warning).size(), 1u);
  EXPECT_EQ(logger.at(test::LogEntry::Level::warning)[0].message,
            "Focus reading or its handler threw \u2014 scratchpad left as it was");
  EXPECT_EQ(logger.at(test::LogEntry::Level::warning)[0].tag, "FocusWatcher");

  readThrows = false;
  fieldFocused = false;
  throwInListener = true;
  focusChanged();
  advance(250ms);
  EXPECT_EQ(changes, std::vector<bool>{false});
  EXPECT_EQ(logger.at(test::LogEntry::Level::warning).size(), 2u);
  // The watcher goes on.
  throwInListener = false;
  fieldFocused = true;
  focusChanged();
  advance(250ms);
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

TEST_F(FocusWatcherTest, ARestartTakesTheNewInitialValueAndDropsTheOldRun) {
  test::ManualGate gate;
  holdRead = &gate;
  start();
  advance(250ms);
  fieldFocused = false;
  start(false);  // the read of the old run is still out
  holdRead = nullptr;
  gate.open();
  uiruntime::testing::drainEvents();
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(native, (std::vector<bool>{true, false, true}));
  advance(250ms);
  EXPECT_TRUE(changes.empty());  // no field, as the new initial value says
  fieldFocused = true;
  focusChanged();
  advance(250ms);
  EXPECT_EQ(changes, std::vector<bool>{true});
}

}  // namespace
}  // namespace app

/*
 * Drives EditCoordinator with edit bodies held open by manual gates, so runs can be queued behind
 * one another and released at a chosen moment. Results are read from three places: `trace` for the
 * order in which bodies start and end, the lines logged under "EditCoord", and the string
 * outcomeOf makes of each run. Time passes only when a body moves the fixture's clocks, which
 * makes the logged waits and durations exact. A run started on the coordinator queues at the
 * outermost level, while one started through a body's EditScope queues one level further in.
 */
#include "app/placeholders/edit_coordinator.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::awaitTask;
using Steady = std::chrono::steady_clock;

class SetWallClock final : public WallClock {
 public:
  // Built afresh from `micros` on each call, so a test moves this clock by changing the field.
  TimePoint now() const override { return TimePoint::local(micros); }
  std::int64_t micros = 1'000'000;
};

struct EditCoordinatorTest : ::testing::Test {
  test::RecordedLogging logging;
  SetWallClock wall;
  Steady::time_point steadyNow{};
  test::FakeScheduler scheduler;
  // Declared after `logging`, `wall` and `steadyNow` because members are initialised in
  // declaration order and this one is handed all three. The lambda reads `steadyNow` through
  // `this` each time it is called, so later changes to the field are seen.
  EditCoordinator coordinator{logging.service, wall, [this] { return steadyNow; }};
  std::vector<std::string> trace;

  // Moves both clocks on, as time passing inside a body would.
  void advance(std::chrono::microseconds by) {
    // Both clocks move by the same amount, so the expected figures hold whichever of them a
    // measurement is taken from.
    wall.micros += by.count();
    steadyNow += by;
  }

  // The coordinator's lines, in order, as "LEVEL message".
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (const LogRecord& record : logging.records()) {
      if (record.loggerName != "EditCoord") continue;
      out.push_back(std::string(levelName(record.level)) + " " + record.message);
    }
    return out;
  }

  // A body that notes its start, optionally waits at the gate and lets
  // `during` of time pass, and yields its value.
  EditBody<int> body(std::string name, int value, test::ManualGate* gate = nullptr,
                     std::chrono::microseconds during = 0us) {
    // The captures live in the closure and not in the coroutine frame, so the EditBody must stay
    // alive until its task has finished. The gate is held by pointer and has to outlive the wait
    // too.
    return [this, name, value, gate, during](EditScope) -> QCoro::Task<Outcome<int>> {
      trace.push_back("start " + name);
      if (gate) {
        auto waiter = gate->wait();
        co_await waiter;
      }
      // Time moves after the gate opens, so `during` counts towards this body's duration and
      // towards the wait of the runs queued behind it.
      advance(during);
      trace.push_back("end " + name);
      co_return value;
    };
  }
};

// The run's value, its failure as "category: message", or what it threw.
QCoro::Task<std::string> outcomeOf(QCoro::Task<Outcome<int>> task) {
  // The await sits inside the try because an exception held by the task is rethrown there. A QCoro
  // task starts when it is called, so wrapping a run in outcomeOf already sets it going; awaitTask
  // later only collects the string.
  try {
    const Outcome<int> outcome = co_await task;
    if (outcome.ok()) co_return std::to_string(outcome.value());
    co_return std::string(outcome.failure().code()) + ": " + toUtf8(outcome.failure().message());
  } catch (const std::exception& error) {
    co_return std::string("threw: ") + error.what();
  }
}

TEST_F(EditCoordinatorTest, RunsFromOutsideAnyBodyGoOneAtATimeInTheOrderTheyWereStarted) {
  test::ManualGate first;
  test::ManualGate second;
  auto a = outcomeOf(coordinator.run(U"commit[a]", body("a", 1, &first, 7ms)));
  auto b = outcomeOf(coordinator.run(U"commit[b]", body("b", 2, &second, 3ms)));
  auto c = outcomeOf(coordinator.run(U"placeholder.next", body("c", 3)));
  EXPECT_EQ(trace, (std::vector<std::string>{"start a"}));
  // The running body is not counted: a holds the lock, b and c make two.
  EXPECT_EQ(coordinator.outermostQueueLength(), 2u);

  // The gates open in the reverse order: b still waits for a.
  second.open();
  EXPECT_EQ(trace, (std::vector<std::string>{"start a"}));
  first.open();
  EXPECT_EQ(awaitTask(std::move(a)), "1");
  EXPECT_EQ(awaitTask(std::move(b)), "2");
  EXPECT_EQ(awaitTask(std::move(c)), "3");
  EXPECT_EQ(trace, (std::vector<std::string>{"start a", "end a", "start b", "end b", "start c", "end c"}));
  // Each wait covers the runs before it; each duration excludes the wait.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "FINE commit[a]: starting (waited 0ms)",
                         "FINE commit[a]: done in 7ms",
                         "FINE commit[b]: starting (waited 7ms)",
                         "FINE commit[b]: done in 3ms",
                         "FINE placeholder.next: starting (waited 10ms)",
                         "FINE placeholder.next: done in 0ms",
                     }));
  EXPECT_EQ(coordinator.outermostQueueLength(), 0u);
}

struct BodyEndCase {
  const char* name;
  // What the body does once it holds the lock.
  enum class Ends { value, failure, throwsBeforeTask, throwsInTask } ends;
  // Compared with the string from outcomeOf, so a failure is written here as "code: message".
  const char* result;
  // The second logged line of the run, level included; in the row that ends with a value it is a
  // FINE line.
  const char* warning;
};

class EditCoordinatorBodyEnds : public EditCoordinatorTest, public ::testing::WithParamInterface<BodyEndCase> {};

TEST_P(EditCoordinatorBodyEnds, GiveTheCallerATwoSidedResultAndLetTheNextRunIn) {
  const BodyEndCase& row = GetParam();
  test::ManualGate gate;
  const auto ends = row.ends;
  EditBody<int> edit = [this, ends, &gate](EditScope) -> QCoro::Task<Outcome<int>> {
    // This outer lambda has no co_await or co_return, so it is a plain function and the exception
    // leaves the call itself before any task exists.
    if (ends == BodyEndCase::Ends::throwsBeforeTask) throw std::runtime_error("no field");
    // The inner lambda captures nothing and takes what it needs as parameters, which are kept in
    // the coroutine frame. Its closure is a temporary that is gone once this statement ends, so
    // captures would dangle after the first suspension.
    return [](SetWallClock& wall, Steady::time_point& steady, test::ManualGate& gate,
              BodyEndCase::Ends ends) -> QCoro::Task<Outcome<int>> {
      auto waiter = gate.wait();
      co_await waiter;
      // 4000 µs and 4 ms are the same step on both clocks. It comes before the throw and the
      // failure, so those rows report 4 ms, while a throw before the task reports 0 ms.
      wall.micros += 4000;
      steady += 4ms;
      if (ends == BodyEndCase::Ends::throwsInTask) throw std::runtime_error("channel closed");
      if (ends == BodyEndCase::Ends::failure) co_return makeFailure<TextWriteUnverifiedFailure>("not confirmed");
      co_return 42;
    }(wall, steadyNow, gate, ends);
  };
  auto first = outcomeOf(coordinator.run(U"turnReconcile[7]", edit));
  auto next = outcomeOf(coordinator.run(U"placeholder.fill", body("next", 1)));
  gate.open();

  EXPECT_EQ(awaitTask(std::move(first)), row.result);
  EXPECT_EQ(awaitTask(std::move(next)), "1");
  const std::vector<std::string> logged = lines();
  ASSERT_EQ(logged.size(), 4u);
  EXPECT_EQ(logged[0], "FINE turnReconcile[7]: starting (waited 0ms)");
  EXPECT_EQ(logged[1], row.warning);
  // Only the start of the line is compared, because the wait depends on the row: it follows the
  // first body's duration, which is 4 ms or 0 ms.
  EXPECT_EQ(logged[2].rfind("FINE placeholder.fill: starting", 0), 0u) << logged[2];
  EXPECT_EQ(logged[3], "FINE placeholder.fill: done in 0ms");
}

// A failure value keeps its own code and message, whereas both kinds of throw reach the caller as
// a text_automation failure naming the run. The first string of each row becomes part of the test
// name, so it has to be a plain identifier without spaces.
INSTANTIATE_TEST_SUITE_P(
    Rows, EditCoordinatorBodyEnds,
    ::testing::Values(
        BodyEndCase{"Value", BodyEndCase::Ends::value, "42", "FINE turnReconcile[7]: done in 4ms"},
        BodyEndCase{"FailureValue", BodyEndCase::Ends::failure, "text_write_unverified: not confirmed",
                    "WARNING turnReconcile[7]: failed after 4ms \u2014 not confirmed"},
        BodyEndCase{"ThrowsBeforeItsTask", BodyEndCase::Ends::throwsBeforeTask,
                    "text_automation: EditCoordinator turnReconcile[7] body threw: no field",
                    "WARNING turnReconcile[7]: body threw before producing Either after 0ms \u2014 no field"},
        BodyEndCase{"TaskThrows", BodyEndCase::Ends::throwsInTask,
                    "text_automation: EditCoordinator turnReconcile[7] body threw: channel closed",
                    "WARNING turnReconcile[7]: body threw before producing Either after 4ms \u2014 channel closed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditCoordinatorTest, AFailureValueReachesTheCallerAsTheSameObject) {
  const FailurePtr failure = makeFailure<TextAutomationFailure>("selection lost");
  auto outcome = awaitTask(coordinator.run(U"rangeApply[flow]", [failure](EditScope) -> QCoro::Task<Outcome<Unit>> {
    co_return failure;
  }));
  ASSERT_TRUE(outcome.has_value());
  ASSERT_FALSE(outcome->ok());
  // Comparing addresses rather than messages shows that the failure was neither copied nor wrapped
  // on its way through.
  EXPECT_EQ(outcome->failurePtr().get(), failure.get());
}

TEST_F(EditCoordinatorTest, ARunThroughTheScopeOfARunningBodyEntersTheNextLevelAndDoesNotWait) {
  test::ManualGate innerGate;
  test::ManualGate outerRunning;
  EditBody<int> outer = [&](EditScope scope) -> QCoro::Task<Outcome<int>> {
    trace.push_back("start outer");
    // Two nested runs: the second queues behind the first, not behind the
    // body that started both.
    auto first = scope.run(U"rangeApply[a]", body("inner a", 10, &innerGate, 2ms));
    auto second = scope.run(U"rangeApply[b]", body("inner b", 20));
    const Outcome<int> a = co_await first;
    const Outcome<int> b = co_await second;
    auto waiter = outerRunning.wait();
    // Keeps the outer body open after both nested runs have ended, so the test can see that
    // `later` is still queued at that point.
    co_await waiter;
    trace.push_back("end outer");
    co_return a.value() + b.value();
  };
  auto run = outcomeOf(coordinator.run(U"turnReconcile[3]", outer));
  auto later = outcomeOf(coordinator.run(U"commit[anon]", body("later", 5)));
  // Inner a has started although its parent still holds the outermost level. The parent awaits it,
  // so queueing it behind the parent would leave both waiting for ever.
  EXPECT_EQ(trace, (std::vector<std::string>{"start outer", "start inner a"}));

  innerGate.open();
  EXPECT_EQ(trace, (std::vector<std::string>{"start outer", "start inner a", "end inner a", "start inner b",
                                             "end inner b"}));
  // The outermost run queued meanwhile still waits for the whole outer body.
  EXPECT_EQ(coordinator.outermostQueueLength(), 1u);
  outerRunning.open();
  EXPECT_EQ(awaitTask(std::move(run)), "30");
  EXPECT_EQ(awaitTask(std::move(later)), "5");
  // Only inner a moves the clocks, by 2 ms. That one step shows up as its own duration, as the
  // wait of inner b, as part of the outer body's duration and as the wait of the outermost run
  // behind it.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "FINE turnReconcile[3]: starting (waited 0ms)",
                         "FINE rangeApply[a]: starting (waited 0ms)",
                         "FINE rangeApply[a]: done in 2ms",
                         "FINE rangeApply[b]: starting (waited 2ms)",
                         "FINE rangeApply[b]: done in 0ms",
                         "FINE turnReconcile[3]: done in 2ms",
                         "FINE commit[anon]: starting (waited 2ms)",
                         "FINE commit[anon]: done in 0ms",
                     }));
}

TEST_F(EditCoordinatorTest, AThrowingNestedBodyReleasesItsLevelAndTheOuterBodyGoesOn) {
  EditBody<int> outer = [&](EditScope scope) -> QCoro::Task<Outcome<int>> {
    const Outcome<int> broken =
        co_await scope.run(U"rangeApply[x]", [](EditScope) -> QCoro::Task<Outcome<int>> {
          throw std::runtime_error("gone");
          // Never reached, but the co_return is what makes this lambda a coroutine; without it the
          // exception would leave the call instead of the task.
          co_return 0;
        });
    const Outcome<int> after = co_await scope.run(U"rangeApply[y]", body("y", 9));
    // The result 9 needs both halves: the first nested run must come back as a failure, not as an
    // exception, and the second must have got the level after it. A first run that succeeded would
    // give -1.
    co_return broken.ok() ? -1 : after.value();
  };
  EXPECT_EQ(awaitTask(outcomeOf(coordinator.run(U"turnReconcile[1]", outer))), "9");
  EXPECT_EQ(lines().back(), "FINE turnReconcile[1]: done in 0ms");
}

TEST_F(EditCoordinatorTest, ARunThroughTheScopeOfAFinishedBodyIsRefusedBeforeItLogs) {
  std::optional<EditScope> kept;
  EditBody<int> leaky = [&kept](EditScope scope) -> QCoro::Task<Outcome<int>> {
    // The copy outlives the body, which is how a scope gets used after its edit has ended.
    kept = scope;
    co_return 1;
  };
  EXPECT_EQ(awaitTask(outcomeOf(coordinator.run(U"placeholder.prev", leaky))), "1");
  const std::size_t before = lines().size();
  // The refusal arrives as an exception, hence the "threw: " prefix, and not as a failure value
  // like a throwing body's.
  EXPECT_EQ(awaitTask(outcomeOf(kept->run(U"placeholder.accept", body("late", 2)))),
            "threw: Edit placeholder.accept started through the scope of a finished edit");
  EXPECT_EQ(lines().size(), before);
  // The leaky body writes no trace, so an empty one proves that the late body never started.
  EXPECT_TRUE(trace.empty());
  // The outermost level is untouched.
  EXPECT_EQ(awaitTask(outcomeOf(coordinator.run(U"placeholder.next", body("next", 3)))), "3");
}

TEST_F(EditCoordinatorTest, ALongQueueOfQuickBodiesIsHandedOnWithoutDeepeningTheStack) {
  test::ManualGate gate;
  auto head = outcomeOf(coordinator.run(U"commit[head]", body("head", 0, &gate)));
  // If each finishing body resumed the next from within its own call, the stack would grow with
  // every hand-over; a queue this long makes such growth show.
  constexpr int kQueued = 20000;
  int finished = 0;
  std::vector<QCoro::Task<Outcome<Unit>>> runs;
  runs.reserve(kQueued);
  for (int i = 0; i < kQueued; ++i) {
    runs.push_back(coordinator.run(U"placeholder.tabNavFwd", [&finished](EditScope) -> QCoro::Task<Outcome<Unit>> {
      ++finished;
      co_return Unit{};
    }));
  }
  gate.open();
  EXPECT_EQ(awaitTask(std::move(head)), "0");
  // Only the head is awaited, so the queued bodies must have run through by the hand-over alone.
  EXPECT_EQ(finished, kQueued);
  EXPECT_EQ(coordinator.outermostQueueLength(), 0u);
}

// A body that runs long keeps the field until it ends: handing the lock on
// while it still wrote would let its late writes land among the next edit's
// reads and writes. The run behind it waits, however long, and says
// nothing until its turn.
TEST_F(EditCoordinatorTest, ALongBodyKeepsTheFieldUntilItEnds) {
  test::ManualGate slow;
  auto first = outcomeOf(coordinator.run(U"commit[c1]", body("slow", 7, &slow, 12s)));
  auto next = outcomeOf(coordinator.run(U"commit[c2]", body("next", 2)));
  scheduler.advance(1min);
  EXPECT_EQ(trace, std::vector<std::string>{"start slow"});

  slow.open();
  EXPECT_EQ(awaitTask(std::move(first)), "7");
  EXPECT_EQ(awaitTask(std::move(next)), "2");
  EXPECT_EQ(trace, (std::vector<std::string>{"start slow", "end slow", "start next", "end next"}));
  // The 12 s are added inside the slow body once its gate opens, and count as its duration and as
  // the wait of the next run. The scheduler's minute does not appear, since these clocks move only
  // through the fixture.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "FINE commit[c1]: starting (waited 0ms)",
                         "FINE commit[c1]: done in 12000ms",
                         "FINE commit[c2]: starting (waited 12000ms)",
                         "FINE commit[c2]: done in 0ms",
                     }));
}

TEST(EditCoordinatorLabel, ACommitWithoutAnIdIsLabelledAnon) {
  EXPECT_EQ(commitEditLabel(U""), U"commit[anon]");
  EXPECT_EQ(commitEditLabel(U"c-17"), U"commit[c-17]");
}

}  // namespace
}  // namespace app

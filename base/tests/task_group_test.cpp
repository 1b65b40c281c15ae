/*
 * Drives cancel tokens, events, sleeps and task groups on an io_context that each test pumps by
 * hand. A coroutine given to `spawn` makes no progress until the loop is turned, and its result
 * lands in a shared `Outcome`. Hence the usual order: spawn, `poll()` so the coroutine reaches its
 * wait, trigger the event or token, then `run_until` the outcome is finished. The group tests also
 * read captured log lines, since the log is where a group reports failed, cancelled-late and
 * abandoned tasks.
 */
#include "base/task_group.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <stdexcept>
#include <utility>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/system/system_error.hpp>

#include "base/log.h"
#include "base/tests/support/handled_failure_sink.h"

namespace base {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Runs `loop` until `done` holds or `bound` has passed.
bool run_until(asio::io_context& loop, const std::function<bool()>& done, std::chrono::milliseconds bound = 2s) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    // An io_context that runs out of work stays stopped, and a later `run_for` would return at
    // once without running newly posted handlers.
    loop.restart();
    // Short slices let `done` be checked again even while a long timer, such as a one-hour sleep,
    // keeps the loop busy.
    loop.run_for(5ms);
  }
  // Asked once more so that a condition met in the last slice before the deadline still counts.
  return done();
}

// The outcome of one coroutine run on the loop.
template <class T>
struct Outcome {
  bool finished = false;
  // Stays empty until the coroutine returns normally, so comparing it with `false` also fails for
  // a coroutine that threw or never ended.
  std::optional<T> value;
  std::exception_ptr error;
};

// Starts `task` on the loop and returns at once. The handler shares ownership of the outcome, so
// it may still fire after the caller has let go. On an exception asio passes a default-constructed
// `T`, which is dropped here so it can't pass for a real result.
template <class T>
std::shared_ptr<Outcome<T>> spawn(asio::io_context& loop, asio::awaitable<T> task) {
  auto outcome = std::make_shared<Outcome<T>>();
  asio::co_spawn(loop, std::move(task), [outcome](std::exception_ptr error, T value) {
    outcome->finished = true;
    outcome->error = error;
    if (!error) outcome->value = std::move(value);
  });
  return outcome;
}

TEST(CancelToken, CancelRunsEachWakeOnceAndLateRegistrationsAtOnce) {
  CancelToken token;
  int woken = 0;
  auto registration = token.on_cancel([&] { ++woken; });
  {
    // Leaving the scope drops this registration before the cancel. Were it still in place, `woken`
    // would be 101 instead of 1.
    auto dropped = token.on_cancel([&] { woken += 100; });
  }
  token.cancel();
  token.cancel();
  EXPECT_EQ(woken, 1);
  EXPECT_TRUE(token.cancelled());
  // The token is already cancelled, so the callback runs inside `on_cancel` and takes `woken` from
  // 1 to 2.
  auto late = token.on_cancel([&] { ++woken; });
  EXPECT_EQ(woken, 2);
  EXPECT_THROW(token.throw_if_cancelled(), boost::system::system_error);
  const CancelToken copy = token;
  EXPECT_TRUE(copy.cancelled());
  EXPECT_FALSE(CancelToken().cancelled());
}

TEST(IsCancellation, TellsTheCancellationFromFailuresAlsoWhenNested) {
  EXPECT_TRUE(is_cancellation(std::make_exception_ptr(boost::system::system_error(asio::error::operation_aborted))));
  EXPECT_FALSE(is_cancellation(std::make_exception_ptr(boost::system::system_error(asio::error::timed_out))));
  EXPECT_FALSE(is_cancellation(std::make_exception_ptr(std::runtime_error("boom"))));
  EXPECT_FALSE(is_cancellation(std::exception_ptr()));
  std::exception_ptr nested;
  try {
    try {
      throw_cancelled();
    } catch (...) {
      // Must be called inside the `catch`, because it stores the exception being handled as the
      // nested one. The outer type is a plain runtime_error, so the cancellation is found only by
      // following the nesting.
      std::throw_with_nested(std::runtime_error("while waiting"));
    }
  } catch (...) {
    nested = std::current_exception();
  }
  EXPECT_TRUE(is_cancellation(nested));
}

TEST(AsyncEvent, WaitEndsBySetTimeOutOrCancellation) {
  asio::io_context loop;
  AsyncEvent event;
  CancelToken token;
  auto by_set = spawn(loop, event.wait(std::nullopt, token));
  // The event is a temporary, gone before the loop first runs, so the wait has to keep alive
  // whatever state it needs.
  auto by_timeout = spawn(loop, AsyncEvent().wait(1ms));
  CancelToken other;
  auto by_cancel = spawn(loop, AsyncEvent().wait(std::nullopt, other));
  // Lets the coroutines reach their waits, so that `set` and `cancel` below wake a suspended wait
  // instead of being seen on entry.
  loop.poll();
  EXPECT_FALSE(by_set->finished);
  event.set();
  other.cancel();
  ASSERT_TRUE(run_until(loop, [&] { return by_set->finished && by_timeout->finished && by_cancel->finished; }));
  EXPECT_EQ(by_set->value, true);
  EXPECT_EQ(by_timeout->value, false);
  EXPECT_TRUE(is_cancellation(by_cancel->error));

  // A set event does not wait; a cleared one waits again.
  auto at_once = spawn(loop, event.wait(0ms));
  // With a timeout of zero the result is still true: being set wins over having no time left.
  ASSERT_TRUE(run_until(loop, [&] { return at_once->finished; }));
  EXPECT_EQ(at_once->value, true);
  event.clear();
  auto again = spawn(loop, event.wait(1ms));
  ASSERT_TRUE(run_until(loop, [&] { return again->finished; }));
  EXPECT_EQ(again->value, false);
}

TEST(SleepFor, CancellationEndsTheSleepEarly) {
  asio::io_context loop;
  CancelToken token;
  // Coroutine lambdas take what they use as parameters: a capture would die
  // with the temporary closure.
  auto sleeping = spawn(loop, [](CancelToken t) -> asio::awaitable<bool> {
    // Cancellation surfaces as an exception from this line, so the `co_return` is skipped and the
    // outcome holds an error and no value.
    co_await sleep_for(1h, t);
    co_return true;
  }(token));
  loop.poll();
  token.cancel();
  ASSERT_TRUE(run_until(loop, [&] { return sleeping->finished; }));
  EXPECT_TRUE(is_cancellation(sleeping->error));
}

// The waits honour the awaiting coroutine's cancellation slot: the loser of
// an awaitable `||` ends at once, and an emitted signal ends a wait that
// has no token of its own.
TEST(Waits, EndThroughTheAwaitingCoroutinesCancellationSlot) {
  using namespace asio::experimental::awaitable_operators;
  asio::io_context loop;
  AsyncEvent never;
  auto raced = spawn(loop, [](AsyncEvent event) -> asio::awaitable<bool> {
    // `||` cancels the loser but resumes only after both sides have ended. A wait deaf to its slot
    // would leave `raced` unfinished until `run_until` gives up.
    const auto winner = co_await (sleep_for(1ms) || event.wait());
    // Index 0 is the left operand, the sleep.
    co_return winner.index() == 0;
  }(never));
  ASSERT_TRUE(run_until(loop, [&] { return raced->finished; }));
  EXPECT_FALSE(raced->error);
  EXPECT_EQ(raced->value, true);

  asio::cancellation_signal signal;
  bool slept_out = false;
  std::exception_ptr outcome;
  bool ended = false;
  asio::co_spawn(loop,
                 [](bool& out) -> asio::awaitable<void> {
                   co_await sleep_for(1h);
                   // Reached only if the sleep returns normally, so a flag still false shows the
                   // wait ended by exception.
                   out = true;
                 }(slept_out),
                 asio::bind_cancellation_slot(signal.slot(), [&](std::exception_ptr error) {
                   outcome = error;
                   ended = true;
                 }));
  loop.poll();
  EXPECT_FALSE(ended);
  signal.emit(asio::cancellation_type::terminal);
  ASSERT_TRUE(run_until(loop, [&] { return ended; }));
  EXPECT_FALSE(slept_out);
  EXPECT_TRUE(is_cancellation(outcome));
}

TEST(Seconds, ClampsAtZeroAndSaturatesForHugeValues) {
  struct Row {
    double value;
    SteadyDuration expected;
  };
  // Ordinary values convert exactly, 1.5 to 1500 ms. Negative values and NaN become zero, and
  // anything too large, infinity included, becomes 365 days instead of overflowing the duration's
  // integer count.
  const Row rows[] = {
      {1.5, std::chrono::milliseconds(1500)},
      {0.0, SteadyDuration::zero()},
      {-3.0, SteadyDuration::zero()},
      {std::numeric_limits<double>::quiet_NaN(), SteadyDuration::zero()},
      {1e300, std::chrono::hours(24 * 365)},
      {std::numeric_limits<double>::infinity(), std::chrono::hours(24 * 365)},
  };
  for (const Row& row : rows) EXPECT_EQ(seconds(row.value), row.expected) << row.value;
}

// Gives the drain a value to return, as `spawn` needs a non-void result. The group is held by
// reference and must outlive the coroutine.
asio::awaitable<bool> drain(TaskGroup& group, SteadyDuration timeout, SteadyDuration grace) {
  co_await group.drain(timeout, grace);
  co_return true;
}

class TaskGroupTest : public ::testing::Test {
 protected:
  // Declared before the group, which takes its executor, and therefore destroyed after it.
  asio::io_context loop;
  // The first string is the label in the drain messages, the second the logger name the captured
  // lines are filtered by. Failure lines carry the task's own name instead.
  TaskGroup group{loop.get_executor(), "session_finalize", "base.task_group_test"};
  log::Capture capture;
};

TEST_F(TaskGroupTest, TasksLeaveTheGroupAndOnlyRealFailuresAreLogged) {
  const TaskHandle ok = group.spawn("fine", [](CancelToken) -> asio::awaitable<void> { co_return; });
  const TaskHandle failing = group.spawn("session_finalize", [](CancelToken) -> asio::awaitable<void> {
    throw std::runtime_error("disk full");
    // Never reached, but it makes the lambda a coroutine. Without it the exception would leave the
    // call itself rather than the running task.
    co_return;
  });
  const TaskHandle cancelled = group.spawn("waits", [](CancelToken token) -> asio::awaitable<void> {
    co_await AsyncEvent().wait(std::nullopt, token);
  });
  // Tasks count from the moment they are spawned, before the loop has run any of them.
  EXPECT_EQ(group.size(), 3u);
  loop.poll();
  cancelled.cancel();
  ASSERT_TRUE(run_until(loop, [&] { return group.size() == 0; }));
  EXPECT_TRUE(ok.done());
  EXPECT_FALSE(ok.error());
  EXPECT_TRUE(cancelled.cancelled());
  EXPECT_FALSE(failing.cancelled());
  const auto messages = capture.messages("base.task_group_test");
  // One line for three tasks: neither the normal end nor the cancellation is logged.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "session_finalize task failed\nstd::runtime_error: disk full");
}

// The failure line is written while the task's failure is being handled: a
// crash-report sink then withholds the failure's text as it does inside a
// `catch`, however the line quotes it.
TEST_F(TaskGroupTest, AFailedTasksLineIsWrittenWhileItsFailureIsHandled) {
  test::ScopedHandledFailureSink sink;
  group.spawn("dispatch", [](CancelToken) -> asio::awaitable<void> {
    throw std::out_of_range("no casing entry for 'Metoprolol'");
    co_return;
  });
  ASSERT_TRUE(run_until(loop, [&] { return group.size() == 0; }));
  const auto lines = sink.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message, "dispatch task failed\nstd::out_of_range: no casing entry for 'Metoprolol'");
  EXPECT_EQ(lines[0].failure_type, "std::out_of_range");
}

TEST_F(TaskGroupTest, DrainWaitsThenCancelsWhatIsStillRunning) {
  AsyncEvent release;
  group.spawn("quick", [release](CancelToken token) -> asio::awaitable<void> {
    co_await release.wait(std::nullopt, token);
  });
  group.spawn("slow", [](CancelToken token) -> asio::awaitable<void> {
    co_await sleep_for(1h, token);
  });
  auto drained = spawn(loop, drain(group, 50ms, 1s));
  // Both tasks and the drain are now waiting. Releasing "quick" within the 50 ms leaves "slow"
  // alone, so the message counts 1 task, not 2. "slow" then ends on cancellation within the grace
  // period, and no abandoning line follows.
  loop.poll();
  release.set();
  ASSERT_TRUE(run_until(loop, [&] { return drained->finished; }));
  EXPECT_FALSE(drained->error);
  EXPECT_EQ(group.size(), 0u);
  EXPECT_EQ(capture.messages("base.task_group_test"),
            std::vector<std::string>{"1 session_finalize task(s) still running at shutdown \u2014 cancelling"});
}

TEST_F(TaskGroupTest, DrainOfAnEmptyGroupReturnsAtOnceAndATaskThatIgnoresCancelIsAbandoned) {
  auto empty = spawn(loop, drain(group, 1h, 1h));
  // The bound is far below the one-hour timeout, so a drain that waited on an empty group would
  // fail here.
  ASSERT_TRUE(run_until(loop, [&] { return empty->finished; }, 100ms));
  EXPECT_TRUE(capture.messages().empty());

  AsyncEvent never;
  group.spawn_awaitable("deaf", [](AsyncEvent event) -> asio::awaitable<void> {
    co_await event.wait();  // cannot see the group's token
  }(never));
  // The drain waits 10 ms, logs and cancels, waits another 10 ms, then logs again and returns. The
  // 10 ms grace prints as 0.0s.
  auto drained = spawn(loop, drain(group, 10ms, 10ms));
  ASSERT_TRUE(run_until(loop, [&] { return drained->finished; }));
  // Abandoning ends the drain, not the task, which still counts as a member.
  EXPECT_EQ(group.size(), 1u);
  EXPECT_EQ(capture.messages("base.task_group_test"),
            (std::vector<std::string>{"1 session_finalize task(s) still running at shutdown \u2014 cancelling",
                                      "1 session_finalize task(s) ignored cancellation for 0.0s \u2014 abandoning them"}));
  // Lets the abandoned task finish while the loop and group are still alive; it leaves the group
  // as any other would.
  never.set();
  ASSERT_TRUE(run_until(loop, [&] { return group.size() == 0; }));
}

TEST_F(TaskGroupTest, WaitIdleReportsWhetherTheTasksEndedInTimeAndCancelsNothing) {
  AsyncEvent release;
  const TaskHandle held = group.spawn("held", [release](CancelToken token) -> asio::awaitable<void> {
    co_await release.wait(std::nullopt, token);
  });
  auto early = spawn(loop, group.wait_idle(5ms));
  ASSERT_TRUE(run_until(loop, [&] { return early->finished; }));
  EXPECT_EQ(early->value, false);
  EXPECT_FALSE(held.done());
  EXPECT_FALSE(held.token().cancelled());
  // The one-hour timeout lies well beyond the bound of `run_until`, so a true result must come
  // from the last task leaving.
  auto late = spawn(loop, group.wait_idle(1h));
  loop.poll();
  release.set();
  ASSERT_TRUE(run_until(loop, [&] { return late->finished; }));
  EXPECT_EQ(late->value, true);
  EXPECT_TRUE(capture.messages().empty());
}

TEST_F(TaskGroupTest, HandleWaitReportsTheEndOrATimeOut) {
  AsyncEvent release;
  const TaskHandle task = group.spawn("held", [release](CancelToken token) -> asio::awaitable<void> {
    co_await release.wait(std::nullopt, token);
  });
  auto early = spawn(loop, task.wait(5ms));
  ASSERT_TRUE(run_until(loop, [&] { return early->finished; }));
  EXPECT_EQ(early->value, false);
  // The earlier time-out ended just that wait; the task runs on, and the same handle can be waited
  // on again, here without a limit.
  auto late = spawn(loop, task.wait());
  loop.poll();
  release.set();
  ASSERT_TRUE(run_until(loop, [&] { return late->finished; }));
  EXPECT_EQ(late->value, true);
  EXPECT_EQ(task.name(), "held");
}

}  // namespace
}  // namespace base

// The ordered emit gate, the stuck-commit watchdog and the backlog tally,
// on a fake clock.
#include "corvane/commit/commit_emit_gate.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "base/log.h"
#include "corvane/tests/fakes/fake_loop_clock.h"

namespace corvane {
namespace {

using test::FakeLoopClock;

// One wait_turn running on the loop.
struct Waiter {
  // Stays empty while the wait is still blocked, so an absent value is an outcome in itself: true
  // means the turn came, false means the gate had already passed the number.
  std::optional<bool> result;
  bool cancelled = false;
};

// Spawns the wait and settles the loop before returning, so a wait that can be answered at once
// already has its result here. The waiter is shared by caller and coroutine because a blocked wait
// outlives this call. The gate is held by reference and must still exist when the wait resumes.
std::shared_ptr<Waiter> start_wait(boost::asio::io_context& loop, OrderedEmitGate& gate, std::int64_t seq,
                                   base::CancelToken token = {}) {
  auto waiter = std::make_shared<Waiter>();
  boost::asio::co_spawn(
      loop,
      [&gate, seq, waiter, token]() -> boost::asio::awaitable<void> {
        try {
          waiter->result = co_await gate.wait_turn(seq, token);
        } catch (const std::exception& error) {
          // A cancelled wait ends by exception and leaves `result` empty. Any other exception
          // leaves both fields at their starting values.
          waiter->cancelled = base::is_cancellation(error);
        }
      },
      boost::asio::detached);
  FakeLoopClock::settle(loop);
  return waiter;
}

// Runs one coroutine as far as it gets without more clock time. It is detached, so an exception
// leaving `work` is dropped; tests check the effect on the gate or the watchdog instead.
void run(boost::asio::io_context& loop, boost::asio::awaitable<void> work) {
  boost::asio::co_spawn(loop, std::move(work), boost::asio::detached);
  FakeLoopClock::settle(loop);
}

struct GateCase {
  const char* name;
  std::int64_t last;
  std::int64_t seq;
  std::optional<bool> at_once;  // absent: blocks
};

TEST(OrderedEmitGate, WaitTurnAnswersByTheLastEmittedNumber) {
  // The turn belongs to last + 1. With last 4, number 5 goes at once and 3 is refused because it
  // lies behind; with last 1, number 3 blocks because 2 is still outstanding. Zero and negative
  // numbers count as passed even on a fresh gate.
  const std::array<GateCase, 6> cases{{
      {"fresh gate, first number", 0, 1, true},
      {"fresh gate, zero", 0, 0, false},
      {"fresh gate, negative", 0, -1, false},
      {"two ahead blocks", 1, 3, std::nullopt},
      {"already passed", 4, 3, false},
      {"the next one", 4, 5, true},
  }};
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.name);
    boost::asio::io_context loop;
    OrderedEmitGate gate;
    // A commit may jump ahead, so one call takes a fresh gate straight to `last`.
    if (c.last > 0) run(loop, gate.commit(c.last));
    const auto waiter = start_wait(loop, gate, c.seq);
    EXPECT_EQ(waiter->result, c.at_once);
  }
}

TEST(OrderedEmitGate, CommitReleasesTheNextAndJumpsOverTheSkipped) {
  boost::asio::io_context loop;
  OrderedEmitGate gate;
  run(loop, gate.commit(1));
  const auto three = start_wait(loop, gate, 3);
  EXPECT_FALSE(three->result);
  run(loop, gate.commit(2));
  EXPECT_EQ(three->result, true);

  OrderedEmitGate jump;
  run(loop, jump.commit(1));
  const auto w3 = start_wait(loop, jump, 3);
  const auto w4 = start_wait(loop, jump, 4);
  const auto w6 = start_wait(loop, jump, 6);
  // Going from 1 to 5 must wake every waiter, not just the next one: 3 and 4 were jumped over and
  // get false, while 6 is now last + 1 and gets true. A waiter left asleep here would hang.
  run(loop, jump.commit(5));
  EXPECT_EQ(jump.last_emitted_seq(), 5);
  EXPECT_EQ(w3->result, false);
  EXPECT_EQ(w4->result, false);
  EXPECT_EQ(w6->result, true);
}

TEST(OrderedEmitGate, CommitAndSkipNeverMoveBackButStillWake) {
  boost::asio::io_context loop;
  OrderedEmitGate gate;
  run(loop, gate.commit(4));
  // A late commit of 3 after 4 must not lower the mark, or 4 would get a second turn.
  run(loop, gate.commit(3));
  EXPECT_EQ(gate.last_emitted_seq(), 4);
  run(loop, gate.force_skip(2));
  EXPECT_EQ(gate.last_emitted_seq(), 4);
  // With the mark at 4, number 6 blocks behind 5. Skipping 5 has to wake it just as a commit
  // would.
  const auto six = start_wait(loop, gate, 6);
  run(loop, gate.force_skip(5));
  EXPECT_EQ(six->result, true);
  gate.reset();
  EXPECT_EQ(gate.last_emitted_seq(), 0);
}

TEST(OrderedEmitGate, AReleasedNumberIsSteppedOverWhenTheGateReachesIt) {
  boost::asio::io_context loop;
  OrderedEmitGate gate;
  // Releasing a number ahead of the gate only remembers it; the mark stays at 0 because 1 is still
  // to come.
  gate.release(2);
  gate.release(3);
  EXPECT_EQ(gate.last_emitted_seq(), 0);
  const auto four = start_wait(loop, gate, 4);
  // Commit moves the mark to 1, then on over the remembered 2 and 3, so it ends at 3 and number 4
  // has its turn without a commit for either released number.
  run(loop, gate.commit(1));
  EXPECT_EQ(gate.last_emitted_seq(), 3);
  EXPECT_EQ(four->result, true);
  gate.release(5);  // the next number: at once
  EXPECT_EQ(gate.last_emitted_seq(), 3);
  // The mark goes to 4 and then over the released 5.
  run(loop, gate.commit(4));
  EXPECT_EQ(gate.last_emitted_seq(), 5);
}

TEST(OrderedEmitGate, ACancelledWaitLeavesTheGateAsItWas) {
  boost::asio::io_context loop;
  OrderedEmitGate gate;
  base::CancelToken token;
  const auto three = start_wait(loop, gate, 3, token);
  token.cancel();
  FakeLoopClock::settle(loop);
  EXPECT_TRUE(three->cancelled);
  EXPECT_EQ(gate.last_emitted_seq(), 0);
  // The cancelled waiter for 3 must leave nothing behind that blocks or advances the gate, so
  // number 1 still gets the first turn.
  const auto one = start_wait(loop, gate, 1);
  EXPECT_EQ(one->result, true);
}

TEST(CommitBacklogTally, CountsClampedDepths) {
  CommitBacklogTally tally;
  EXPECT_EQ(tally.mean_depth(), 0.0);
  // A negative depth is clamped to 0 but still counts as a sample, so it lowers a later mean
  // instead of being ignored.
  tally.record(-3);
  EXPECT_EQ(tally.samples, 1);
  EXPECT_EQ(tally.max_depth, 0);
  EXPECT_EQ(tally.mean_depth(), 0.0);
  CommitBacklogTally three;
  three.record(0);
  three.record(0);
  three.record(6);
  EXPECT_EQ(three.max_depth, 6);
  // Depths 0, 0 and 6 over three samples give 6 / 3 = 2.0.
  EXPECT_DOUBLE_EQ(three.mean_depth(), 2.0);
}

// A watchdog over a gate, with the numbers and dispatch times a test sets.
struct WatchdogFixture {
  boost::asio::io_context loop;
  std::shared_ptr<FakeLoopClock> clock = std::make_shared<FakeLoopClock>();
  std::shared_ptr<OrderedEmitGate> gate = std::make_shared<OrderedEmitGate>();
  // The hooks read `highest` and `dispatched` afresh on each call, so a test can change them
  // between polls.
  std::int64_t highest = 0;
  std::map<std::int64_t, double> dispatched;
  struct Timeout {
    std::int64_t seq;
    double elapsed_s;
    std::string kind;
  };
  std::vector<Timeout> timeouts;
  bool hook_fails = false;
  bool highest_fails = false;
  std::shared_ptr<EmitWatchdog> watchdog;

  // The hooks capture `this`, so the fixture must stay at the address where it was built and
  // outlive the watchdog's polling.
  WatchdogFixture() {
    EmitWatchdog::Hooks hooks;
    hooks.highest_dispatched_seq = [this] {
      if (highest_fails) throw std::runtime_error("counter unreadable");
      return highest;
    };
    hooks.dispatch_mono = [this](std::int64_t seq) -> std::optional<double> {
      const auto it = dispatched.find(seq);
      if (it == dispatched.end()) return std::nullopt;
      return it->second;
    };
    hooks.on_emit_timeout = [this](std::int64_t seq, double elapsed_s,
                                   std::string kind) -> boost::asio::awaitable<void> {
      // Recorded before the optional throw, so a failing hook still shows that it was called.
      timeouts.push_back({seq, elapsed_s, kind});
      if (hook_fails) throw std::runtime_error("audit down");
      co_return;
    };
    watchdog = std::make_shared<EmitWatchdog>(gate, std::move(hooks), clock);
  }

  // Back-dates the entry by `ago_s` on the fake clock, which lets a single poll see an old number
  // without advancing time. `highest` only grows, so a test may set it further ahead first.
  void dispatch(std::int64_t seq, double ago_s = 0.0) {
    highest = std::max(highest, seq);
    dispatched[seq] = clock->monotonic_s() - ago_s;
  }
  void poll() { run(loop, watchdog->poll_once()); }
  void advance(double seconds) { clock->advance(loop, seconds); }
};

struct PollCase {
  const char* name;
  std::int64_t pending;
  std::optional<double> elapsed_s;  // of the oldest; absent: no dispatch time
  std::optional<std::string> kind;  // absent: no skip
  double reported_elapsed_s;
};

TEST(EmitWatchdog, OnePollSkipsByTimeOrByGap) {
  // A number is stuck by time from 10.0 s on (9.99 is not enough) and by gap from six pending on
  // (five is not enough). When both rules hold, the gap names the kind, but the elapsed time is
  // still reported: 6 pending at 12.0 s gives stuck_by_gap with 12.0. Without a dispatch time the
  // elapsed value is 0.0.
  const std::array<PollCase, 7> cases{{
      {"nothing pending", 0, std::nullopt, std::nullopt, 0.0},
      {"five pending without a time", 5, std::nullopt, std::nullopt, 0.0},
      {"six pending without a time", 6, std::nullopt, "stuck_by_gap", 0.0},
      {"exactly ten seconds", 1, 10.0, "stuck_by_time", 10.0},
      {"just under ten seconds", 1, 9.99, std::nullopt, 0.0},
      {"both rules fire", 6, 12.0, "stuck_by_gap", 12.0},
      {"six pending, the oldest dispatched just now", 6, 0.0, "stuck_by_gap", 0.0},
  }};
  for (const PollCase& c : cases) {
    SCOPED_TRACE(c.name);
    WatchdogFixture f;
    // The gate stands at 2, so the oldest pending number is 3 and the pending count is highest -
    // 2.
    run(f.loop, f.gate->commit(2));
    f.highest = 2 + c.pending;
    if (c.elapsed_s) f.dispatch(3, *c.elapsed_s);
    base::log::Capture logs;
    f.poll();
    EXPECT_EQ(f.watchdog->backlog().samples, 1);
    EXPECT_EQ(f.watchdog->backlog().max_depth, c.pending);
    if (!c.kind) {
      EXPECT_TRUE(f.timeouts.empty());
      EXPECT_EQ(f.gate->last_emitted_seq(), 2);
      continue;
    }
    ASSERT_EQ(f.timeouts.size(), 1u);
    EXPECT_EQ(f.timeouts[0].seq, 3);
    EXPECT_EQ(f.timeouts[0].kind, *c.kind);
    EXPECT_NEAR(f.timeouts[0].elapsed_s, c.reported_elapsed_s, 1e-6);
    // One poll skips one number: even with six pending the gate moves from 2 to 3, not to the
    // highest.
    EXPECT_EQ(f.gate->last_emitted_seq(), 3);
    char line[160];
    std::snprintf(line, sizeof line, "EmitWatchdog: force-skipping seq=3 pending=%lld elapsed=%.1fs kind=%s",
                  static_cast<long long>(c.pending), c.reported_elapsed_s, c.kind->c_str());
    EXPECT_EQ(logs.messages("corvane.commit_emit_gate"), std::vector<std::string>{line});
  }
}

TEST(EmitWatchdog, ANumberWithoutADispatchTimeIsNeverSkippedByTime) {
  WatchdogFixture f;
  // One pending number is below the gap limit, so only the time rule could fire, and it has no
  // start time to measure from. Three polls over 60 seconds therefore leave the gate at 0.
  f.highest = 1;  // a reconcile's number: no dispatch time
  for (int poll = 0; poll < 3; ++poll) {
    f.poll();
    f.clock->advance(f.loop, 30.0);
  }
  EXPECT_TRUE(f.timeouts.empty());
  EXPECT_EQ(f.gate->last_emitted_seq(), 0);
}

TEST(EmitWatchdog, AFailingHookStillSkips) {
  WatchdogFixture f;
  f.hook_fails = true;
  f.dispatch(1, 11.0);
  base::log::Capture logs;
  f.poll();
  EXPECT_EQ(f.gate->last_emitted_seq(), 1);
  // The skip is logged first and the hook's failure second. rfind with position 0 is a prefix
  // test, so the exception text after it is not pinned.
  const auto lines = logs.messages("corvane.commit_emit_gate");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("emit-timeout audit hook raised", 0), 0u);
}

TEST(EmitWatchdog, PollsOnTheClockAndAFailedPollEndsItForTheSession) {
  WatchdogFixture f;
  f.watchdog->start(f.loop.get_executor());
  f.watchdog->start(f.loop.get_executor());  // one task
  FakeLoopClock::settle(f.loop);
  // A second start while the task runs must not add a second poller; one sleeper on the clock
  // proves it.
  EXPECT_EQ(f.clock->sleepers(), 1u);
  f.dispatch(1);
  f.advance(9.0);
  EXPECT_TRUE(f.timeouts.empty());
  f.advance(1.0);
  ASSERT_EQ(f.timeouts.size(), 1u);
  EXPECT_EQ(f.timeouts[0].seq, 1);
  EXPECT_EQ(f.timeouts[0].kind, "stuck_by_time");
  EXPECT_NEAR(f.timeouts[0].elapsed_s, 10.0, 1e-6);
  // Ten samples in ten seconds: each poll follows a one-second sleep, and starting does not itself
  // poll.
  EXPECT_EQ(f.watchdog->backlog().samples, 10);

  f.highest_fails = true;
  base::log::Capture logs;
  // The next poll reads the highest number, the hook throws, and that exception ends the loop
  // instead of being retried.
  f.advance(1.0);
  EXPECT_FALSE(f.watchdog->running());
  const auto lines = logs.messages("corvane.commit_emit_gate");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "EmitWatchdog loop exited unexpectedly\nstd::runtime_error: counter unreadable");
  // Not restarted: a number stuck from now on is never skipped.
  f.highest_fails = false;
  f.dispatch(2);
  f.advance(20.0);
  EXPECT_EQ(f.timeouts.size(), 1u);
  EXPECT_EQ(f.gate->last_emitted_seq(), 1);
  // Stopping an ended watchdog says nothing more; start runs a new task.
  run(f.loop, f.watchdog->stop());
  EXPECT_EQ(logs.messages("corvane.commit_emit_gate").size(), 1u);
  f.watchdog->start(f.loop.get_executor());
  FakeLoopClock::settle(f.loop);
  EXPECT_TRUE(f.watchdog->running());
}

TEST(EmitWatchdog, StopCancelsThePollingWithNumbersStillQueued) {
  WatchdogFixture f;
  run(f.loop, f.watchdog->stop());  // without start: at once
  f.watchdog->start(f.loop.get_executor());
  FakeLoopClock::settle(f.loop);
  f.dispatch(1);
  f.dispatch(2);
  // Stopping does not flush: 1 and 2 stay pending, and 30 seconds later neither has been skipped.
  run(f.loop, f.watchdog->stop());
  EXPECT_FALSE(f.watchdog->running());
  f.advance(30.0);
  EXPECT_TRUE(f.timeouts.empty());
  EXPECT_EQ(f.gate->last_emitted_seq(), 0);
}

TEST(EmitWatchdog, StopWhenDrainedEndsTheTaskAndStartRunsItAgain) {
  WatchdogFixture f;
  f.watchdog->start(f.loop.get_executor());
  FakeLoopClock::settle(f.loop);
  run(f.loop, f.watchdog->stop());
  EXPECT_FALSE(f.watchdog->running());
  f.watchdog->start(f.loop.get_executor());
  FakeLoopClock::settle(f.loop);
  EXPECT_TRUE(f.watchdog->running());
  f.watchdog->halt();
  FakeLoopClock::settle(f.loop);
  EXPECT_FALSE(f.watchdog->running());
}

TEST(EmitSeqLedger, NumbersAndTablesFromManyThreads) {
  EmitSeqLedger ledger;
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t) {
    producers.emplace_back([&ledger] {
      for (int i = 0; i < 50; ++i) {
        // Four threads of 50 calls must yield 1 to 200 with no number handed out twice; a
        // duplicate would overwrite an entry and leave fewer than 200 recorded.
        const std::int64_t seq = ledger.next_seq();
        ledger.record_dispatch(seq, U"text", "comma", static_cast<double>(seq));
      }
    });
  }
  for (std::thread& producer : producers) producer.join();
  EXPECT_EQ(ledger.highest_dispatched(), 200);
  EXPECT_EQ(ledger.recorded_count(), 200u);
  for (std::int64_t seq = 1; seq <= 200; ++seq) {
    ASSERT_EQ(ledger.dispatch_mono(seq), static_cast<double>(seq));
  }
  // take removes the entry as it returns it, so the dispatch time is gone afterwards and a second
  // take gives a Dispatch without input text.
  const EmitSeqLedger::Dispatch taken = ledger.take(7);
  EXPECT_EQ(taken.input_text, U"text");
  EXPECT_EQ(taken.boundary_kind, "comma");
  EXPECT_FALSE(ledger.dispatch_mono(7));
  EXPECT_FALSE(ledger.take(7).input_text);
}

}  // namespace
}  // namespace corvane

/*
 * Drives the parent watcher through injected hooks: a scripted watch stands in for the parent
 * process, and the exit code lands in a promise instead of ending the test run. Tests that start
 * the watcher's thread keep one order: start it, wait until the script counts one wait, release
 * the script, then take the exit code from the future. The log capture is created before the code
 * under test runs, so no message is missed. Other tests call the inner functions directly with
 * plain callbacks. The death tests use no fakes and watch a forked process, because there the exit
 * is real.
 */
#include "corvane/entry/parent_watchdog.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <vector>
#include <future>
#include <stdexcept>

#include <spdlog/sinks/stdout_sinks.h>

#include "base/log.h"
#include "base/log_sinks.h"
#include "platform/tests/fakes/fake_process_watch.h"
#include "platform/tests/fakes/scoped_env.h"

namespace corvane {
namespace {

using platform::process::FakeProcessWatch;
using Script = FakeProcessWatch::Script;

// Limits waits on the watcher's thread. A wait returns as soon as its condition holds, so the full
// ten seconds pass only when a test fails.
constexpr auto kBound = std::chrono::seconds(10);

// Seams that hand out fakes over one script and report the exit code.
struct FakeHooks {
  // Shared, because the hooks copy this pointer and the two below instead of `this`: a watcher
  // thread that still holds a hook keeps its records alive after the fixture is gone.
  std::shared_ptr<Script> script = std::make_shared<Script>();
  std::shared_ptr<std::promise<int>> exit_code = std::make_shared<std::promise<int>>();
  // Must stay below exit_code, since members are initialised in declaration order and this one
  // asks the promise for its future.
  std::future<int> exited = exit_code->get_future();

  ParentWatcherHooks hooks() {
    ParentWatcherHooks h;
    h.make_watch = [s = script] { return std::make_unique<FakeProcessWatch>(s); };
    h.exit_now = [p = exit_code](int code) { p->set_value(code); };
    // Records the bound and returns at once, so a test sees the requested delay without sitting
    // through it.
    h.linger = [l = lingered](std::chrono::milliseconds bound) { l->push_back(bound); };
    return h;
  }
  // Read once the exit has been reported.
  std::shared_ptr<std::vector<std::chrono::milliseconds>> lingered =
      std::make_shared<std::vector<std::chrono::milliseconds>>();
};

TEST(StartParentWatcher, StartsOnlyForAValidId) {
  struct Case {
    std::optional<std::string> value;
    WatcherStart expected;
    std::optional<std::int64_t> watched_pid;
    std::vector<std::string> warnings;
  };
  // Unset, empty and blank values mean that no watcher was asked for, and log nothing. Surrounding
  // blanks are dropped before parsing and before the warning quotes the value, so " 12.5 " is
  // reported as '12.5'. An underscore between digits is accepted: "1_000" watches process 1000.
  const std::array cases{
      Case{std::nullopt, WatcherStart::not_requested, std::nullopt, {}},
      Case{"", WatcherStart::not_requested, std::nullopt, {}},
      Case{" \t ", WatcherStart::not_requested, std::nullopt, {}},
      Case{" 4242 ", WatcherStart::started, 4242, {}},
      Case{"1_000", WatcherStart::started, 1000, {}},
      Case{"abc", WatcherStart::invalid_pid, std::nullopt,
           {"PARENT_PID is not a valid integer: 'abc' -- watchdog disabled"}},
      Case{" 12.5 ", WatcherStart::invalid_pid, std::nullopt,
           {"PARENT_PID is not a valid integer: '12.5' -- watchdog disabled"}},
  };
  for (const auto& c : cases) {
    // Fresh for each case: the promise takes a single value, and the check below wants exactly one
    // wait on the script.
    FakeHooks fake;
    base::log::Capture capture;
    EXPECT_EQ(start_parent_watcher(c.value, fake.hooks()), c.expected) << c.value.value_or("<unset>");
    if (c.watched_pid) {
      // The fake's wait blocks until released: see the open, then let it end.
      {
        std::unique_lock lock(fake.script->mu);
        ASSERT_TRUE(fake.script->cv.wait_for(lock, kBound, [&] { return fake.script->waits == 1; }));
        EXPECT_EQ(fake.script->opened, std::vector<std::int64_t>{*c.watched_pid});
      }
      FakeProcessWatch::release(*fake.script);
      // Checked before get(), which would block without limit if the exit were never reported.
      ASSERT_EQ(fake.exited.wait_for(kBound), std::future_status::ready);
      EXPECT_EQ(fake.exited.get(), 0);
    } else {
      EXPECT_EQ(capture.messages("corvane.main"), c.warnings);
      EXPECT_TRUE(fake.script->opened.empty());
    }
  }
}

TEST(WatchParent, ExitsZeroOnlyAfterTheParentHasEnded) {
  FakeHooks fake;
  base::log::Capture capture;
  ASSERT_EQ(start_parent_watcher(std::string("77"), fake.hooks()), WatcherStart::started);
  {
    std::unique_lock lock(fake.script->mu);
    ASSERT_TRUE(fake.script->cv.wait_for(lock, kBound, [&] { return fake.script->waits == 1; }));
  }
  // Still waiting on the parent: no exit yet.
  EXPECT_EQ(fake.exited.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  FakeProcessWatch::release(*fake.script);
  ASSERT_EQ(fake.exited.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(fake.exited.get(), 0);
  // Read straight after the exit code, so the watch has to be closed, and the message below
  // logged, before the exit is reported.
  EXPECT_EQ(fake.script->closes, 1);
  EXPECT_EQ(capture.messages("corvane.main"),
            std::vector<std::string>{"Parent process 77 exited -- shutting down engine"});
}

// While the engine runs, a gone parent stops it as SIGTERM does and waits
// the stop's bound before it ends the process itself; an engine that has
// already ended is not asked again, but its exit is still waited for.
TEST(WatchParent, AGoneParentStopsTheRunningEngineWithinABound) {
  struct Case {
    const char* name;
    bool running;
    int requests;
  };
  for (const Case& c : {Case{"running", true, 1}, Case{"ended", false, 0}}) {
    SCOPED_TRACE(c.name);
    FakeHooks fake;
    // Declared before the registration, so it outlives the callback that refers to it.
    std::atomic<int> requests{0};
    std::optional<EngineStopOnParentExit> engine;
    // The watcher is not handed this object; it has to find the callback and the bound through
    // what the constructor registers. The unusual 1234 ms makes the bound recognisable in the
    // final check.
    engine.emplace([&requests] { ++requests; }, std::chrono::milliseconds(1234));
    // Destroying the registration stands for an engine that has ended. The request count must then
    // stay 0, while the 1234 ms bound is still expected.
    if (!c.running) engine.reset();
    ASSERT_EQ(start_parent_watcher(std::string("78"), fake.hooks()), WatcherStart::started);
    {
      std::unique_lock lock(fake.script->mu);
      ASSERT_TRUE(fake.script->cv.wait_for(lock, kBound, [&] { return fake.script->waits == 1; }));
    }
    FakeProcessWatch::release(*fake.script);
    ASSERT_EQ(fake.exited.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(fake.exited.get(), 0);
    EXPECT_EQ(requests.load(), c.requests);
    EXPECT_EQ(*fake.lingered, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1234)});
  }
}

TEST(WatchParent, AParentThatCannotBeOpenedCountsAsGone) {
  auto script = std::make_shared<Script>();
  script->open_succeeds = false;
  FakeProcessWatch watch(script);
  base::log::Capture capture;
  std::vector<int> exits;
  // Runs on the test's own thread, so the exit list needs no lock and is complete when the call
  // returns.
  watch_parent(-5, watch, [&](int code) { exits.push_back(code); });
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_EQ(script->waits, 0);
  EXPECT_EQ(capture.messages("corvane.main"),
            std::vector<std::string>{"Could not open parent process -5 -- already gone?"});
}

TEST(WaitForParentExit, RejectsIdsOfOneOrLessWithoutWaiting) {
  for (std::int64_t pid : {1, 0, -3}) {
    int checks = 0;
    int waits = 0;
    try {
      // The check counts its call and then answers with the same id, so without the early
      // rejection the loop would never see a different parent.
      wait_for_parent_exit(pid, [&] { return ++checks, pid; }, [&](double) { ++waits; });
      ADD_FAILURE() << "no error for " << pid;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Expected the PID of a directly launching application");
    }
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(waits, 0);
  }
}

TEST(WaitForParentExit, ChecksOnceASecondUntilTheParentDiffers) {
  struct Case {
    int checks_while_same;
    int expected_waits;
  };
  // With {3, 3}, checks one to three answer 500 and each is followed by a wait of 1.0; the fourth
  // answers 1 and ends the loop. With {0, 0}, the first check already differs, so nothing waits.
  for (const auto& c : {Case{0, 0}, Case{3, 3}}) {
    int checks = 0;
    std::vector<double> waits;
    wait_for_parent_exit(
        500, [&]() -> std::int64_t { return checks++ < c.checks_while_same ? 500 : 1; },
        [&](double seconds) { waits.push_back(seconds); });
    EXPECT_EQ(waits, std::vector<double>(static_cast<std::size_t>(c.expected_waits), 1.0));
  }
}

// The real watcher on a real process, in a child of the test so that the
// immediate exit ends only that child.
void watch_a_process_that_dies(bool already_gone) {
  // EXPECT_EXIT matches its pattern against the child's stderr, so the log has to go there.
  base::log::add_sink(std::make_shared<spdlog::sinks::stderr_sink_mt>());
  pid_t watched = ::fork();
  if (watched == 0) {
    ::pause();
    ::_exit(0);
  }
  // Reaping matters here: a killed but unreaped child keeps its id, and the watcher would still
  // find it.
  if (already_gone) {
    ::kill(watched, SIGKILL);
    ::waitpid(watched, nullptr, 0);
  }
  platform::env::set("PARENT_PID", std::to_string(watched));
  start_parent_watcher();
  if (!already_gone) {
    // Not reaped: whether the watcher opens it before or after the kill, it
    // finds the process and then sees it end.
    ::kill(watched, SIGKILL);
  }
  // The watcher ends this process with 0; give up (status 3) after a bound.
  for (int i = 0; i < 1000; ++i) ::usleep(10000);
  ::_exit(3);
}

// A watcher that never ends the process shows up as status 3 after 1000 sleeps of 10 ms, about ten
// seconds, instead of hanging the run.
TEST(ParentWatcherDeathTest, EndsTheProcessWithZeroWhenTheWatchedProcessDies) {
  // Starts the death test in a freshly executed copy of the test binary, so its forked child does
  // not inherit the state of threads that earlier tests started.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(watch_a_process_that_dies(false), ::testing::ExitedWithCode(0),
              "Parent process [0-9]+ exited -- shutting down engine");
}

TEST(ParentWatcherDeathTest, EndsTheProcessWithZeroWhenTheProcessIsAlreadyGone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(watch_a_process_that_dies(true), ::testing::ExitedWithCode(0),
              "Could not open parent process [0-9]+ -- already gone\\?");
}

}  // namespace
}  // namespace corvane

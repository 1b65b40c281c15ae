#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "base/log.h"
#include "base/task_group.h"
#include "corvane/audio/serial_audio_thread.h"
#include "corvane/tests/fakes/fake_core_audio.h"
#include "corvane/tests/support/ws_test_client.h"

namespace corvane::audio {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
namespace ca = platform::core_audio;

constexpr auto kBound = 5s;

// A job that holds the worker until released.
struct Gate {
  std::promise<void> entered;
  std::promise<void> opened;
  std::shared_future<void> open_future = opened.get_future().share();
  std::function<void()> job() {
    return [this] {
      entered.set_value();
      open_future.wait();
    };
  }
};

template <class T>
bool ready(std::future<T>& f) {
  return f.wait_for(kBound) == std::future_status::ready;
}

std::string failure_text(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(AudioThread, RunBeforeStartFailsAndASecondStartKeepsTheOneWorker) {
  base::log::Capture capture;
  SerialAudioThread thread;
  EXPECT_FALSE(thread.is_alive());
  try {
    thread.run([] {});
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "AudioThread is not running");
  }
  EXPECT_FALSE(thread.submit([] {}));
  thread.start();
  thread.start();
  EXPECT_TRUE(thread.is_alive());
  thread.shutdown();
  int started = 0;
  for (const auto& line : capture.messages("corvane.audio_thread")) started += line.rfind("AudioThread started", 0) == 0;
  EXPECT_EQ(started, 1);
}

TEST(AudioThread, JobsFromManyProducersRunOneAtATimeInQueueOrderOnTheWorker) {
  SerialAudioThread thread;
  thread.start();
  std::mutex mutex;
  std::vector<std::pair<int, int>> ran;
  std::set<std::thread::id> where;
  std::atomic<int> running{0};
  bool overlapped = false;
  constexpr int kProducers = 4;
  constexpr int kJobs = 50;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kJobs; ++i) {
        thread.run([&, p, i] {
          overlapped = overlapped || running.fetch_add(1) != 0;
          {
            std::lock_guard lock(mutex);
            ran.emplace_back(p, i);
            where.insert(std::this_thread::get_id());
          }
          running.fetch_sub(1);
        });
      }
    });
  }
  for (auto& t : producers) t.join();
  std::promise<std::exception_ptr> failed;
  std::promise<void> after;
  thread.submit([] { throw std::runtime_error("device busy"); },
                [&](std::exception_ptr e) { failed.set_value(e); });
  thread.submit([&] { after.set_value(); });
  auto failure = failed.get_future();
  auto next = after.get_future();
  ASSERT_TRUE(ready(failure));
  ASSERT_TRUE(ready(next));
  EXPECT_EQ(failure_text(failure.get()), "device busy");
  std::lock_guard lock(mutex);
  ASSERT_EQ(ran.size(), std::size_t{kProducers * kJobs});
  std::array<int, kProducers> last{-1, -1, -1, -1};
  for (auto [p, i] : ran) {
    EXPECT_EQ(i, last[p] + 1) << "producer " << p;
    last[p] = i;
  }
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(where.size(), 1u);
  EXPECT_NE(*where.begin(), std::this_thread::get_id());
}

TEST(AudioThread, CompletionCallbacksRunOnTheWorkerOrAtOnceWhenAlreadyDone) {
  SerialAudioThread thread;
  thread.start();
  std::promise<std::thread::id> worker_id;
  std::promise<std::thread::id> callback_id;
  // The job holds until its callback is registered, or it could finish first
  // and the callback would (rightly) run at once on this thread.
  std::promise<void> registered;
  std::shared_future<void> registered_done = registered.get_future().share();
  auto job = thread.run([&] {
    registered_done.wait();
    worker_id.set_value(std::this_thread::get_id());
  });
  job->on_complete([&](std::exception_ptr) { callback_id.set_value(std::this_thread::get_id()); });
  registered.set_value();
  auto worker = worker_id.get_future();
  auto callback = callback_id.get_future();
  ASSERT_TRUE(ready(callback));
  EXPECT_EQ(callback.get(), worker.get());
  ASSERT_TRUE(job->done());
  std::thread::id late;
  job->on_complete([&](std::exception_ptr) { late = std::this_thread::get_id(); });
  EXPECT_EQ(late, std::this_thread::get_id());
}

TEST(AudioThread, ACancelledQueuedJobIsSkippedAndARunningOneCannotBeCancelled) {
  SerialAudioThread thread;
  thread.start();
  Gate gate;
  auto running = thread.run(gate.job());
  gate.entered.get_future().wait();
  bool called = false;
  auto queued = thread.run([&] { called = true; });
  std::exception_ptr queued_error;
  queued->on_complete([&](std::exception_ptr e) { queued_error = e; });
  EXPECT_FALSE(running->cancel());
  EXPECT_TRUE(queued->cancel());
  EXPECT_TRUE(base::is_cancellation(queued_error));
  gate.opened.set_value();
  std::promise<void> behind;
  thread.run([&] { behind.set_value(); });
  auto behind_done = behind.get_future();
  ASSERT_TRUE(ready(behind_done));
  EXPECT_FALSE(called);
  EXPECT_TRUE(running->done());
  EXPECT_FALSE(running->cancelled());
}

TEST(AudioThread, RunAsyncYieldsTheResultAndCancellingTheWaitCancelsTheJob) {
  asio::io_context loop;
  SerialAudioThread thread;
  thread.start();
  int value = 0;
  bool finished = false;
  asio::co_spawn(
      loop, [&]() -> asio::awaitable<void> { value = co_await thread.run_for_result([] { return 42; }); },
      [&](std::exception_ptr) { finished = true; });
  ASSERT_TRUE(test::run_loop_until(loop, [&] { return finished; }));
  EXPECT_EQ(value, 42);

  Gate gate;
  thread.run(gate.job());
  gate.entered.get_future().wait();
  base::CancelToken token;
  bool called = false;
  std::exception_ptr outcome;
  finished = false;
  asio::co_spawn(loop, thread.run_async([&] { called = true; }, token), [&](std::exception_ptr e) {
    outcome = e;
    finished = true;
  });
  loop.poll();
  token.cancel();
  ASSERT_TRUE(test::run_loop_until(loop, [&] { return finished; }));
  EXPECT_TRUE(base::is_cancellation(outcome));
  gate.opened.set_value();
  std::promise<void> behind;
  thread.run([&] { behind.set_value(); });
  auto behind_done = behind.get_future();
  ASSERT_TRUE(ready(behind_done));
  EXPECT_FALSE(called);
}

TEST(AudioThread, IdleWorkRunsWhileTheQueueIsQuietAndRegisteringItWakesASleepingWorker) {
  SerialAudioThread thread;
  thread.start();
  // Nothing is registered: the worker sleeps without a time-out, and only
  // the wake marker gets the new idle work going.
  std::promise<void> third_call;
  std::atomic<int> calls{0};
  thread.set_idle_work([&] {
    if (++calls == 3) {
      thread.set_idle_work({});  // clearing from inside stops it at once
      third_call.set_value();
    }
  });
  auto third = third_call.get_future();
  ASSERT_TRUE(ready(third));
  // Later polling by other idle work never brings the cleared one back.
  std::promise<void> other_twice;
  int other_calls = 0;
  thread.set_idle_work([&] {
    if (++other_calls == 2) {
      thread.set_idle_work({});
      other_twice.set_value();
    }
  });
  auto other = other_twice.get_future();
  ASSERT_TRUE(ready(other));
  EXPECT_EQ(calls.load(), 3);
}

TEST(AudioThread, IdleWorkNeverRunsDirectlyAfterAJobWhileJobsKeepArriving) {
  SerialAudioThread thread;
  thread.start();
  std::mutex mutex;
  std::vector<std::string> events;
  auto note = [&](std::string e) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(e));
  };
  std::promise<void> chain_done;
  // Each job queues the next before it ends, so the queue is never quiet.
  std::function<void(int)> link = [&](int n) {
    note("job");
    if (n == 0) {
      chain_done.set_value();
      return;
    }
    thread.run([&, n] { link(n - 1); });
  };
  Gate gate;
  thread.run(gate.job());
  gate.entered.get_future().wait();
  thread.set_idle_work([&] { note("idle"); });
  thread.run([&] { link(20); });
  gate.opened.set_value();
  auto done = chain_done.get_future();
  ASSERT_TRUE(ready(done));
  thread.set_idle_work({});
  std::lock_guard lock(mutex);
  const auto first_job = std::find(events.begin(), events.end(), "job");
  const auto last_job = std::find(events.rbegin(), events.rend(), "job").base();
  EXPECT_EQ(std::count(first_job, last_job, "idle"), 0);
  EXPECT_EQ(std::count(first_job, last_job, "job"), 21);
}

TEST(AudioThread, FailingIdleWorkIsLoggedEachTimeStaysRegisteredAndLeavesJobsAlone) {
  base::log::Capture capture;
  SerialAudioThread thread;
  thread.start();
  std::promise<void> twice;
  std::atomic<int> calls{0};
  thread.set_idle_work([&] {
    if (++calls == 2) twice.set_value();
    if (calls <= 2) throw std::runtime_error("pump broke");
  });
  auto failed_twice = twice.get_future();
  ASSERT_TRUE(ready(failed_twice));
  std::promise<void> job;
  thread.run([&] { job.set_value(); });
  auto job_done = job.get_future();
  ASSERT_TRUE(ready(job_done));
  thread.shutdown();
  int warnings = 0;
  for (const auto& r : capture.records()) {
    warnings += r.level == base::log::Level::warning && r.message.rfind("AudioThread idle work failed\n", 0) == 0 &&
                r.message.find("pump broke") != std::string::npos;
  }
  EXPECT_EQ(warnings, 2);
}

TEST(AudioThread, ShutdownServesEverythingQueuedBeforeItThenStops) {
  base::log::Capture capture;
  SerialAudioThread thread;
  thread.start();
  std::vector<int> order;
  Gate gate;
  thread.run(gate.job());
  gate.entered.get_future().wait();
  for (int i = 1; i <= 3; ++i) thread.run([&order, i] { order.push_back(i); });
  gate.opened.set_value();
  thread.shutdown();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(thread.is_alive());
  EXPECT_FALSE(thread.submit([] {}));
  thread.shutdown();  // a second one does nothing
  const auto lines = capture.messages("corvane.audio_thread");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "AudioThread stopped"), 1);
}

TEST(AudioThread, AJoinTimeOutKeepsTheWorkerAliveAndJobsBehindTheStopFail) {
  base::log::Capture capture;
  SerialAudioThread thread;
  thread.start();
  Gate gate;
  thread.run(gate.job());
  gate.entered.get_future().wait();
  thread.shutdown(0.05);
  EXPECT_TRUE(thread.is_alive());
  const auto lines = capture.messages("corvane.audio_thread");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "AudioThread did not exit within 0.1s -- still running"),
            lines.end());
  bool called = false;
  std::promise<std::exception_ptr> behind;
  ASSERT_TRUE(thread.submit([&] { called = true; }, [&](std::exception_ptr e) { behind.set_value(e); }));
  gate.opened.set_value();
  auto behind_outcome = behind.get_future();
  ASSERT_TRUE(ready(behind_outcome));
  EXPECT_EQ(failure_text(behind_outcome.get()), "AudioThread is not running");
  EXPECT_FALSE(called);
  thread.shutdown();
  EXPECT_FALSE(thread.is_alive());
}

struct ComCase {
  const char* name;
  ca::Hresult result;
  bool owned;
  const char* warning;  // empty: none
};

class AudioThreadCom : public testing::TestWithParam<ComCase> {};

TEST_P(AudioThreadCom, TheApartmentIsOwnedOnlyWhenCoInitializeExCounted) {
  const ComCase& c = GetParam();
  base::log::Capture capture;
  auto com = std::make_shared<test::FakeCoreAudio>();
  com->fail("CoInitializeEx", c.result);
  SerialAudioThread thread("AudioThread", AudioHost{true, "Windows", com});
  thread.start();
  std::promise<void> served;
  thread.run([&] { served.set_value(); });
  auto job = served.get_future();
  ASSERT_TRUE(ready(job));
  thread.shutdown();
  EXPECT_EQ(com->calls("CoInitializeEx"), 1);
  EXPECT_EQ(com->co_uninitialize_calls(), c.owned ? 1 : 0);
  const auto lines = capture.messages("corvane.audio_thread");
  const std::string started =
      std::string("AudioThread started (com_owned=") + (c.owned ? "True" : "False") + ", apartment=STA, platform=Windows)";
  EXPECT_NE(std::find(lines.begin(), lines.end(), started), lines.end());
  if (*c.warning) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.warning), lines.end());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Results, AudioThreadCom,
    testing::Values(ComCase{"ok", ca::S_OK, true, ""}, ComCase{"already", ca::S_FALSE, true, ""},
                    ComCase{"changed_mode", ca::RPC_E_CHANGED_MODE, false,
                            "AudioThread: CoInitializeEx returned RPC_E_CHANGED_MODE \u2014 COM already initialized "
                            "in a different apartment"},
                    ComCase{"failed", ca::E_FAIL, false, "AudioThread: CoInitializeEx failed hr=0x80004005"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioThread, OffWindowsNoComCallIsMade) {
  base::log::Capture capture;
  auto com = std::make_shared<test::FakeCoreAudio>();
  SerialAudioThread thread("AudioThread", AudioHost{false, "Linux", com});
  thread.start();
  thread.shutdown();
  EXPECT_TRUE(com->call_log().empty());
  const auto lines = capture.messages("corvane.audio_thread");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "AudioThread started (com_owned=False, apartment=STA, platform=Linux)"),
            lines.end());
}

}  // namespace
}  // namespace corvane::audio

/*
 * Drives the start of the audio device listing with a scripted monitor and a hand-moved clock, and
 * reads the outcome from the last log record. The listing can answer with two devices, throw, or
 * hang on a gate. In each case the awaited task must finish without an exception, so a broken
 * sound server cannot stop the registration. The fixture starts the task through a wrapper that
 * sets a flag on completion.
 */
#include "app/shell/registration/device_monitor_start.h"

#include <chrono>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_sink.h"

namespace {

using namespace std::chrono_literals;

class ScriptedMonitor : public app::AudioDeviceMonitor {
 public:
  QCoro::Task<std::size_t> start() override {
    if (gate != nullptr) co_await gate->wait();
    if (fail) throw std::runtime_error("sound server refused");
    co_return std::size_t{2};
  }
  app::test::ManualGate* gate = nullptr;
  bool fail = false;
};

struct Finished {
  bool done = false;
};

// The flag is set only if the awaited task returns normally; an exception would skip it, so it
// also proves that failures are swallowed.
QCoro::Task<> runInto(QCoro::Task<> task, Finished* finished) {
  co_await std::move(task);
  finished->done = true;
}

class DeviceMonitorStartTest : public ::testing::Test {
 protected:
  void start() { waiter.emplace(runInto(app::startDeviceMonitor(monitor, scheduler, logging.service), &finished)); }
  const app::LogRecord& last() const { return logging.sink->records.back(); }

  app::test::FakeScheduler scheduler;
  app::test::RecordedLogging logging;
  ScriptedMonitor monitor;
  Finished finished;
  std::optional<QCoro::Task<>> waiter;
};

TEST_F(DeviceMonitorStartTest, AListingThatAnswersIsCountedAndAFailureWarns) {
  start();
  ASSERT_TRUE(finished.done);
  EXPECT_EQ(last().message, "Initialized with 2 devices");
  EXPECT_EQ(last().level, app::LogLevel::fine);

  monitor.fail = true;
  finished.done = false;
  start();
  ASSERT_TRUE(finished.done);
  EXPECT_EQ(last().message, "Failed to initialize device list: sound server refused");
  EXPECT_EQ(last().level, app::LogLevel::warning);
}

TEST_F(DeviceMonitorStartTest, ASilentListingWarnsAtFiveSecondsAndTheRegistrationGoesOn) {
  app::test::ManualGate stuck;
  monitor.gate = &stuck;
  start();
  // One millisecond short of the limit nothing may have ended; the next step reaches 5000 ms
  // exactly.
  scheduler.advance(4999ms);
  EXPECT_FALSE(finished.done);
  scheduler.advance(1ms);
  ASSERT_TRUE(finished.done);
  EXPECT_EQ(last().message, "Failed to initialize device list: the device listing did not answer within 5 s");
  const std::size_t lines = logging.sink->records.size();
  stuck.open();  // a late answer changes nothing
  EXPECT_EQ(logging.sink->records.size(), lines);
}

}  // namespace

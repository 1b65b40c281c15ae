#include "app/core/logging/cloud_logging_retry.h"

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"

namespace {

using namespace std::chrono_literals;

class ScriptedSink : public app::CloudLogSink {
 public:
  QCoro::Task<bool> retrySetup() override {
    attempts_at.push_back(now());
    co_return succeed_on == static_cast<int>(attempts_at.size());
  }
  std::string lastError() const override { return "token request refused"; }
  bool disposed() const override { return disposed_; }

  std::function<std::chrono::milliseconds()> now;
  int succeed_on = 0;
  bool disposed_ = false;
  std::vector<std::chrono::milliseconds> attempts_at;
};

class CloudLoggingRetryTest : public ::testing::Test {
 protected:
  CloudLoggingRetryTest() {
    sink.now = [this] { return elapsed; };
  }
  void runFor(std::chrono::milliseconds span) {
    for (const auto end = elapsed + span; elapsed < end;) {
      elapsed += 1000ms;
      scheduler.advance(1000ms);
    }
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& r : logging.sink->records) out.push_back(std::string(app::levelName(r.level)) + " " + r.message);
    return out;
  }

  std::chrono::milliseconds elapsed{0};
  app::test::FakeScheduler scheduler;
  app::test::RecordedLogging logging;
  ScriptedSink sink;
  app::CloudLoggingRetry retry{sink, logging.service, scheduler};
};

TEST_F(CloudLoggingRetryTest, RecoversOnTheSecondAttemptAboutTwentySecondsAfterTheFailure) {
  sink.succeed_on = 2;
  retry.schedule();
  runFor(120s);
  EXPECT_EQ(sink.attempts_at, (std::vector<std::chrono::milliseconds>{10s, 20s}));
  EXPECT_EQ(lines(), std::vector<std::string>{"INFO GCP logging recovered on retry attempt 2"});
}

TEST_F(CloudLoggingRetryTest, GivesUpAboutSeventySecondsAfterTheFailure) {
  retry.schedule();
  runFor(69s);
  EXPECT_EQ(sink.attempts_at, (std::vector<std::chrono::milliseconds>{10s, 20s, 40s}));
  EXPECT_TRUE(lines().empty());
  runFor(60s);
  EXPECT_EQ(lines(), std::vector<std::string>{"SEVERE GCP logging failed after 3 retries — cloud logging is disabled "
                                              "for this session. Error: token request refused"});
  EXPECT_EQ(sink.attempts_at.size(), 3u);
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(CloudLoggingRetryTest, NothingFollowsOnceTheQuitDisposedTheSink) {
  retry.schedule();
  runFor(15s);
  sink.disposed_ = true;
  runFor(120s);
  EXPECT_EQ(sink.attempts_at, std::vector<std::chrono::milliseconds>{10s});
  EXPECT_TRUE(lines().empty());
}

}  // namespace

#include "runner/text_automation/foreground/foreground_app_poller.h"

#include <condition_variable>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace {

using runner::text_automation::ForegroundAppPoller;

constexpr std::chrono::seconds kBound{30};

// The foreground names the poller sees, in turn and round again; it counts
// what it handed out so that a test can wait for a number of samples.
class ScriptedForeground {
 public:
  explicit ScriptedForeground(std::vector<std::string> names) : names_(std::move(names)) {}
  std::string next() {
    std::lock_guard lock(mutex_);
    std::string name = names_[handed_out_.size() % names_.size()];
    handed_out_.push_back(name);
    changed_.notify_all();
    return name;
  }
  bool waitForSamples(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kBound, [&] { return handed_out_.size() >= count; });
  }
  std::int32_t handedOut(const std::string& name) {
    std::lock_guard lock(mutex_);
    std::int32_t count = 0;
    for (const std::string& each : handed_out_) count += each == name ? 1 : 0;
    return count;
  }
  std::size_t total() {
    std::lock_guard lock(mutex_);
    return handed_out_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> names_;
  std::vector<std::string> handed_out_;
};

TEST(ForegroundAppPoller, CountsOtherApplicationsAndLeavesOutItselfAndUnknowns) {
  ScriptedForeground foreground({"gedit", "unknown", "", "ovelin_dareduziv", "chromium", "gedit"});
  ForegroundAppPoller poller([&] { return foreground.next(); }, "ovelin_dareduziv", std::chrono::milliseconds(1));
  poller.StartForegroundAppPolling();
  ASSERT_TRUE(foreground.waitForSamples(13));
  const ForegroundAppPoller::Samples samples = poller.collect();
  EXPECT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples.at("gedit"), foreground.handedOut("gedit"));
  EXPECT_EQ(samples.at("chromium"), foreground.handedOut("chromium"));
  EXPECT_TRUE(poller.collect().empty());
}

TEST(ForegroundAppPoller, SamplesAtOnceAndAStopNeedNotWaitOutTheInterval) {
  ScriptedForeground foreground({"gedit"});
  ForegroundAppPoller poller([&] { return foreground.next(); }, "ovelin_dareduziv", std::chrono::hours(24));
  poller.StartForegroundAppPolling();
  ASSERT_TRUE(foreground.waitForSamples(1));
  EXPECT_EQ(poller.collect(), (ForegroundAppPoller::Samples{{"gedit", 1}}));
  EXPECT_EQ(foreground.total(), 1u);
}

TEST(ForegroundAppPoller, ARestartBeginsWithAnEmptyMap) {
  ScriptedForeground foreground({"gedit"});
  ForegroundAppPoller poller([&] { return foreground.next(); }, "ovelin_dareduziv", std::chrono::hours(24));
  poller.StartForegroundAppPolling();
  ASSERT_TRUE(foreground.waitForSamples(1));
  poller.StartForegroundAppPolling();
  ASSERT_TRUE(foreground.waitForSamples(2));
  EXPECT_EQ(poller.collect(), (ForegroundAppPoller::Samples{{"gedit", 1}}));
  // A stop without a running poller does nothing more.
  poller.StopForegroundAppPolling();
  EXPECT_TRUE(poller.collect().empty());
}

}  // namespace

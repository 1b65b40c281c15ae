#pragma once
// Samples the foreground application on a thread of its own between a
// start and a collect: one sample at the start and one after each interval
// (1.5 s), counted by executable name. Names that say nothing (empty,
// "unknown") and this program's own are not counted. A stop wakes the
// thread at once; it never waits out the rest of an interval.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace runner::text_automation {

class ForegroundAppPoller {
 public:
  using Samples = std::map<std::string, std::int32_t>;

  // `sample` names the foreground application; it runs on the polling
  // thread.
  ForegroundAppPoller(std::function<std::string()> sample, std::string own_exe,
                      std::chrono::milliseconds interval = std::chrono::milliseconds(1500));
  ~ForegroundAppPoller();
  ForegroundAppPoller(const ForegroundAppPoller&) = delete;
  ForegroundAppPoller& operator=(const ForegroundAppPoller&) = delete;

  // Stops a running poller, empties the samples and starts again.
  void StartForegroundAppPolling();
  // Idempotent; from the polling thread itself it only clears the flag.
  void StopForegroundAppPolling();
  // Stops, then hands the samples over and keeps an empty map.
  Samples collect();

 private:
  void SampleForegroundApp();
  Samples TakeForegroundAppSamples();

  std::function<std::string()> sample_;
  const std::string own_exe_;
  const std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> polling_{false};
  Samples samples_;
  std::thread thread_;
};

}  // namespace runner::text_automation

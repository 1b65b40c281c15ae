#include "runner/text_automation/foreground/foreground_app_poller.h"

#include <utility>

namespace runner::text_automation {

ForegroundAppPoller::ForegroundAppPoller(std::function<std::string()> sample, std::string own_exe,
                                         std::chrono::milliseconds interval)
    : sample_(std::move(sample)), own_exe_(std::move(own_exe)), interval_(interval) {}

ForegroundAppPoller::~ForegroundAppPoller() { StopForegroundAppPolling(); }

void ForegroundAppPoller::StartForegroundAppPolling() {
  StopForegroundAppPolling();
  std::lock_guard lock(mutex_);
  samples_.clear();
  polling_.store(true);
  thread_ = std::thread([this] {
    while (polling_.load()) {
      SampleForegroundApp();
      std::unique_lock wait_lock(mutex_);
      wake_.wait_for(wait_lock, interval_, [this] { return !polling_.load(); });
    }
  });
}

void ForegroundAppPoller::StopForegroundAppPolling() {
  std::thread finished;
  {
    std::lock_guard lock(mutex_);
    polling_.store(false);
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) finished = std::move(thread_);
  }
  if (finished.joinable()) finished.join();
}

ForegroundAppPoller::Samples ForegroundAppPoller::collect() {
  StopForegroundAppPolling();
  return TakeForegroundAppSamples();
}

void ForegroundAppPoller::SampleForegroundApp() {
  const std::string exe = sample_();
  if (exe.empty() || exe == "unknown" || exe == own_exe_) return;
  std::lock_guard lock(mutex_);
  ++samples_[exe];
}

ForegroundAppPoller::Samples ForegroundAppPoller::TakeForegroundAppSamples() {
  std::lock_guard lock(mutex_);
  return std::exchange(samples_, Samples{});
}

}  // namespace runner::text_automation

#pragma once
// The cancel token of one update download: set once, with the reason its
// first canceller gave ("Cancelled by user", "Superseded by newer update
// target", "Update flow disposed"), which the download's end reports. The
// transfer on its worker polls the flag.
#include <atomic>
#include <mutex>
#include <string>

namespace app {

class DownloadCancel {
 public:
  inline static constexpr const char* kByUser = "Cancelled by user";
  inline static constexpr const char* kSuperseded = "Superseded by newer update target";
  inline static constexpr const char* kFlowDisposed = "Update flow disposed";

  // The first reason stays: a later call changes nothing.
  void cancel(std::string reason) {
    const std::lock_guard lock(mutex_);
    if (flag_.load()) return;
    reason_ = std::move(reason);
    flag_.store(true);
  }
  bool cancelled() const { return flag_.load(); }
  // Empty until cancelled.
  std::string reason() const {
    const std::lock_guard lock(mutex_);
    return reason_;
  }
  const std::atomic<bool>* flag() const { return &flag_; }

 private:
  mutable std::mutex mutex_;
  std::string reason_;
  std::atomic<bool> flag_{false};
};

}  // namespace app

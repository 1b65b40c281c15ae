#pragma once
// One timer on a Scheduler that can be restarted and cancelled: starting it
// again or cancelling it drops the pending action, and so does its end.
#include <chrono>
#include <functional>
#include <memory>

#include "app/core/time/scheduler.h"

namespace app {

class RestartableTimer {
 public:
  explicit RestartableTimer(Scheduler& scheduler) : scheduler_(scheduler) {}
  ~RestartableTimer() { cancel(); }
  RestartableTimer(const RestartableTimer&) = delete;
  RestartableTimer& operator=(const RestartableTimer&) = delete;

  void start(std::chrono::milliseconds delay, std::function<void()> action) {
    cancel();
    auto cancelled = std::make_shared<bool>(false);
    token_ = cancelled;
    scheduler_.after(delay, [cancelled, action = std::move(action)] {
      if (*cancelled) return;
      *cancelled = true;  // no longer pending
      action();
    });
  }
  void cancel() {
    if (token_) *token_ = true;
    token_.reset();
  }
  bool pending() const { return token_ && !*token_; }

 private:
  Scheduler& scheduler_;
  std::shared_ptr<bool> token_;
};

}  // namespace app

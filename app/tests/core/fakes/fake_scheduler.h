#pragma once
// A scheduler on a fake clock: actions run when a test advances past their
// time, in time order.
#include <chrono>
#include <functional>
#include <map>

#include "app/core/time/scheduler.h"

namespace app::test {

class FakeScheduler : public Scheduler {
 public:
  void after(std::chrono::milliseconds delay, std::function<void()> action) override {
    pending_.emplace(now_ + delay, std::move(action));
  }
  void advance(std::chrono::milliseconds by) {
    const auto until = now_ + by;
    while (!pending_.empty() && pending_.begin()->first <= until) {
      auto node = pending_.extract(pending_.begin());
      now_ = node.key();
      node.mapped()();
    }
    now_ = until;
  }
  std::size_t pendingCount() const { return pending_.size(); }
  std::chrono::milliseconds now() const { return now_; }

 private:
  std::chrono::milliseconds now_{0};
  std::multimap<std::chrono::milliseconds, std::function<void()>> pending_;
};

}  // namespace app::test

#pragma once
// An awaitable that stays pending until the test opens it: a step that
// hangs until then.
#include <coroutine>
#include <vector>

namespace app::test {

class ManualGate {
 public:
  bool await_ready() const noexcept { return open_; }
  void await_suspend(std::coroutine_handle<> waiter) { waiters_.push_back(waiter); }
  void await_resume() const noexcept {}

  void open() {
    open_ = true;
    auto waiters = std::move(waiters_);
    for (auto waiter : waiters) waiter.resume();
  }
  bool waiting() const { return !waiters_.empty(); }

 private:
  bool open_ = false;
  std::vector<std::coroutine_handle<>> waiters_;
};

}  // namespace app::test

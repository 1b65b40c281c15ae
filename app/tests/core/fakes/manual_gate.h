#pragma once
// A gate a coroutine waits at (co_await gate.wait()) until the test opens
// it: a step that hangs until then. The awaiter holds the gate by pointer,
// since a task's promise may take the awaitable by value.
#include <coroutine>
#include <vector>

namespace app::test {

class ManualGate {
 public:
  struct Awaiter {
    ManualGate* gate;
    bool await_ready() const noexcept { return gate->open_; }
    void await_suspend(std::coroutine_handle<> waiter) { gate->waiters_.push_back(waiter); }
    void await_resume() const noexcept {}
  };

  ManualGate() = default;
  ManualGate(const ManualGate&) = delete;
  ManualGate& operator=(const ManualGate&) = delete;

  Awaiter wait() { return Awaiter{this}; }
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

#pragma once
// A turn that coroutines on the UI thread take one at a time, in the order
// they asked for it: `co_await turn.enter()` waits for it, `leave()` hands
// it straight to the next waiter. A waiter that finishes inside the
// hand-over leaves its successor to the loop already running, so a long
// chain of quick holders never deepens the stack.
#include <coroutine>
#include <cstddef>
#include <deque>
#include <optional>

namespace app {

class FifoTurn {
 public:
  struct Entry {
    FifoTurn* turn;
    bool await_ready() noexcept { return turn->takeNow(); }
    void await_suspend(std::coroutine_handle<> waiter) { turn->waiters_.push_back(waiter); }
    void await_resume() const noexcept {}
  };

  FifoTurn() = default;
  FifoTurn(const FifoTurn&) = delete;
  FifoTurn& operator=(const FifoTurn&) = delete;

  // Asking happens when the awaiter is first asked, so the order of the
  // queue is the order in which the holders were started.
  Entry enter() { return Entry{this}; }
  // Hands the turn to the next waiter, if any; frees it otherwise.
  void leave();
  std::size_t waiting() const { return waiters_.size(); }
  // Someone holds the turn now.
  bool held() const { return held_; }

 private:
  bool takeNow();

  bool held_ = false;
  bool handingOver_ = false;
  std::optional<std::coroutine_handle<>> deferred_;
  std::deque<std::coroutine_handle<>> waiters_;
};

}  // namespace app

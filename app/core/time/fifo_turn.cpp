#include "app/core/time/fifo_turn.h"

namespace app {

bool FifoTurn::takeNow() {
  if (held_ || !waiters_.empty()) return false;
  held_ = true;
  return true;
}

void FifoTurn::leave() {
  if (waiters_.empty()) {
    held_ = false;
    return;
  }
  // The turn passes straight to the next waiter: held_ stays set.
  const std::coroutine_handle<> next = waiters_.front();
  waiters_.pop_front();
  if (handingOver_) {
    deferred_ = next;
    return;
  }
  handingOver_ = true;
  std::optional<std::coroutine_handle<>> resume = next;
  while (resume) {
    deferred_.reset();
    resume->resume();
    resume = deferred_;
  }
  deferred_.reset();
  handingOver_ = false;
}

}  // namespace app

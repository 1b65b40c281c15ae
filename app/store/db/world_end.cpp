/*
 * Lets suspended coroutines be ended by whichever comes first, their own event or the teardown.
 * Both callbacks of an EndableWait hold its shared State and call decide(), whose first call
 * settles the outcome and resumes the waiter; await_resume then turns an end into WorldEnded.
 * Nothing here locks, so all calls belong on one thread.
 */
#include "app/store/db/world_end.h"

#include <algorithm>
#include <exception>

namespace app {

bool isWorldEnded(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const WorldEnded&) {
    return true;
  } catch (...) {
    return false;
  }
}

WorldEnd::Id WorldEnd::onEnd(std::function<void()> action) {
  // Nothing is registered in this case; 0 is never a real id, as ids start at 1.
  if (raised_) {
    action();
    return 0;
  }
  const Id id = next_++;
  actions_.emplace_back(id, std::move(action));
  return id;
}

void WorldEnd::forget(Id id) {
  std::erase_if(actions_, [id](const auto& entry) { return entry.first == id; });
}

void WorldEnd::raise() {
  if (raised_) return;
  // Set before the actions run, so a wait begun by one of them ends immediately.
  raised_ = true;
  // An action resumes a frame, which may forget other registrations while
  // this runs: take them out first.
  auto actions = std::move(actions_);
  actions_.clear();
  for (auto& [id, action] : actions) action();
}

void EndableWait::State::decide(bool byEnd) {
  if (done) return;
  done = true;
  ended = byEnd;
  // Cleared before resuming, because the resumed frame may destroy the wait.
  if (waiter) std::exchange(waiter, {}).resume();
}

EndableWait::EndableWait(WorldEnd* end) : end_(end), state_(std::make_shared<State>()) {
  if (end_ != nullptr) id_ = end_->onEnd([state = state_] { state->decide(true); });
}

EndableWait::~EndableWait() {
  // After the end the world may be going: its registration was taken then.
  if (end_ != nullptr && !state_->ended && !end_->raised()) end_->forget(id_);
}

std::function<void()> EndableWait::finisher() const {
  return [state = state_] { state->decide(false); };
}

bool EndableWait::Awaiter::await_ready() const noexcept { return wait->state_->done; }

void EndableWait::Awaiter::await_suspend(std::coroutine_handle<> waiter) const noexcept {
  wait->state_->waiter = waiter;
}

void EndableWait::Awaiter::await_resume() const {
  if (wait->state_->ended) throw WorldEnded();
}

}  // namespace app

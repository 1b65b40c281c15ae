#pragma once
// A value that arrives once and that any number of coroutines can await on
// the event loop. Callbacks run, then waiters are resumed in the order they
// began to wait, from inside `set`; a later `set` is ignored.
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace app {

template <class T>
class OneShot {
 public:
  OneShot() : state_(std::make_shared<State>()) {}

  // False when a value was already set.
  bool set(T value) const {
    if (state_->value) return false;
    state_->value.emplace(std::move(value));
    auto callbacks = std::exchange(state_->callbacks, {});
    for (auto& callback : callbacks) callback(*state_->value);
    auto waiters = std::exchange(state_->waiters, {});
    for (std::coroutine_handle<> waiter : waiters) waiter.resume();
    return true;
  }
  // Calls `callback` with the value once it is set (at once when it is).
  void onSet(std::function<void(const T&)> callback) const {
    if (state_->value) {
      callback(*state_->value);
    } else {
      state_->callbacks.push_back(std::move(callback));
    }
  }
  bool isSet() const { return state_->value.has_value(); }
  bool sameAs(const OneShot& other) const { return state_ == other.state_; }
  const T& value() const { return *state_->value; }

  struct Awaiter {
    std::shared_ptr<typename OneShot::State> state;
    bool await_ready() const noexcept { return state->value.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
    T await_resume() const { return *state->value; }
  };
  // Build the awaiter in a named variable before awaiting it.
  Awaiter wait() const { return Awaiter{state_}; }

 private:
  struct State {
    std::optional<T> value;
    std::vector<std::coroutine_handle<>> waiters;
    std::vector<std::function<void(const T&)>> callbacks;
  };
  std::shared_ptr<State> state_;
};

}  // namespace app

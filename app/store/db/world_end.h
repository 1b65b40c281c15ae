#pragma once
// The end of an engine's world, raised once as its teardown begins, while
// everything in it is still whole. A wait that would otherwise resume into
// a world that is gone (a worker's result, a timer that outlives its owner)
// ends there and then with WorldEnded, so that every coroutine frame above
// it unwinds at once and none is left suspended.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace app {

struct WorldEnded : std::runtime_error {
  WorldEnded() : std::runtime_error("the engine is shutting down") {}
};

// Whether `error` is the world's end (not a failure to report).
bool isWorldEnded(const std::exception_ptr& error);

class WorldEnd {
 public:
  using Id = std::uint64_t;

  WorldEnd() = default;
  WorldEnd(const WorldEnd&) = delete;
  WorldEnd& operator=(const WorldEnd&) = delete;

  // Runs `action` at the end; at once when the end was raised already
  // (then 0 is returned).
  Id onEnd(std::function<void()> action);
  void forget(Id id);
  // Once; the actions run in the order they were given.
  void raise();
  bool raised() const { return raised_; }

 private:
  bool raised_ = false;
  Id next_ = 1;
  std::vector<std::pair<Id, std::function<void()>>> actions_;
};

// One wait that ends at the first of its own event (`finisher`) and the
// world's end; awaiting it throws WorldEnded when the end came first.
// Without a world end it is a plain wait for its event.
class EndableWait {
 public:
  explicit EndableWait(WorldEnd* end);
  ~EndableWait();
  EndableWait(const EndableWait&) = delete;
  EndableWait& operator=(const EndableWait&) = delete;

  // Ends the wait; may be called after the awaiting frame is gone.
  std::function<void()> finisher() const;

  struct Awaiter {
    EndableWait* wait;
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiter) const noexcept;
    void await_resume() const;
  };
  // Await a named awaiter: g++ 12 destroys a temporary one of a co_await
  // twice.
  Awaiter awaiter() { return Awaiter{this}; }

 private:
  struct State {
    bool done = false;
    bool ended = false;
    std::coroutine_handle<> waiter;
    void decide(bool byEnd);
  };

  WorldEnd* end_;
  std::shared_ptr<State> state_;
  WorldEnd::Id id_ = 0;
};

}  // namespace app

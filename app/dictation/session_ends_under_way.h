#pragma once
// The ends of dictation sessions still under way (a stop draining its last
// commits, a finished session being reported and saved), counted, and a
// wait for the moment none is: a sign-out lets the account's last
// dictation finish under that account before it lets the account go.
#include <cstddef>
#include <memory>
#include <utility>

#include "app/engine_link/one_shot.h"

namespace app {

class SessionEndsUnderWay {
  struct State {
    std::size_t count = 0;
    OneShot<bool> none;
  };

 public:
  // Held for as long as one end is under way; its end counts it done.
  class Mark {
   public:
    explicit Mark(std::shared_ptr<State> state) : state_(std::move(state)) { ++state_->count; }
    Mark(Mark&& other) noexcept : state_(std::move(other.state_)) {}
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;
    Mark& operator=(Mark&&) = delete;
    ~Mark() {
      if (!state_ || --state_->count > 0) return;
      // The next end under way waits on a shot of its own.
      const OneShot<bool> done = std::exchange(state_->none, OneShot<bool>());
      done.set(true);
    }

   private:
    std::shared_ptr<State> state_;
  };

  Mark begin() const { return Mark(state_); }
  std::size_t count() const { return state_->count; }
  // Set once no end is under way; set already when none is.
  OneShot<bool> whenNone() const {
    if (state_->count == 0) {
      OneShot<bool> done;
      done.set(true);
      return done;
    }
    return state_->none;
  }

 private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace app

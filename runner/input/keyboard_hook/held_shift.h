#pragma once
// The Shift keys the user holds, as the keyboard hook sees them, and the
// record a repeated chord with Shift takes of them: the chord's own Shift
// release lets go of a Shift the user still holds, so the next single chord
// presses it again (when the record is at most 1.5 s old). The hook clears
// the record whenever the user lets go of a Shift key, so that a key the
// user released is never pressed again. One per process; any thread.
#include <chrono>
#include <mutex>

namespace runner::keyboard_hook {

struct ShiftKeys {
  bool left = false;
  bool right = false;
  bool any() const { return left || right; }
  bool operator==(const ShiftKeys&) const = default;
};

class HeldShift {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::milliseconds kReassertWithin{1500};

  static HeldShift& instance();

  // The hook: a Shift key of the user's went down or up. A release clears
  // the record.
  void userShift(bool right, bool down);
  ShiftKeys userHeld() const;

  // A repeated chord with Shift begins: the keys the user holds now.
  void record(time_point now);
  // The keys to press again (none when the record is empty or older than
  // kReassertWithin); the record is cleared either way.
  ShiftKeys takeForReassert(time_point now);
  bool recorded() const;

  // Everything forgotten (tests, a new keyboard).
  void reset();

 private:
  mutable std::mutex mutex_;
  ShiftKeys user_;
  ShiftKeys recorded_;
  time_point recorded_at_{};
};

}  // namespace runner::keyboard_hook

/*
 * Keeps two pairs of Shift flags under one mutex: the keys the user holds now, and a timed copy
 * that record makes and takeForReassert hands out once.
 */
#include "runner/input/keyboard_hook/held_shift.h"

namespace runner::keyboard_hook {

HeldShift& HeldShift::instance() {
  static HeldShift shift;
  return shift;
}

void HeldShift::userShift(bool right, bool down) {
  const std::lock_guard lock(mutex_);
  (right ? user_.right : user_.left) = down;
  // Either key's release drops the whole copy: with both recorded, letting go of the left forgets
  // the right too.
  if (!down) recorded_ = {};
}

ShiftKeys HeldShift::userHeld() const {
  const std::lock_guard lock(mutex_);
  return user_;
}

void HeldShift::record(time_point now) {
  const std::lock_guard lock(mutex_);
  recorded_ = user_;
  recorded_at_ = now;
}

ShiftKeys HeldShift::takeForReassert(time_point now) {
  const std::lock_guard lock(mutex_);
  const ShiftKeys kept = recorded_;
  recorded_ = {};
  // A record exactly 1500 ms old still counts.
  if (!kept.any() || now - recorded_at_ > kReassertWithin) return {};
  return kept;
}

bool HeldShift::recorded() const {
  const std::lock_guard lock(mutex_);
  return recorded_.any();
}

void HeldShift::reset() {
  const std::lock_guard lock(mutex_);
  user_ = {};
  recorded_ = {};
}

}  // namespace runner::keyboard_hook

#include "uiruntime/plugins/key_press/fake_key_press.h"

namespace uiruntime {

bool FakeKeyPressSimulator::press(const KeyChord& chord) { return press_repeated(chord, 1); }

bool FakeKeyPressSimulator::press_repeated(const KeyChord& chord, int count) {
  if (count < 1) return true;
  if (!sendable_) return false;
  presses_.push_back({chord, count});
  return true;
}

}  // namespace uiruntime

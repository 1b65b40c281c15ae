#pragma once
// Key presses for tests: records every chord with its count and answers
// true, or false while the test says the keys cannot be sent.
#include <vector>

#include "uiruntime/plugins/key_press/key_press.h"

namespace uiruntime {

class FakeKeyPressSimulator final : public KeyPressSimulator {
 public:
  struct Press {
    KeyChord chord;
    int count = 1;

    bool operator==(const Press&) const = default;
  };

  bool press(const KeyChord& chord) override;
  bool press_repeated(const KeyChord& chord, int count) override;

  void set_sendable(bool sendable) { sendable_ = sendable; }
  const std::vector<Press>& presses() const { return presses_; }

 private:
  std::vector<Press> presses_;
  bool sendable_ = true;
};

}  // namespace uiruntime

#pragma once
// Synthetic key presses in whatever window has the keyboard focus. Keys are
// Windows virtual-key codes, the codes the module speaks (9 Tab, 13 Enter,
// 0x41-0x5A letters, 37-40 arrows).
namespace uiruntime {

struct KeyChord {
  int virtual_key = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;

  bool operator==(const KeyChord&) const = default;
};

class KeyPressSimulator {
 public:
  virtual ~KeyPressSimulator() = default;

  // Modifier downs in the order Ctrl, Shift, Alt (those asked for), the key
  // down and up, then the modifier ups in the order Alt, Shift, Ctrl. False,
  // with nothing sent, when the keys cannot be sent (no display, or a key
  // this keyboard cannot make).
  virtual bool press(const KeyChord& chord) = 0;
  // As press, with the key pressed `count` times between the modifier downs
  // and ups; nothing is sent and the answer is true for a count below 1.
  virtual bool press_repeated(const KeyChord& chord, int count) = 0;
};

}  // namespace uiruntime

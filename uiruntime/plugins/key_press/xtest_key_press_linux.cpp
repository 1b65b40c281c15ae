#include "uiruntime/plugins/key_press/xtest_key_press.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace uiruntime {
namespace {

// Virtual-key codes with a key of their own; letters, digits, function and
// keypad digit keys follow from their ranges.
constexpr std::array<std::pair<int, std::uint32_t>, 50> kNamedKeys{{
    {0x08, XK_BackSpace},   {0x09, XK_Tab},        {0x0C, XK_Clear},       {0x0D, XK_Return},
    {0x10, XK_Shift_L},     {0x11, XK_Control_L},  {0x12, XK_Alt_L},       {0x13, XK_Pause},
    {0x14, XK_Caps_Lock},   {0x1B, XK_Escape},     {0x20, XK_space},       {0x21, XK_Prior},
    {0x22, XK_Next},        {0x23, XK_End},        {0x24, XK_Home},        {0x25, XK_Left},
    {0x26, XK_Up},          {0x27, XK_Right},      {0x28, XK_Down},        {0x2C, XK_Print},
    {0x2D, XK_Insert},      {0x2E, XK_Delete},     {0x5B, XK_Super_L},     {0x5C, XK_Super_R},
    {0x5D, XK_Menu},        {0x6A, XK_KP_Multiply}, {0x6B, XK_KP_Add},     {0x6C, XK_KP_Separator},
    {0x6D, XK_KP_Subtract}, {0x6E, XK_KP_Decimal}, {0x6F, XK_KP_Divide},   {0x90, XK_Num_Lock},
    {0x91, XK_Scroll_Lock}, {0xA0, XK_Shift_L},    {0xA1, XK_Shift_R},     {0xA2, XK_Control_L},
    {0xA3, XK_Control_R},   {0xA4, XK_Alt_L},      {0xA5, XK_Alt_R},       {0xBA, XK_semicolon},
    {0xBB, XK_equal},       {0xBC, XK_comma},      {0xBD, XK_minus},       {0xBE, XK_period},
    {0xBF, XK_slash},       {0xC0, XK_grave},      {0xDB, XK_bracketleft}, {0xDC, XK_backslash},
    {0xDD, XK_bracketright}, {0xDE, XK_apostrophe},
}};

}  // namespace

std::optional<std::uint32_t> x11_keysym_for_virtual_key(int vk) {
  if (vk >= 0x30 && vk <= 0x39) return XK_0 + static_cast<std::uint32_t>(vk - 0x30);
  // Letters name the key, not the character: the lower-case keysym.
  if (vk >= 0x41 && vk <= 0x5A) return XK_a + static_cast<std::uint32_t>(vk - 0x41);
  if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + static_cast<std::uint32_t>(vk - 0x60);
  if (vk >= 0x70 && vk <= 0x87) return XK_F1 + static_cast<std::uint32_t>(vk - 0x70);
  for (const auto& [code, keysym] : kNamedKeys) {
    if (code == vk) return keysym;
  }
  return std::nullopt;
}

struct XTestKeyPressSimulator::Connection {
  Display* display = nullptr;

  ~Connection() {
    if (display != nullptr) XCloseDisplay(display);
  }
};

XTestKeyPressSimulator::XTestKeyPressSimulator(std::string display_name, XTestSentKeyNote note)
    : display_name_(std::move(display_name)), note_(std::move(note)) {}

XTestKeyPressSimulator::~XTestKeyPressSimulator() = default;

XTestKeyPressSimulator::Connection* XTestKeyPressSimulator::connection() {
  if (connection_) return connection_.get();
  // A display that is missing now may come later: each press tries again.
  Display* display = XOpenDisplay(display_name_.empty() ? nullptr : display_name_.c_str());
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (display == nullptr || !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    if (display != nullptr) XCloseDisplay(display);
    return nullptr;
  }
  connection_ = std::make_unique<Connection>();
  connection_->display = display;
  return connection_.get();
}

_XDisplay* XTestKeyPressSimulator::display() {
  Connection* conn = connection();
  return conn == nullptr ? nullptr : conn->display;
}

void XTestKeyPressSimulator::send_keycode(std::uint8_t keycode, bool press) {
  if (note_) note_(keycode, press);
  XTestFakeKeyEvent(connection_->display, keycode, press ? True : False, CurrentTime);
}

void XTestKeyPressSimulator::sync() {
  if (connection_) XSync(connection_->display, False);
}

bool XTestKeyPressSimulator::send_virtual_key(int virtual_key, bool down) {
  Connection* conn = connection();
  if (conn == nullptr) return false;
  const auto keysym = x11_keysym_for_virtual_key(virtual_key);
  if (!keysym) return false;
  const KeyCode key = XKeysymToKeycode(conn->display, *keysym);
  if (key == 0) return false;
  send_keycode(key, down);
  sync();
  return true;
}

bool XTestKeyPressSimulator::press(const KeyChord& chord) { return send(chord, 1); }

bool XTestKeyPressSimulator::press_repeated(const KeyChord& chord, int count) {
  if (count < 1) return true;
  return send(chord, count);
}

namespace {

// The modifier keys down now, by the modifier they make (Shift, Control,
// Mod1-Mod5; Lock is a toggle and stays as it is).
struct HeldModifiers {
  std::array<std::vector<KeyCode>, 8> keys{};
  // Each row's keys as the server maps them, held or not.
  std::array<std::vector<KeyCode>, 8> mapped{};
  std::array<bool, 8> rows{};
};

HeldModifiers heldModifiers(Display* display) {
  HeldModifiers held;
  std::array<char, 32> down{};
  XQueryKeymap(display, down.data());
  XModifierKeymap* map = XGetModifierMapping(display);
  if (map == nullptr) return held;
  for (int row = 0; row < 8; ++row) {
    if (row == LockMapIndex) continue;
    for (int i = 0; i < map->max_keypermod; ++i) {
      const KeyCode code = map->modifiermap[row * map->max_keypermod + i];
      if (code == 0) continue;
      held.mapped[static_cast<std::size_t>(row)].push_back(code);
      const bool isDown = (down[code / 8] & (1 << (code % 8))) != 0;
      if (!isDown) continue;
      held.keys[static_cast<std::size_t>(row)].push_back(code);
      held.rows[static_cast<std::size_t>(row)] = true;
    }
  }
  XFreeModifiermap(map);
  return held;
}

std::optional<int> modifierRow(const HeldModifiers& held, KeyCode code) {
  for (std::size_t row = 0; row < held.mapped.size(); ++row) {
    const std::vector<KeyCode>& keys = held.mapped[row];
    if (std::find(keys.begin(), keys.end(), code) != keys.end()) return static_cast<int>(row);
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> XTestKeyPressSimulator::let_go_of_held_modifiers() {
  std::vector<std::uint8_t> lifted;
  Display* display = this->display();
  if (display == nullptr) return lifted;
  const HeldModifiers held = heldModifiers(display);
  for (const std::vector<KeyCode>& row : held.keys) {
    for (const KeyCode code : row) {
      send_keycode(code, false);
      lifted.push_back(code);
    }
  }
  return lifted;
}

void XTestKeyPressSimulator::hold_again(const std::vector<std::uint8_t>& keycodes) {
  for (auto it = keycodes.rbegin(); it != keycodes.rend(); ++it) send_keycode(*it, true);
}

bool XTestKeyPressSimulator::send(const KeyChord& chord, int count) {
  Connection* conn = connection();
  if (conn == nullptr) return false;
  Display* display = conn->display;
  const auto keysym = x11_keysym_for_virtual_key(chord.virtual_key);
  if (!keysym) return false;
  const KeyCode key = XKeysymToKeycode(display, *keysym);
  if (key == 0) return false;

  const HeldModifiers held = heldModifiers(display);
  std::vector<KeyCode> modifiers;
  std::array<bool, 8> asked{};
  const std::array<std::pair<bool, KeySym>, 3> wanted{{
      {chord.ctrl, XK_Control_L}, {chord.shift, XK_Shift_L}, {chord.alt, XK_Alt_L}}};
  for (const auto& [on, modifier] : wanted) {
    if (!on) continue;
    const KeyCode code = XKeysymToKeycode(display, modifier);
    if (code == 0) return false;
    const std::optional<int> row = modifierRow(held, code);
    if (row) asked[static_cast<std::size_t>(*row)] = true;
    // One the user holds already is on: its up would let go of the user's.
    if (!row || !held.rows[static_cast<std::size_t>(*row)]) modifiers.push_back(code);
  }
  // Keys the user holds (the dictation hotkey's Ctrl) would change the
  // chord: Ctrl+Backspace deletes a word where Backspace deletes the
  // selection. They are let go around it and held again after it.
  std::vector<KeyCode> lifted;
  for (std::size_t row = 0; row < held.keys.size(); ++row) {
    if (asked[row]) continue;
    for (const KeyCode code : held.keys[row]) lifted.push_back(code);
  }

  for (KeyCode code : lifted) send_keycode(code, false);
  for (KeyCode code : modifiers) send_keycode(code, true);
  for (int i = 0; i < count; ++i) {
    send_keycode(key, true);
    send_keycode(key, false);
  }
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) send_keycode(*it, false);
  for (auto it = lifted.rbegin(); it != lifted.rend(); ++it) send_keycode(*it, true);
  // Wait until the server has taken every event, so that the answer means
  // the keys were handed over.
  XSync(display, False);
  return true;
}

}  // namespace uiruntime

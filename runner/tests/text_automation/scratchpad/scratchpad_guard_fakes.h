#pragma once
// The transfer guard over scripted X input: the window manager's windows
// (FakeDesktopWindows), the held keys and the window under the pointer as
// the test sets them, a fake clock, and the input extension's raw events
// built as the X server sends them.
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include "runner/tests/text_automation/fakes/fake_clock.h"
#include "runner/tests/text_automation/fakes/fake_desktop.h"
#include "runner/text_automation/scratchpad/transfer_guard.h"

namespace runner::text_automation::testing {

class FakeGuardInput final : public scratchpad::GuardInputState {
 public:
  bool held = false;
  std::optional<WindowId> under_pointer;
  bool modifierOrButtonHeld() override { return held; }
  std::optional<WindowId> windowUnderPointer() override { return under_pointer; }
};

inline constexpr std::uint8_t kInputOpcode = 131;
inline constexpr std::uint32_t kActiveWindowAtom = 377;
inline constexpr std::uint16_t kXtestKeyboard = 5;
inline constexpr std::uint16_t kXtestPointer = 4;
inline constexpr std::uint16_t kUserKeyboard = 7;
inline constexpr std::uint16_t kUserMouse = 8;
inline constexpr int kOwnPid = 1000;
inline constexpr WindowId kEditor = 0x2a00007;
inline constexpr int kEditorPid = 2000;
inline constexpr WindowId kOther = 0x2c00003;

// A raw event of the input extension (they share their head).
inline xcb_generic_event_t RawEvent(std::uint16_t type, std::uint32_t detail, std::uint16_t source) {
  xcb_input_raw_key_press_event_t raw{};
  raw.response_type = XCB_GE_GENERIC;
  raw.extension = kInputOpcode;
  raw.event_type = type;
  raw.deviceid = source == kXtestKeyboard || source == kUserKeyboard ? 3 : 2;
  raw.sourceid = source;
  raw.detail = detail;
  xcb_generic_event_t event{};
  static_assert(sizeof(raw) == sizeof(event));
  std::memcpy(&event, &raw, sizeof(event));
  return event;
}

inline xcb_generic_event_t PropertyEvent(std::uint32_t atom) {
  xcb_property_notify_event_t property{};
  property.response_type = XCB_PROPERTY_NOTIFY;
  property.atom = atom;
  xcb_generic_event_t event{};
  std::memcpy(&event, &property, sizeof(property));
  return event;
}

struct GuardFixture {
  GuardFixture() {
    windows.addWindow(kEditor, kEditorPid, "Note - Editor");
    windows.addWindow(kOther, 3000, "Other");
    windows.setActive(kEditor);
  }
  void deliver(const xcb_generic_event_t& event) { guard.onEvent(scratchpad::DecodeGuardEvent(event, ids)); }
  // Delivers what the guard's chord sends: modifier downs, the key presses,
  // the modifier ups, all from the XTEST keyboard.
  scratchpad::TransferGuard::ChordSend xtestSender() {
    return [this](const KeyChord& chord, int count) {
      sent.emplace_back(chord, count);
      const int modifiers = (chord.ctrl ? 1 : 0) + (chord.shift ? 1 : 0) + (chord.alt ? 1 : 0);
      for (int i = 0; i < 2 * (count + modifiers); ++i) {
        deliver(RawEvent(i % 2 == 0 ? XCB_INPUT_RAW_KEY_PRESS : XCB_INPUT_RAW_KEY_RELEASE, 23, kXtestKeyboard));
      }
      return true;
    };
  }

  FakeDesktopWindows windows;
  FakeGuardInput input;
  FakeAutomationClock clock;
  bool watching = true;
  scratchpad::GuardEventIds ids{kInputOpcode, kActiveWindowAtom, {kXtestPointer, kXtestKeyboard}};
  scratchpad::TransferGuard guard{windows, input, clock, [this] { return watching; }, kOwnPid};
  std::vector<std::pair<KeyChord, int>> sent;
};

}  // namespace runner::text_automation::testing

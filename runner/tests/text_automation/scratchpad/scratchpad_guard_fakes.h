#pragma once
// The transfer guard over scripted X input: the window manager's windows
// (FakeDesktopWindows), the held keys and the window under the pointer as
// the test sets them and a fake clock.
#include <optional>
#include <utility>
#include <vector>

#include "runner/tests/text_automation/fakes/fake_clock.h"
#include "runner/tests/text_automation/fakes/fake_desktop.h"
#include "runner/tests/text_automation/scratchpad/raw_input_events.h"
#include "runner/text_automation/scratchpad/transfer_guard.h"

namespace runner::text_automation::testing {

class FakeGuardInput final : public scratchpad::GuardInputState {
 public:
  bool held = false;
  std::optional<WindowId> under_pointer;
  bool modifierOrButtonHeld() override { return held; }
  std::optional<WindowId> windowUnderPointer() override { return under_pointer; }
};

inline constexpr int kOwnPid = 1000;
inline constexpr WindowId kEditor = 0x2a00007;
inline constexpr int kEditorPid = 2000;
inline constexpr WindowId kOther = 0x2c00003;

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
      DeliverChordEvents(guard, chord, count);
      return true;
    };
  }

  FakeDesktopWindows windows;
  FakeGuardInput input;
  FakeAutomationClock clock;
  bool watching = true;
  scratchpad::GuardEventIds ids = kGuardEventIds;
  scratchpad::TransferGuard guard{windows, input, clock, [this] { return watching; }, kOwnPid};
  std::vector<std::pair<KeyChord, int>> sent;
};

}  // namespace runner::text_automation::testing

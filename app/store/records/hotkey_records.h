#pragma once
// Handheld-microphone buttons and the hotkey settings screen.
#include <cstdint>
#include <optional>

#include "app/store/enums/hotkey_enums.h"
#include "app/store/records/record.h"

namespace app {

// One button event that the native HID channel's onHIDButtonEvent call
// reports. No value equality.
struct HIDButtonEventFields {
  static constexpr bool kValueEquality = false;
  HIDButtonAction action = HIDButtonAction::unknown;
  bool pressed = false;
  Text device = U"Unknown Device";
  Text button = U"Unknown Button";
  Text hidEventId{};
  Text source{};
  std::optional<std::int64_t> vendorId{};
  std::optional<std::int64_t> productId{};
  Text devicePathHash{};
  Text reportSignature{};
  Text nativeHint{};
};
APP_RECORD(HIDButtonEvent, action, pressed, device, button, hidEventId, source, vendorId, productId, devicePathHash,
           reportSignature, nativeHint);

// One hotkey binding: an action, its modifier keys (in the order they were
// given; a recorded binding keeps the left or right keys pressed, one read
// from the server preference the generic ones), one main key and whether
// it is on. No value equality: every comparison says what it compares.
struct HotkeyBindingFields {
  static constexpr bool kValueEquality = false;
  HotkeyAction action = HotkeyAction::pressAndHold;
  Set<std::int64_t> modifiers{};
  std::int64_t key = 32;
  bool isEnabled = true;
};
APP_RECORD(HotkeyBinding, action, modifiers, key, isEnabled);

struct HotkeySettingsErrorFields {
  Text message{};
  // The binding the error is shown under; none: a banner above the list.
  std::optional<HotkeyAction> action{};
};
APP_RECORD(HotkeySettingsError, message, action);

struct HotkeySettingsStateFields {
  // Holds bindings, which have no value equality.
  static constexpr bool kValueEquality = false;
  List<HotkeyBinding> bindings{};
  bool isLoading = false;
  bool isSaving = false;
  bool isRecording = false;
  // The action whose keys are being recorded.
  std::optional<HotkeyAction> recordingAction{};
  // The keys pressed so far while recording.
  Set<std::int64_t> recordedKeyIds{};
  std::optional<HotkeySettingsError> error{};
  std::optional<Text> successMessage{};
};
APP_RECORD(HotkeySettingsState, bindings, isLoading, isSaving, isRecording, recordingAction, recordedKeyIds, error,
           successMessage);

}  // namespace app

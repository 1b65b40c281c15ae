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

// One binding of the hotkey settings: an action and its keys.
struct HotkeyBindingFields {
  HotkeyAction action = HotkeyAction::startDareduziv;
  List<std::int64_t> keyIds{};
};
APP_RECORD(HotkeyBinding, action, keyIds);

struct HotkeySettingsErrorFields {
  Text message{};
  // The binding that the error concerns.
  HotkeyAction action = HotkeyAction::startDareduziv;
};
APP_RECORD(HotkeySettingsError, message, action);

struct HotkeySettingsStateFields {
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

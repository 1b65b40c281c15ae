#pragma once
// What the app knows of the handheld dictation microphones it supports:
// the four families, each family's buttons by storage index (the names the
// desktop program's readers report) with the two click buttons the user
// cannot reassign, the default action of every button, the labels of the
// actions a button can be given with the HID action or voice command each
// stands for, and the recognition of a family from a device name or from
// the USB ids. Everything here is a fixed table or a pure function.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/enums/hotkey_enums.h"
#include "app/store/enums/voice_command_enums.h"

namespace app {

using HandheldActionList = std::vector<std::string>;

inline constexpr std::int64_t kPhilipsVendorId = 0x0911;
inline constexpr std::int64_t kNuanceVendorId = 0x0554;
inline constexpr std::int64_t kPowerMic4ProductId = 0x0064;
inline constexpr std::int64_t kLegacyPowerMicProductId = 0x1001;

inline constexpr std::string_view kNotAssigned = "Not Assigned";
inline constexpr std::string_view kRecordLabel = "Record";

// The family's display label ("Nuance PowerMic II", ...).
std::string_view categoryDisplayLabel(HandheldMicDeviceCategory category);

// The model labels of the customisation screen, in menu order.
std::span<const std::string_view> handheldMicModelLabels();

// The family's button names by storage index.
std::span<const std::string_view> buttonLayout(HandheldMicDeviceCategory category);
// The storage indexes of the family's click buttons.
std::span<const std::size_t> mouseButtonIndexes(HandheldMicDeviceCategory category);
// The storage index of a button name in the family's layout.
std::optional<std::size_t> storageIndexOf(HandheldMicDeviceCategory category, std::string_view buttonName);
// The family that `classifyHandheldMic` gives a label or device name.
std::optional<HandheldMicDeviceCategory> buttonStorageMap(std::string_view labelOrName);

// The default list of a label (or of a device name).
HandheldActionList defaultActionsFor(std::string_view label);
// The family's own default list.
HandheldActionList defaultActionsOf(HandheldMicDeviceCategory category);

// Lower case, with "powermic iii" / "PowerMic-4" and lone ii/iii/iv in digits.
std::string normaliseMicName(std::string_view name);
bool isHandheldMicName(std::string_view name);
// The model label a device name stands for, among `labels`.
std::optional<std::string> detectModelLabel(std::string_view deviceName, std::span<const std::string_view> labels);
std::optional<HandheldMicDeviceCategory> classifyHandheldMic(std::string_view name);
// The family of a pressed device by its ids, then its name; a PowerMic of
// product 0x1001 that its name does not tell is the preferred legacy one.
std::optional<HandheldMicDeviceCategory> resolveHandheldCategory(
    std::string_view deviceName, std::optional<std::int64_t> productId, std::optional<std::int64_t> vendorId,
    std::optional<HandheldMicDeviceCategory> preferredLegacy);

// The device is a dictation microphone: a handheld name or a maker's id.
bool isDictationMicrophone(std::string_view deviceName, std::optional<std::int64_t> vendorId);

struct HandheldMicActionOption {
  std::string_view label;
  std::string_view description;
  // Only "Contextual Edit" has one; its address is an installation setting.
  bool hasHelpLink = false;
};
// The actions a button can be given, in menu order.
std::span<const HandheldMicActionOption> handheldMicActionOptions();
// The description of a label; empty for a label that is not offered.
std::string_view actionDescription(std::string_view label);

HIDButtonAction hidActionForLabel(std::string_view label);
std::optional<VoiceCommandAction> voiceCommandActionForLabel(std::string_view label);
bool hasExecutionMapping(std::string_view label);

}  // namespace app

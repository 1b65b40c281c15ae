#pragma once
// The microphone choice's stored JSON form and the recorder's device list as
// the app's devices: an empty label reads "Unknown Device", a device with a
// blank id is left out, and of devices sharing an id the first is kept.
#include <optional>
#include <string>
#include <vector>

#include "app/store/records/microphone_records.h"
#include "uiruntime/plugins/audio_recorder/audio_recorder.h"

namespace app {

std::vector<LocalInputDevice> localInputDevices(const std::vector<uiruntime::AudioInputDevice>& listed);
// The label shown for a device: "Unknown Device" when it is empty.
Text deviceLabel(const LocalInputDevice& device);

// One object of six string members, in the stored order.
std::string preferenceJsonText(const SelectedMicrophonePreference& preference);
// Each member optional ("" when missing or null); the engine reference only
// when it is not blank. None when the text is not a JSON object.
std::optional<SelectedMicrophonePreference> preferenceFromJsonText(std::string_view text);
// Whether the text is empty or white space only.
bool isBlankText(const Text& text);
// A choice known only by its id (the older stored form).
SelectedMicrophonePreference preferenceFromLegacyId(const Text& id);

}  // namespace app

#pragma once
// Finds the engine device that names the user's saved microphone. The app
// stores a microphone as the system lists it (endpoint id and label); the
// engine opens devices by its own identities. The match tries, in order,
// the engine reference remembered from the last selection, the endpoint id,
// the canonical name and, last, the words of the name.
#include <optional>
#include <vector>

#include "app/store/records/microphone_records.h"
#include "app/store/records/text.h"

namespace app {

// Trimmed and lower-cased, "(2- " numbering after an opening parenthesis
// dropped and white space runs made one space: "Headset (2- USB Audio)"
// and "headset (usb audio)" are one name.
Text normalizeMicName(TextView name);

class EngineDeviceMatcher {
 public:
  // A name-word match needs this share of the label's words...
  static constexpr double kMinTokenScore = 0.75;
  // ...and this lead over the next device's share.
  static constexpr double kMinTokenLead = 0.15;

  EngineDeviceResolution match(const std::vector<EngineAudioDevice>& devices,
                               const std::optional<LocalInputDevice>& local,
                               const SelectedMicrophonePreference& preference) const;
};

}  // namespace app

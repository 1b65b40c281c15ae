#pragma once
// The user's microphone choice and its match against the engine's devices.
#include <optional>

#include "app/store/enums/engine_enums.h"
#include "app/store/records/engine_link_records.h"
#include "app/store/records/record.h"

namespace app {

// The system's endpoint id of a local microphone.
struct LocalMicEndpointIdFields {
  Text value{};
};
APP_RECORD(LocalMicEndpointId, value);

// The engine's reference to a microphone.
struct EngineMicRefFields {
  Text value{};
};
APP_RECORD(EngineMicRef, value);

// One local audio input device as the system lists it: its endpoint id and
// its label.
struct LocalInputDeviceFields {
  Text id{};
  Text label{};
};
APP_RECORD(LocalInputDevice, id, label);

// The user's saved microphone choice. One built from a local microphone
// alone has no engine reference and empty engine texts.
struct SelectedMicrophonePreferenceFields {
  LocalMicEndpointId localEndpointId{};
  std::optional<Text> localLabel{};
  std::optional<EngineMicRef> engineMicRef{};
  std::optional<Text> engineDeviceName{};
  std::optional<Text> engineWindowsEndpointId{};
  std::optional<Text> engineHostApi{};
};
APP_RECORD(SelectedMicrophonePreference, localEndpointId, localLabel, engineMicRef, engineDeviceName,
           engineWindowsEndpointId, engineHostApi);

// The result of matching the saved microphone to a device the engine lists.
struct EngineDeviceResolutionFields {
  // How the match was made, or notFound or ambiguous.
  EngineDeviceResolutionKind kind = EngineDeviceResolutionKind::notFound;
  std::optional<EngineAudioDevice> device{};
  Text message{};
};
APP_RECORD(EngineDeviceResolution, kind, device, message);

}  // namespace app

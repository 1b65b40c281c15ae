/*
 * Builds microphone records from the few values a test cares about and fills the rest with fixed
 * ones, taking each text by value and moving it into the record.
 */
#pragma once
// Saved microphone choices and engine devices for the microphone tests.
#include <optional>
#include <utility>

#include "app/store/records/microphone_records.h"

namespace app::test {

// An empty reference means none.
inline SelectedMicrophonePreference micPreference(Text localId, std::optional<Text> label, Text engineRef = {},
                                                  std::optional<Text> engineEndpoint = std::nullopt) {
  std::optional<EngineMicRef> ref;
  if (!engineRef.empty()) ref = EngineMicRef({.value = std::move(engineRef)});
  // Of the engine's details only the reference and the endpoint can be given; device name and host
  // API are left unset.
  return SelectedMicrophonePreference({.localEndpointId = LocalMicEndpointId({.value = std::move(localId)}),
                                       .localLabel = std::move(label),
                                       .engineMicRef = std::move(ref),
                                       .engineDeviceName = std::nullopt,
                                       .engineWindowsEndpointId = std::move(engineEndpoint),
                                       .engineHostApi = std::nullopt});
}

// An endpoint or match key left out is an empty text here, whereas the preference above uses
// nullopt for a missing endpoint.
inline EngineAudioDevice engineAudioDevice(Text id, Text name, Text hostApi = U"MME", Text endpoint = {},
                                           Text matchKey = {}) {
  // The index is 0 for each device, even one with id "7", so tests must tell devices apart by id,
  // name or endpoint.
  return EngineAudioDevice({.index = 0,
                            .deviceId = std::move(id),
                            .name = std::move(name),
                            .matchKey = std::move(matchKey),
                            .hostApi = std::move(hostApi),
                            .maxInputChannels = 1,
                            .isDefault = false,
                            .windowsEndpointId = std::move(endpoint)});
}

}  // namespace app::test

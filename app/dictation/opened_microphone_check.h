#pragma once
// After the engine started a session it names the microphone it opened.
// The check compares it with the resolved choice: a start without an opened
// device fails closed (recording from an unknown microphone is worse than
// not recording); another microphone continues with a warning; the same
// physical microphone through another host interface continues quietly.
#include <optional>
#include <string>

#include "app/store/db/app_logger.h"
#include "app/store/records/engine_link_records.h"
#include "app/store/records/microphone_records.h"
#include "app/store/records/text.h"

namespace app {

struct OpenedMicrophoneVerdict {
  // Set when the start must fail closed: the message for the user.
  std::optional<std::string> failClosed;
  // The session records from another microphone than the one chosen.
  bool alternate = false;
  // Shown on the overlay when set.
  std::optional<std::string> warning;
  // The warm cache no longer describes what the engine opened.
  bool invalidateCache = false;
  // What the session records from, as far as the app knows.
  std::optional<Text> activeLocalMicId;
  std::optional<Text> activeLocalMicLabel;
  std::optional<Text> activeEngineDeviceId;
};

// The two names denote one physical microphone: equal endpoints, equal
// normalised names, or handheld dictation microphones of one family.
bool sameMicrophone(TextView expectedEndpoint, TextView openedEndpoint, TextView expectedLabel, TextView openedName);

OpenedMicrophoneVerdict checkOpenedMicrophone(const std::optional<SelectedMicrophonePreference>& resolved,
                                              bool phoneAudio, const std::optional<EngineMicDevice>& opened,
                                              TextView fallbackReason, const TaggedLogger& log);

}  // namespace app

#pragma once
// Microphone device changes: what a change means for the session (switch
// the engine's microphone in place while dictating, prewarm it while idle,
// or nothing), and the in-place switch itself. Overlapping changes carry a
// sequence number; an action that a newer one overtook sends nothing more
// to the engine and changes nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/dictation/engine_device_matcher.h"
#include "app/dictation/mic_preference_cache.h"
#include "app/dictation/microphone_services.h"
#include "app/dictation/session_event_handlers.h"
#include "app/store/db/app_logger.h"
#include "app/store/enums/session_enums.h"

namespace app {

struct AudioDeviceChangeEvent {
  std::vector<LocalInputDevice> devices;
  std::optional<LocalInputDevice> selected;
  AudioDeviceChangeOrigin origin = AudioDeviceChangeOrigin::none;
  std::int64_t sequence = 0;
};

struct DeviceChangeMicAction {
  DeviceChangeMicActionKind kind = DeviceChangeMicActionKind::ignore;
  std::optional<LocalInputDevice> target;
  std::string reason;
  std::vector<LocalInputDevice> devices;
};

// The engine selection of `matched` for `target`, which must open exactly.
CorvaneClient::DeviceChoice exactDeviceChoice(const EngineAudioDevice& matched, const LocalInputDevice& target);
// The saved form of a confirmed selection: the local device and what the
// engine opened for it.
SelectedMicrophonePreference confirmedPreference(const LocalInputDevice& target, const EngineMicDevice& active);

// `devices`, or the local listing when it is empty (a failed listing logs
// `failureLine` followed by its message); the target alone when both are
// empty.
QCoro::Task<std::vector<LocalInputDevice>> devicesOrListing(AudioSettings& settings, const TaggedLogger& log,
                                                            std::string failureLine, LocalInputDevice target,
                                                            std::vector<LocalInputDevice> devices);

DeviceChangeMicAction planDeviceChange(const std::optional<Text>& activeLocalMicId,
                                       const AudioDeviceChangeEvent& event, bool sessionActive);

struct MidSessionMicSwitchDeps {
  AudioSettings& settings;
  EngineMicrophoneLink& engine;
  MicPreferenceCache& cache;
  SessionOverlay& overlay;
  // What the session records from; the switch updates it.
  std::function<SessionEventHandlers::ActiveMicrophone()> activeMicrophone;
  std::function<void(SessionEventHandlers::ActiveMicrophone)> setActiveMicrophone;
  // The current action's sequence number.
  std::function<std::int64_t()> currentSequence;
  std::function<std::int64_t()> deviceGeneration;
  // Saves the confirmed choice; not awaited.
  std::function<void(SelectedMicrophonePreference)> persistMicPreference;
  TaggedLogger log;
  std::function<void(std::string_view)> debug;
};

class MidSessionMicSwitch {
 public:
  explicit MidSessionMicSwitch(MidSessionMicSwitchDeps deps) : deps_(std::move(deps)) {}

  QCoro::Task<> switchMicrophoneMidSession(LocalInputDevice target, std::int64_t sequence,
                                           std::vector<LocalInputDevice> devices, std::string reason);

 private:
  // False, with the stale line, once a newer action took over.
  bool stillCurrent(std::int64_t sequence, const LocalInputDevice& target) const;

  MidSessionMicSwitchDeps deps_;
  EngineDeviceMatcher matcher_;
};

}  // namespace app

#pragma once
// Resolves the saved microphone choice to one engine device and selects it
// in the engine before a session: a fast selection by the engine identity
// remembered from the last success, else a full match over the engine's
// device list; when the saved device is unplugged, a fallback device for
// this session only. A successful resolution is saved again (while the
// saved choice is still the one it started from) and kept in the warm
// cache.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/dictation/engine_device_matcher.h"
#include "app/dictation/mic_preference_cache.h"
#include "app/dictation/microphone_services.h"
#include "app/store/db/app_logger.h"

namespace app {

struct MicrophoneResolverDeps {
  AudioSettings& settings;
  RecentlyAddedDevices& monitor;
  EngineMicrophoneLink& engine;
  MicPreferenceCache& cache;
  std::function<std::int64_t()> deviceGeneration;
  TaggedLogger log;
  std::function<void(std::string_view)> debug;
};

// The first recently plugged device, else the first that is not a built-in
// array, else the first; none for an empty list.
std::optional<LocalInputDevice> selectRecentlyPluggedMic(const std::vector<LocalInputDevice>& devices,
                                                         const std::vector<Text>& recentlyAdded,
                                                         const TaggedLogger& log);

class MicrophoneResolver {
 public:
  explicit MicrophoneResolver(MicrophoneResolverDeps deps) : deps_(std::move(deps)) {}

  QCoro::Task<MicResolution> resolveSelectedMicrophone();
  // Resolves once when the engine link comes up; failures are only logged.
  QCoro::Task<> prewarmBootMicrophone();
  // Saving never fails the caller: a failure is logged.
  QCoro::Task<> persistMicPreference(SelectedMicrophonePreference preference);
  void cacheMicPreference(const SelectedMicrophonePreference& preference);

 private:
  QCoro::Task<bool> savedChoiceUnchanged(const SelectedMicrophonePreference& loaded);

  MicrophoneResolverDeps deps_;
  EngineDeviceMatcher matcher_;
};

}  // namespace app

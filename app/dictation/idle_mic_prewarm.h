#pragma once
// A microphone change while no dictation runs selects the new device in the
// engine ahead of the next press (sync, list, match, select), so that the
// press starts on it at once. Only the newest change acts: an older one
// sends nothing more once a newer one began, and its result is dropped.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/dictation/engine_device_matcher.h"
#include "app/dictation/mic_preference_cache.h"
#include "app/dictation/microphone_services.h"
#include "app/store/db/app_logger.h"
#include "app/store/enums/session_enums.h"

namespace app {

struct IdleMicPrewarmResult {
  IdleMicPrewarmStatus status = IdleMicPrewarmStatus::skippedNotConnected;
  std::string message;
  std::optional<EngineSelectedDevice> selected;
};

struct IdleMicPrewarmDeps {
  AudioSettings& settings;
  EngineMicrophoneLink& engine;
  MicPreferenceCache& cache;
  std::function<std::int64_t()> currentSequence;
  std::function<std::int64_t()> deviceGeneration;
  TaggedLogger log;
  std::function<void(std::string_view)> debug;
};

class IdleMicPrewarm {
 public:
  explicit IdleMicPrewarm(IdleMicPrewarmDeps deps) : deps_(std::move(deps)) {}

  // The engine steps; none when a newer change took over before one of
  // them was sent.
  QCoro::Task<std::optional<IdleMicPrewarmResult>> prewarm(LocalInputDevice target,
                                                            std::vector<LocalInputDevice> devices,
                                                            std::string reason, std::int64_t sequence);
  // The whole action, with its log lines and the warm cache.
  QCoro::Task<> prewarmIdleMicrophone(LocalInputDevice target, std::int64_t sequence,
                                      std::vector<LocalInputDevice> devices, std::string reason);

 private:
  bool current(std::int64_t sequence) const { return deps_.currentSequence() == sequence; }

  IdleMicPrewarmDeps deps_;
  EngineDeviceMatcher matcher_;
};

}  // namespace app

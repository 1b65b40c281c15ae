#pragma once
// The warm-cache front of the microphone resolution that a session start
// runs: a saved choice the cache still holds for the connected engine is
// used as it is and nothing is sent to the engine; otherwise a stale entry
// is dropped and the full resolution runs.
#include <cstdint>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/dictation/mic_preference_cache.h"
#include "app/dictation/microphone_services.h"
#include "app/store/db/app_logger.h"
#include "app/store/records/microphone_records.h"

namespace app {

struct EngineMicPreselectDeps {
  MicPreferenceCache& cache;
  std::function<QCoro::Task<MicResolution>()> loadPreference;
  std::function<QCoro::Task<MicResolution>()> resolveSelectedMicrophone;
  std::function<bool()> engineConnected;
  std::function<std::int64_t()> deviceGeneration;
  TaggedLogger log;
};

class EngineMicPreselect {
 public:
  explicit EngineMicPreselect(EngineMicPreselectDeps deps) : deps_(std::move(deps)) {}
  // The preference loader's failure is passed on unchanged.
  QCoro::Task<MicResolution> run();

 private:
  EngineMicPreselectDeps deps_;
};

}  // namespace app

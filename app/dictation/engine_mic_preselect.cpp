#include "app/dictation/engine_mic_preselect.h"

#include <string>

namespace app {

QCoro::Task<MicResolution> EngineMicPreselect::run() {
  const MicResolution loaded = co_await deps_.loadPreference();
  if (!loaded.ok()) co_return loaded;
  if (const auto& saved = loaded.value();
      saved && deps_.cache.isHit(*saved, deps_.deviceGeneration(), deps_.engineConnected())) {
    deps_.log.info("Skipping mic pre-select — warm cache hit (local=\"" + toUtf8((*saved)->localLabel.value_or(Text())) +
                   "\", engineRef=\"" + toUtf8(engineRefText(*saved)) + "\", endpoint=\"" +
                   toUtf8((*saved)->engineWindowsEndpointId.value_or(Text())) + "\")");
    co_return loaded;
  }
  if (deps_.cache.entry()) {
    deps_.log.info("Warm mic cache stale vs saved preference — re-selecting engine mic");
    deps_.cache.invalidate();
  }
  co_return co_await deps_.resolveSelectedMicrophone();
}

}  // namespace app

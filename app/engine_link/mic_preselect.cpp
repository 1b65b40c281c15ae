#include "app/engine_link/mic_preselect.h"

#include <string_view>

#include "app/store/records/text.h"

namespace app {

namespace {

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

std::string textOf(const std::optional<Text>& text) { return text ? toUtf8(*text) : std::string(); }

std::string engineRefOf(const SelectedMicrophonePreference& p) {
  return p->engineMicRef ? toUtf8((*p->engineMicRef)->value) : std::string();
}

std::string localIdOf(const SelectedMicrophonePreference& p) { return toUtf8(p->localEndpointId->value); }

bool isWarmHit(const MicPreselectRequest& request, const SelectedMicrophonePreference& preference) {
  const std::optional<SelectedMicrophonePreference>& entry = request.cache.entry();
  return request.engineConnected() && entry && request.cache.generation() == request.deviceGeneration() &&
         !trimmed(localIdOf(preference)).empty() && hasEngineSelection(preference) &&
         localIdOf(preference) == localIdOf(*entry) && engineRefOf(preference) == engineRefOf(*entry) &&
         textOf(preference->engineWindowsEndpointId) == textOf((*entry)->engineWindowsEndpointId);
}

}  // namespace

bool hasEngineSelection(const SelectedMicrophonePreference& preference) {
  return !engineRefOf(preference).empty() || !trimmed(textOf(preference->engineWindowsEndpointId)).empty();
}

void MicPreferenceCache::store(const SelectedMicrophonePreference& preference, int generation) {
  if (trimmed(localIdOf(preference)).empty() || !hasEngineSelection(preference)) return;
  if (engineRefOf(preference).empty() && textOf(preference->engineWindowsEndpointId).empty()) return;
  entry_ = preference;
  generation_ = generation;
}

void MicPreferenceCache::invalidate() {
  entry_.reset();
  generation_ = 0;
}

QCoro::Task<MicResolution> MicPreselectRequest::run() {
  auto loading = loadPreference();
  MicResolution loaded = co_await loading;
  if (!loaded.ok()) co_return loaded;
  const std::optional<SelectedMicrophonePreference>& preference = loaded.value();
  if (preference && isWarmHit(*this, *preference)) {
    logInfo("Skipping mic pre-select \u2014 warm cache hit (local=\"" + textOf((*preference)->localLabel) +
            "\", engineRef=\"" + engineRefOf(*preference) + "\", endpoint=\"" +
            textOf((*preference)->engineWindowsEndpointId) + "\")");
    co_return loaded;
  }
  if (cache.entry()) {
    logInfo("Warm mic cache stale vs saved preference \u2014 re-selecting engine mic");
    cache.invalidate();
  }
  auto resolving = resolve();
  co_return co_await resolving;
}

}  // namespace app

/*
 * Holds a single entry, the last choice selected in the engine, and decides whether a saved choice
 * still matches it. store() admits only choices with a local id and an engine selection, and
 * isHit() asks the same of the saved choice before it compares. The free functions give other
 * microphone code the same reading of the engine fields.
 */
#include "app/dictation/mic_preference_cache.h"

#include "base/unicode.h"

namespace app {
namespace {

TextView trim(TextView text) { return base::unicode::strip(text); }

Text engineEndpoint(const SelectedMicrophonePreference& preference) {
  return preference->engineWindowsEndpointId.value_or(Text());
}

}  // namespace

bool hasEngineSelection(const SelectedMicrophonePreference& preference) {
  return !engineRefText(preference).empty() || !trim(engineEndpoint(preference)).empty();
}

// With an engine id of two spaces and a local id of " mic1 " the result is "mic1".
Text preferredEndpointId(TextView engineEndpointId, TextView localId) {
  const TextView engine = trim(engineEndpointId);
  return Text(engine.empty() ? trim(localId) : engine);
}

Text engineRefText(const SelectedMicrophonePreference& preference) {
  return preference->engineMicRef ? (*preference->engineMicRef)->value : Text();
}

// The empty engine fields make hasEngineSelection() false, which sends the resolver past its fast
// selection to a full match.
SelectedMicrophonePreference preferenceFromLocalDevice(const LocalInputDevice& device) {
  return SelectedMicrophonePreference({.localEndpointId = LocalMicEndpointId({.value = device->id}),
                                       .localLabel = device->label,
                                       .engineMicRef = std::nullopt,
                                       .engineDeviceName = Text(),
                                       .engineWindowsEndpointId = Text(),
                                       .engineHostApi = Text()});
}

bool MicPreferenceCache::store(const SelectedMicrophonePreference& preference, std::int64_t generation) {
  if (trim(preference->localEndpointId->value).empty() || !hasEngineSelection(preference)) return false;
  entry_ = Entry{preference, generation};
  return true;
}

bool MicPreferenceCache::isHit(const SelectedMicrophonePreference& saved, std::int64_t generation,
                               bool engineConnected) const {
  // A different generation misses even when all ids agree, so a selection made under an earlier
  // one is not relied on.
  if (!engineConnected || !entry_ || entry_->generation != generation) return false;
  if (trim(saved->localEndpointId->value).empty() || !hasEngineSelection(saved)) return false;
  const SelectedMicrophonePreference& cached = entry_->preference;
  // Ids are compared exactly, without trimming. Label, device name and host API are left out, so a
  // renamed microphone still hits.
  return saved->localEndpointId->value == cached->localEndpointId->value &&
         engineRefText(saved) == engineRefText(cached) && engineEndpoint(saved) == engineEndpoint(cached);
}

}  // namespace app

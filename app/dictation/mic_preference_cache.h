#pragma once
// The warm microphone cache: the last saved choice that was resolved and
// selected in the engine, and the engine generation it was selected under.
// A new press whose saved choice still equals it, with the same engine
// still connected, skips the resolution.
#include <cstdint>
#include <optional>

#include "app/store/records/microphone_records.h"
#include "app/store/records/text.h"

namespace app {

// The choice names an engine device: a stored engine reference or an
// engine endpoint id.
bool hasEngineSelection(const SelectedMicrophonePreference& preference);
// The engine endpoint when it is set, else the local id (both trimmed).
Text preferredEndpointId(TextView engineEndpointId, TextView localId);
// The choice's engine reference, empty when it has none.
Text engineRefText(const SelectedMicrophonePreference& preference);
// A choice of a local device alone: no engine reference, empty engine texts.
SelectedMicrophonePreference preferenceFromLocalDevice(const LocalInputDevice& device);

class MicPreferenceCache {
 public:
  struct Entry {
    SelectedMicrophonePreference preference;
    std::int64_t generation = 0;
  };

  // Keeps `preference` under `generation` when it is a resolved choice (a
  // local id and an engine selection);
  // otherwise leaves the cache as it is and returns false.
  bool store(const SelectedMicrophonePreference& preference, std::int64_t generation);
  // The saved choice may skip its resolution: the engine is connected, the
  // entry is of this generation and names the same local microphone, engine
  // reference and engine endpoint.
  bool isHit(const SelectedMicrophonePreference& saved, std::int64_t generation, bool engineConnected) const;
  void invalidate() { entry_.reset(); }
  const std::optional<Entry>& entry() const { return entry_; }

 private:
  std::optional<Entry> entry_;
};

}  // namespace app

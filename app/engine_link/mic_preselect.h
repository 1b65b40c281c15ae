#pragma once
// The microphone pre-selection's warm-cache front, run by a session start:
// the saved choice, when it matches the last successful resolution of this
// engine link (same generation, link connected), is used as it is and
// nothing is sent to the engine; otherwise a stale entry is dropped and the
// full resolution runs.
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/records/microphone_records.h"

namespace app {

// A preference names an engine device: its engine reference, or its
// trimmed engine endpoint id, is not empty.
bool hasEngineSelection(const SelectedMicrophonePreference& preference);

// The last successful resolution and the device generation it belongs to
// (one per app).
class MicPreferenceCache {
 public:
  // Kept only for a preference with a local device and an engine device.
  void store(const SelectedMicrophonePreference& preference, int generation);
  void invalidate();
  const std::optional<SelectedMicrophonePreference>& entry() const { return entry_; }
  int generation() const { return generation_; }

 private:
  std::optional<SelectedMicrophonePreference> entry_;
  int generation_ = 0;
};

using MicResolution = Outcome<std::optional<SelectedMicrophonePreference>>;

struct MicPreselectRequest {
  MicPreferenceCache& cache;
  // The saved choice (none when there is none).
  std::function<QCoro::Task<MicResolution>()> loadPreference;
  // The full resolution against the engine's devices.
  std::function<QCoro::Task<MicResolution>()> resolve;
  // The link's state is connected.
  std::function<bool()> engineConnected;
  std::function<int()> deviceGeneration;
  std::function<void(const std::string&)> logInfo;

  // The loader's failure is passed on unchanged. The request lives until
  // its run has ended.
  QCoro::Task<MicResolution> run();
};

}  // namespace app

#pragma once
// The overlay's processing label after a session's recording display: the
// recording display stays up at least 800 ms from when it began, so that a
// short press does not flash, and a newer processing request in the
// meantime wins (the older one then shows nothing).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/engine_link/engine_clock.h"

namespace app {

struct ProcessingLabelDeps {
  EngineClock& clock;
  std::function<bool()> overlayShown;
  std::function<void(bool)> setRecording;
  std::function<void(const std::string& state)> setFlowState;
  std::function<Outcome<Unit>(bool processing, const std::string& label)> setProcessing;
};

class ProcessingAfterRecording {
 public:
  static constexpr std::chrono::milliseconds kRecordingShownAtLeast{800};

  explicit ProcessingAfterRecording(ProcessingLabelDeps deps) : deps_(std::move(deps)) {}

  // The overlay began showing the recording state.
  void noteRecordingShown() { recordingSince_ = deps_.clock.monotonicNow(); }
  void forgetRecordingShown() { recordingSince_.reset(); }
  // Any other processing request of the overlay supersedes a waiting label.
  void supersede() { ++token_; }

  QCoro::Task<Outcome<Unit>> show(std::string label);

 private:
  std::chrono::milliseconds remaining() const;
  QCoro::Task<Outcome<Unit>> showAfterWait(std::string label, std::int64_t token);

  ProcessingLabelDeps deps_;
  std::int64_t token_ = 0;
  std::optional<std::chrono::steady_clock::time_point> recordingSince_;
};

}  // namespace app

/*
 * Holds the processing label back until the recording display has had its 800 ms: show() draws a
 * new token, and the waiting coroutine gives up once a later show() or supersede() has moved it
 * on.
 */
#include "app/dictation/processing_after_recording.h"

namespace app {
namespace {

QCoro::Task<Outcome<Unit>> shownNothing() { co_return Unit{}; }

}  // namespace

std::chrono::milliseconds ProcessingAfterRecording::remaining() const {
  if (!recordingSince_) return std::chrono::milliseconds(0);
  const auto shown =
      std::chrono::duration_cast<std::chrono::milliseconds>(deps_.clock.monotonicNow() - *recordingSince_);
  return kRecordingShownAtLeast - shown;
}

QCoro::Task<Outcome<Unit>> ProcessingAfterRecording::show(std::string label) {
  if (!deps_.overlayShown()) return shownNothing();
  const std::int64_t token = ++token_;
  deps_.setRecording(false);
  return showAfterWait(std::move(label), token);
}

QCoro::Task<Outcome<Unit>> ProcessingAfterRecording::showAfterWait(std::string label, std::int64_t token) {
  // Recording noted 300 ms ago gives a first sleep of 500 ms; the rest is measured again because
  // noteRecordingShown() may have run meanwhile.
  for (std::chrono::milliseconds left = remaining(); left > std::chrono::milliseconds(0); left = remaining()) {
    co_await sleepFor(deps_.clock, left);
    if (token_ != token) co_return Unit{};
  }
  if (token_ != token) co_return Unit{};
  deps_.setFlowState("processing");
  co_return deps_.setProcessing(true, label);
}

}  // namespace app

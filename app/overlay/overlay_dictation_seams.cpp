/*
 * Carries the overlay calls of the dictation, the session's end and the scratchpad over to the
 * overlay controller, its engine or the signed-out notice. The dictation calls defined here start
 * a task and return at once, dropping its outcome; the flow state alone is set directly. The
 * session and scratchpad calls are tasks, so their caller can wait for the controller. On the way
 * empty strings become absent values and the pad's text becomes UTF-8.
 */
#include "app/overlay/overlay_dictation_seams.h"

#include "app/store/enums/enum_table.h"

namespace app {

using namespace std::chrono_literals;

void OverlayDictationSeam::setWarningMessage(const std::optional<std::string>& message) {
  tasks_.spawn([this, message]() -> QCoro::Task<> {
    [[maybe_unused]] const Outcome<Unit> done = co_await ctrl_.setWarningMessage(message);
  });
}

void OverlayDictationSeam::setProcessing(bool processing, const std::string& label) {
  std::optional<std::string> shown;
  // An empty label goes on as no label, so the controller never gets an empty one to show.
  if (!label.empty()) shown = label;
  tasks_.spawn([this, processing, shown]() -> QCoro::Task<> {
    [[maybe_unused]] const Outcome<Unit> done = co_await ctrl_.setProcessing(processing, shown);
  });
}

void OverlayDictationSeam::setError(const std::string& message) {
  std::optional<std::string> shown;
  if (!message.empty()) shown = message;
  tasks_.spawn([this, shown]() -> QCoro::Task<> {
    [[maybe_unused]] const Outcome<Unit> done = co_await ctrl_.setError(shown);
  });
}

void OverlayDictationSeam::showRefusal(const std::string& message) {
  tasks_.spawn([this, message]() -> QCoro::Task<> {
    [[maybe_unused]] const Outcome<Unit> done = co_await ctrl_.showRefusal(message);
  });
}

void OverlayDictationSeam::hideNow() {
  tasks_.spawn([this]() -> QCoro::Task<> { [[maybe_unused]] const Outcome<Unit> done = co_await ctrl_.hideOverlay(0ms); });
}

void OverlayDictationSeam::flashSignedOutNotice() {
  tasks_.spawn([this] { return notice_.show(); });
}

void OverlayDictationSeam::setFlowState(const std::string& state, const std::string& label) {
  OverlayFlowOptions options;
  if (!label.empty()) options.headerLabel = label;
  // A name that matches no flow state falls back to inactive instead of failing.
  ctrl_.setFlowState(memberByName<FlowOverlayState>(state).value_or(FlowOverlayState::inactive), std::move(options));
}

void OverlayDictationSeam::ensureEngineInitialized() {
  // The task captures the engine itself and uses nothing of this seam while it waits.
  DesktopOverlayEngine* engine = &ctrl_.overlayEngine();
  tasks_.spawn([engine]() -> QCoro::Task<> {
    try {
      co_await engine->ensureInitialized();
    } catch (...) {
      // The pre-start logs its own failure; the next show tries again.
    }
  });
}

QCoro::Task<> OverlaySessionEdgesSeam::hideOverlay(std::chrono::milliseconds delay) {
  [[maybe_unused]] const Outcome<Unit> done = co_await ctrl_.hideOverlay(delay);
}

QCoro::Task<Outcome<Unit>> OverlayScratchpadSeam::updateTranscript(PadTranscript transcript) {
  // Only the text is converted; the offsets below stay as they are because they count code points,
  // not bytes. A selection at 1 in "éa" lies after the "é", though that letter takes two bytes in
  // UTF-8.
  OverlayTranscript sent = OverlayTranscript::of(toUtf8(transcript.text));
  sent.selectionStart = transcript.selectionStart;
  sent.selectionEnd = transcript.selectionEnd;
  sent.bufferRevision = transcript.revision;
  for (const PadFormatRun& run : transcript.runs) {
    sent.formatRuns.push_back(OverlayFormatRun{.start = run.start, .end = run.end, .style = run.style});
  }
  return ctrl_.updateTranscript(std::move(sent));
}

QCoro::Task<Outcome<Unit>> OverlayScratchpadSeam::setWarningMessage(std::string message,
                                                                    bool plainTextTransferAvailable) {
  // An empty message clears the warning.
  std::optional<std::string> shown;
  if (!message.empty()) shown = std::move(message);
  return ctrl_.setWarningMessage(std::move(shown), plainTextTransferAvailable);
}

}  // namespace app

#pragma once
// What the scratchpad controller stands on that the pad's own features
// keep: the pad's text buffer, the overlay calls that show the pad, and
// the pad's other operations (opening over an EHR field, transfers, macro
// tracking, the settings it reads). Each has a null form
// here, which the program uses until the feature is there; tests script
// them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/dictation/commit_path_seams.h"
#include "app/dictation/session_end_seams.h"
#include "app/store/enums/scratchpad_enums.h"
#include "app/store/records/text.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

// A run of one style code over [start, end) of the pad text.
struct PadFormatRun {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int32_t style = 0;
  bool operator==(const PadFormatRun&) const = default;
};

// What the overlay shows of the pad.
struct PadTranscript {
  Text text;
  std::int64_t selectionStart = 0;
  std::int64_t selectionEnd = 0;
  std::int64_t revision = 0;
  std::vector<PadFormatRun> runs;
};

// The pad's text as the dictation target datasource holds it.
class PadBuffer {
 public:
  virtual ~PadBuffer() = default;
  virtual Text text() const = 0;
  virtual std::int64_t selectionStart() const = 0;
  virtual std::int64_t selectionEnd() const = 0;
  virtual std::int64_t revision() const = 0;
  // Empties the text; a reset of the pad.
  virtual void clear() = 0;
  // Replaces the whole text (an EHR field's copied in), caret at its end;
  // a reset of the pad, not an edit of the user's.
  virtual void loadText(const Text& text) = 0;
  virtual void select(std::int64_t start, std::int64_t end) = 0;
  // Collapses the selection at `offset`, clamped to the text; true.
  virtual bool setCaret(std::int64_t offset) = 0;
  // Replaces the selection, clamped to the text, with `text`.
  virtual bool replaceSelectedText(const Text& text) = 0;
  // An edit typed in the overlay on the pad text of `baseRevision`.
  virtual void applyPadEdit(const Text& text, std::int64_t selectionStart, std::int64_t selectionEnd,
                            std::optional<std::int64_t> baseRevision, std::optional<Text> baseText) = 0;
  // Each change of the text or the selection.
  virtual uiruntime::ListenerId listenChanged(std::function<void()> listener) = 0;
  virtual void stopListeningChanged(uiruntime::ListenerId id) = 0;
};

// The overlay calls of the pad. Recording is shown only while the overlay
// is; the tasks fail with the overlay's own failure.
class ScratchpadOverlay {
 public:
  virtual ~ScratchpadOverlay() = default;
  virtual void setRecording(bool recording) = 0;
  virtual QCoro::Task<Outcome<Unit>> setProcessing(bool processing) = 0;
  virtual QCoro::Task<Outcome<Unit>> updateTranscript(PadTranscript transcript) = 0;
  // An empty message clears the warning; with `plainTextTransferAvailable`
  // the warning offers a transfer without formatting.
  virtual QCoro::Task<Outcome<Unit>> setWarningMessage(std::string message, bool plainTextTransferAvailable) = 0;
  // The transfer's progress display.
  virtual QCoro::Task<Outcome<Unit>> setTransferring(bool active) = 0;
  // The pad gives the keyboard back to the window behind the overlay.
  virtual QCoro::Task<Outcome<Unit>> releaseKeyboardFocus() = 0;
  // After the overlay's usual hide delay.
  virtual QCoro::Task<Outcome<Unit>> hideOverlay() = 0;
  // The tip that tells a new user what the pad is for; nothing while the
  // overlay is hidden.
  virtual QCoro::Task<Outcome<Unit>> showOnboardingTip() = 0;
};

class ScratchpadPad {
 public:
  virtual ~ScratchpadPad() = default;
  // The user's setting: the pad opens over the focused EHR field when a
  // session starts.
  virtual bool ehrScratchpadSetting() const = 0;
  // The derived EHR scratchpad mode.
  virtual bool ehrScratchpadMode() const = 0;
  // The chart demo's preference and its enabling condition.
  virtual bool chartDemoOn() const = 0;
  // The pad-target switch: dictation goes into the pad.
  virtual bool padTargetOn() const = 0;
  virtual void setPadTarget(bool on) = 0;

  // Opens the pad over the focused EHR field and copies its text in; with
  // `force` the setting is not checked; nothing once `generation` is no
  // longer current.
  virtual QCoro::Task<> openOverEhrField(std::int64_t generation, bool force) = 0;
  virtual QCoro::Task<> openWithCapturedDareduziv() = 0;
  // Transfers an open pad, else releases the overlay's keyboard focus;
  // true when a chart jump may go on.
  virtual QCoro::Task<bool> yieldForChartNavigation() = 0;
  // What a transfer reset also ends outside the controller (the overlay's
  // transfer state, the rich-transfer carry-over).
  virtual void resetTransferState() = 0;
  virtual void abandonMacroTracking(const std::string& reason) = 0;
  // The tracked macro's placeholder that overlaps the pad's non-empty
  // selection; none without one.
  virtual std::optional<std::int64_t> placeholderAtPadSelection() const = 0;
  // Re-bases the tracked macro at `caret` + `shift` in the destination;
  // false when it could not.
  virtual QCoro::Task<bool> retainTransferredMacro(std::int64_t caret, std::int64_t shift,
                                                   std::int64_t placeholder) = 0;
  // The focused field's text copied in again with the slow timing and
  // checked against `expected` (its template members set when its rich
  // text is read); none when no copy arrived.
  virtual QCoro::Task<std::optional<Text>> copyFocusedFieldText(Text expected) = 0;
  // The formatted write of `text` into the template field, inside the
  // native guard the controller holds; stale once `generation` is no
  // longer the current transfer. None: the controller's own session
  // writes it.
  virtual QCoro::Task<std::optional<RichTransferOutcome>> runRichTransferSession(Text text,
                                                                                 std::int64_t generation) = 0;
  // The overlay's flow state for the pad (header "Scratchpad", with the
  // EHR flag and the two notice flags).
  virtual void setOverlayFlowState(const std::string& state) = 0;
};

class NullScratchpadOverlay final : public ScratchpadOverlay {
 public:
  void setRecording(bool) override {}
  QCoro::Task<Outcome<Unit>> setProcessing(bool) override { return doneOutcome(); }
  QCoro::Task<Outcome<Unit>> updateTranscript(PadTranscript) override { return doneOutcome(); }
  QCoro::Task<Outcome<Unit>> setWarningMessage(std::string, bool) override { return doneOutcome(); }
  QCoro::Task<Outcome<Unit>> setTransferring(bool) override { return doneOutcome(); }
  QCoro::Task<Outcome<Unit>> releaseKeyboardFocus() override { return doneOutcome(); }
  QCoro::Task<Outcome<Unit>> hideOverlay() override { return doneOutcome(); }
  QCoro::Task<Outcome<Unit>> showOnboardingTip() override { return doneOutcome(); }
};

}  // namespace app

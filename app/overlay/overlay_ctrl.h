#pragma once
// The controller through which the app drives the overlay: it keeps
// whether the overlay counts as visible, gates most pushes on it (a gated
// push while hidden succeeds and sends nothing) and counts the display's
// generations, so that a deferred processing display or a delayed hide
// that a later show or hide overtook does nothing. Its operations are
// tasks yielding a failure with a message or an empty success; failures
// are logged as warnings (tag "OverlayCtrl").
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/core/time/detached_tasks.h"
#include "app/engine_link/one_shot.h"
#include "app/hotkeys/orchestrator_seams.h"
#include "app/overlay/overlay_ctrl_state.h"
#include "app/overlay/overlay_engine.h"
#include "app/shell/focus/focus_handlers.h"
#include "app/shell/home/dareduziv_state.h"
#include "app/store/db/app_logger.h"
#include "app/store/enums/overlay_enums.h"

namespace app {

struct OverlayFormatRun {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t style = 0;
};

struct OverlayTranscript {
  static OverlayTranscript of(std::string text) {
    OverlayTranscript transcript;
    transcript.text = std::move(text);
    return transcript;
  }
  std::string text;
  std::optional<std::int64_t> selectionStart;
  std::optional<std::int64_t> selectionEnd;
  std::optional<std::int64_t> bufferRevision;
  std::vector<OverlayFormatRun> formatRuns;
};

struct OverlayFlowOptions {
  std::optional<std::string> headerLabel;
  std::optional<bool> ehrScratchpad;
  std::optional<bool> noFieldNoticeSeen;
  std::optional<bool> resizeHintSeen;
  // The pad was opened over a selected field.
  std::optional<bool> openedOverField;
};

struct OverlayCtrlDeps {
  DesktopOverlayEngine& engine;
  Scheduler& scheduler;
  std::function<std::chrono::milliseconds()> now;
  // The main window, as the window-management plug-in answers.
  std::function<bool()> mainWindowMinimized;
  std::function<bool()> mainWindowFocused;
  // The dictation's current state, for the display after a minimise.
  std::function<std::optional<DareduzivState>()> dictationState = [] { return std::optional<DareduzivState>(); };
  AppLogger& logger;
};

class DesktopOverlayCtrl final : public OverlayCtrl, public OverlayControl {
 public:
  static constexpr std::chrono::milliseconds kDefaultHideDelay{260};
  static constexpr std::chrono::milliseconds kTranscriptReadable{800};
  static constexpr std::chrono::milliseconds kSignedOutFlash{1500};
  inline static constexpr std::string_view kSignedOutMessage = "Please log in again.";
  inline static constexpr std::string_view kScratchpadTip =
      "Use Transfer text to paste this into a field, or copy it from here.";

  explicit DesktopOverlayCtrl(OverlayCtrlDeps deps);

  OverlayCtrlState& state() { return state_; }
  DesktopOverlayEngine& overlayEngine() { return deps_.engine; }
  // Where the display after a minimise reads the dictation from; empty:
  // no dictation.
  void setDictationState(std::function<std::optional<DareduzivState>()> source) {
    deps_.dictationState = source ? std::move(source) : [] { return std::optional<DareduzivState>(); };
  }

  QCoro::Task<bool> showOverlay(bool keepTranscript = false);
  QCoro::Task<Outcome<Unit>> hideOverlay(std::chrono::milliseconds delay = kDefaultHideDelay);
  QCoro::Task<Outcome<Unit>> forceHide();
  QCoro::Task<> resetDisplay();
  // Leaves the pad's view, as the pad's close does.
  QCoro::Task<> closePadView();
  QCoro::Task<Outcome<Unit>> updateTranscript(OverlayTranscript transcript);
  void setFlowState(FlowOverlayState state, OverlayFlowOptions options = {});
  // The flow state last sent to the overlay (inactive before any).
  FlowOverlayState flowState() const { return flowState_; }
  QCoro::Task<Outcome<Unit>> setProcessing(bool processing, std::optional<std::string> label = std::nullopt);
  void updateAmplitude(double amplitude);
  QCoro::Task<Outcome<Unit>> setWarningMessage(std::optional<std::string> message,
                                               bool plainTextTransferAvailable = false);
  QCoro::Task<Outcome<Unit>> setError(std::optional<std::string> message);
  // The error also while the overlay is hidden: it is shown first (as a
  // listening session's is, its display reset).
  QCoro::Task<Outcome<Unit>> showRefusal(std::string message);
  QCoro::Task<Outcome<Unit>> setScratchpadTip();
  QCoro::Task<Outcome<Unit>> setScratchpadTransferring(bool active);
  QCoro::Task<Outcome<Unit>> releaseKeyboardFocus();
  QCoro::Task<Outcome<Unit>> showProcessingAfterTranscript(std::string label);
  QCoro::Task<Outcome<Unit>> showOnMinimizeTask();
  QCoro::Task<Outcome<Unit>> hideOnRestoreTask();
  // Calls made while one runs join it.
  QCoro::Task<Outcome<Unit>> flashSignedOutNotice();
  // The signed-in account changed: nothing of the last one stays on the
  // overlay, shown or hidden (a hidden window's tree is still read on the
  // accessibility bus): its transcript and pad, warning, error, learn
  // notice and rate nudge go, whatever the overlay's visibility. Started,
  // not awaited.
  void clearForAccountChange();

  // The hotkey orchestrator's face.
  bool visible() const override { return state_.visible(); }
  void setRecording(bool recording) override;
  void updateTranscript(const std::string& text, bool isFinal) override;
  uiruntime::ListenerId setActionHandlers(OverlayActionHandlers handlers) override;
  void clearActionHandlers(uiruntime::ListenerId id) override;

  // The main window's minimise handler's face, started and not awaited.
  void showOnMinimize() override;
  void hideOnRestore() override;

 private:
  Outcome<Unit> fail(std::string_view prefix, const std::exception_ptr& error);
  QCoro::Task<> sendTranscript(OverlayTranscript transcript, bool isFinal);
  void sendFlowState(FlowOverlayState state, const OverlayFlowOptions& options);
  QCoro::Task<Outcome<Unit>> runSignedOutFlash();

  OverlayCtrlDeps deps_;
  TaggedLogger log_;
  OverlayCtrlState state_;
  DetachedTasks tasks_;
  std::int64_t generation_ = 0;
  FlowOverlayState flowState_ = FlowOverlayState::inactive;
  std::optional<std::chrono::milliseconds> lastTranscriptAt_;
  std::optional<OneShot<Outcome<Unit>>> pendingSignedOutFlash_;
  uiruntime::ListenerId handlersId_ = 0;
};

}  // namespace app

#pragma once
// The overlay controller as the dictation controller and its session's end
// drive it. The plain calls are started and not awaited; their failures
// are the controller's to log.
#include "app/dictation/dictation_seams.h"
#include "app/dictation/session_end_seams.h"
#include "app/overlay/overlay_ctrl.h"
#include "app/overlay/signed_out_notice.h"
#include "app/scratchpad/scratchpad_seams.h"

namespace app {

class OverlayDictationSeam final : public DictationOverlay {
 public:
  // `notice`: the signed-out notice a refused start shows.
  OverlayDictationSeam(DesktopOverlayCtrl& ctrl, SignedOutNotice& notice) : ctrl_(ctrl), notice_(notice) {}

  bool isShown() const override { return ctrl_.visible(); }
  void updateAmplitude(double level) override { ctrl_.updateAmplitude(level); }
  void setWarningMessage(const std::optional<std::string>& message) override;
  void setRecording(bool recording) override { ctrl_.setRecording(recording); }
  void setProcessing(bool processing, const std::string& label) override;
  void updateTranscript(const std::string& text) override { ctrl_.updateTranscript(text, true); }
  QCoro::Task<bool> showOverlay(bool keepTranscript) override { return ctrl_.showOverlay(keepTranscript); }
  void setError(const std::string& message) override;
  void showRefusal(const std::string& message) override;
  // A hide without its delay.
  void hideNow() override;
  void flashSignedOutNotice() override;
  void setFlowState(const std::string& state, const std::string& label) override;
  void ensureEngineInitialized() override;

 private:
  DesktopOverlayCtrl& ctrl_;
  SignedOutNotice& notice_;
  DetachedTasks tasks_;
};

class OverlaySessionEdgesSeam final : public OverlaySessionEdges {
 public:
  explicit OverlaySessionEdgesSeam(DesktopOverlayCtrl& ctrl) : ctrl_(ctrl) {}
  QCoro::Task<> hideOverlay(std::chrono::milliseconds delay) override;
  QCoro::Task<Outcome<Unit>> showProcessingAfterRecording(std::string label) override {
    return ctrl_.showProcessingAfterTranscript(std::move(label));
  }

 private:
  DesktopOverlayCtrl& ctrl_;
};

// The overlay calls of the scratchpad: its text goes with its selection,
// revision and style runs (code points, as the pad buffer counts).
class OverlayScratchpadSeam final : public ScratchpadOverlay {
 public:
  explicit OverlayScratchpadSeam(DesktopOverlayCtrl& ctrl) : ctrl_(ctrl) {}
  void setRecording(bool recording) override { ctrl_.setRecording(recording); }
  QCoro::Task<Outcome<Unit>> setProcessing(bool processing) override { return ctrl_.setProcessing(processing); }
  QCoro::Task<Outcome<Unit>> updateTranscript(PadTranscript transcript) override;
  QCoro::Task<Outcome<Unit>> setWarningMessage(std::string message, bool plainTextTransferAvailable) override;
  QCoro::Task<Outcome<Unit>> setTransferring(bool active) override { return ctrl_.setScratchpadTransferring(active); }
  QCoro::Task<Outcome<Unit>> releaseKeyboardFocus() override { return ctrl_.releaseKeyboardFocus(); }
  QCoro::Task<Outcome<Unit>> hideOverlay() override { return ctrl_.hideOverlay(); }
  QCoro::Task<Outcome<Unit>> showOnboardingTip() override { return ctrl_.setScratchpadTip(); }

 private:
  DesktopOverlayCtrl& ctrl_;
};

}  // namespace app

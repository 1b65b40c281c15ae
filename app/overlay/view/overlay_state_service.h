#pragma once
// The overlay engine's state: what the pill and the pad show, changed by
// the desktop program's relayed calls (OverlayControlHandler) and read by
// the screens. Every operation notifies the listeners only when it changed
// a field, unless it says otherwise. Its requests to the desktop program
// (on "com.lumora/overlay_actions") each send one call and end with the
// failure line of that request when the call fails; a request's local
// change is made before its call goes out, and undone where its failure
// says so.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/core/time/detached_tasks.h"
#include "app/core/time/restartable_timer.h"
#include "app/core/time/scheduler.h"
#include "app/overlay/view/overlay_message_line.h"
#include "app/overlay/view/pill_models.h"
#include "app/store/enums/overlay_enums.h"
#include "app/store/records/overlay_records.h"
#include "app/targets/bridge_call.h"
#include "uiruntime/channel/channel_value.h"

namespace app {

enum class OverlayRecordingDisplay { sliver, recording };

inline constexpr std::string_view kScratchpadHeader = "Scratchpad";
inline constexpr std::string_view kNoFieldNoticeKey = "ovelin_dareduziv_scratchpad_no_field_notice_v1";
inline constexpr std::string_view kResizeHintKey = "ovelin_dareduziv_scratchpad_resize_hint_v2";

class OverlayStateService {
 public:
  OverlayStateService(Scheduler& scheduler, std::function<std::chrono::milliseconds()> now);
  OverlayStateService(const OverlayStateService&) = delete;
  OverlayStateService& operator=(const OverlayStateService&) = delete;

  void listen(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
  // Wakes the listeners whether or not anything changed.
  void notify();

  void showRecording();
  void showSliver();
  void setProcessing(bool processing);
  void setProcessingLabel(std::optional<std::string> label);
  void setTransferring(bool transferring);
  void showError(const std::optional<std::string>& message);
  void showWarning(const std::optional<std::string>& message, bool plainTextTransferAvailable);
  void setScratchpadTip(const std::optional<std::string>& message);
  void setOutage(std::optional<OverlayOutageNotice> notice);
  // Kept only when it moves by more than 0.01.
  void setAmplitude(double amplitude);
  void applyTranscriptUpdate(const uiruntime::ChannelValue& arguments);
  void applyFlowState(const uiruntime::ChannelValue& arguments);
  // A non-empty message shows for `durationMs`; an empty one clears.
  void showLearnNotice(const std::optional<std::string>& message, std::int64_t durationMs);
  // The pointer over the notice holds its countdown; leaving resumes it.
  void pauseLearnNotice();
  void resumeLearnNotice();
  // A new session's nudge (none ends it), and the main side's phase of it.
  void setRateNudge(std::optional<std::string> sessionId);
  void setRateNudgePhase(RateNudgePhase phase, const std::optional<std::string>& sessionId);
  void publishKeyboardFocusLost();
  void publishClickedOutside();
  void listenKeyboardFocusLost(std::function<void()> listener) { focusLost_.push_back(std::move(listener)); }
  void listenClickedOutside(std::function<void()> listener) { clickedOutside_.push_back(std::move(listener)); }
  void setDefaultWidth(double width);
  void setAppearance(ScratchpadAppearance appearance);
  void setOnFastPillReturn(std::function<void()> hook) { fastPillReturn_ = std::move(hook); }

  // Where the requests go; without it every request fails.
  void setActions(ChannelInvoke actions) { actions_ = std::move(actions); }
  // A failure escaping one of the sends not awaited.
  void setFailureHook(DetachedTasks::FailureHook hook) { tasks_.setFailureHook(std::move(hook)); }
  QCoro::Task<Outcome<Unit>> requestStart();
  QCoro::Task<Outcome<Unit>> requestStop();
  QCoro::Task<Outcome<Unit>> requestOutageStatusPage();
  QCoro::Task<Outcome<Unit>> requestStartDrag(OverlayView view);
  // The fraction as an alpha; the alpha last sent with success is not sent
  // again.
  QCoro::Task<Outcome<Unit>> requestOpacity(double fraction);
  // Stored and sent when any of the four numbers differs; the insets'
  // listeners (the placement coordinator) hear of it first.
  void setContentInsets(const OverlayContentInsets& insets);
  // The boxes the pill view draws in, sent when they differ from the last
  // ones: the host shapes the window to them.
  void setDrawnShape(std::vector<DrawnBox> boxes);
  // The notice goes at once and comes back for 8000 ms when the call fails.
  QCoro::Task<Outcome<Unit>> requestUndoLearn();
  // "positive" or "negative": opens the form, closed again on a failure.
  QCoro::Task<Outcome<Unit>> requestRate(std::string sentiment);
  QCoro::Task<Outcome<Unit>> requestDismissNudge(bool optOut);
  // The submit fails when the call does, or when no phase came in 15 s.
  QCoro::Task<Outcome<Unit>> requestSubmitFeedback(std::vector<std::string> categories, bool punctuation,
                                                   std::string comment);
  QCoro::Task<Outcome<Unit>> requestCloseFeedback();
  // The system keyboard for the pad editor, and back to the target window.
  QCoro::Task<Outcome<Unit>> requestKeyboardFocus();
  QCoro::Task<Outcome<Unit>> releaseKeyboardFocus();
  // The same for the rating form's comment field.
  QCoro::Task<Outcome<Unit>> requestFeedbackKeyboard();
  QCoro::Task<Outcome<Unit>> releaseFeedbackKeyboard();
  // The pad editor's text as the user left it (code points), with the
  // revision and text it was typed on.
  struct PadEdit {
    std::u32string text;
    std::int64_t selectionStart = 0;
    std::int64_t selectionEnd = 0;
    std::optional<std::int64_t> baseRevision;
    std::optional<std::u32string> baseText;
  };
  QCoro::Task<Outcome<Unit>> requestPadEdit(PadEdit edit);
  // The panel's buttons. Sizes in logical pixels, sent times `dpr`.
  static constexpr double kPadMinWidth = 520;
  static constexpr double kPadMinHeight = 384;
  QCoro::Task<Outcome<Unit>> requestPadTransfer();
  QCoro::Task<Outcome<Unit>> requestPadDelete();
  QCoro::Task<Outcome<Unit>> requestPadClose();
  QCoro::Task<Outcome<Unit>> requestOverlaySize(double width, double height, double dpr);
  QCoro::Task<Outcome<Unit>> requestStartResize(int edges, double dpr);
  // The anchor and appearance picker's choices; the appearance applies
  // here before it is sent.
  QCoro::Task<Outcome<Unit>> requestOverlayAnchor(OverlayAnchor anchor);
  QCoro::Task<Outcome<Unit>> requestPopupOpen(bool open);
  QCoro::Task<Outcome<Unit>> requestAppearance(ScratchpadAppearance appearance);
  // A pad notice shown: seen from now on, and the main side remembers it.
  QCoro::Task<Outcome<Unit>> requestTipSeen(std::string key);
  const OverlayContentInsets& contentInsets() const { return insets_; }
  void listenInsets(std::function<void()> listener) { insetListeners_.push_back(std::move(listener)); }

  OverlayView view() const {
    return headerLabel_ == kScratchpadHeader ? OverlayView::scratchpad : OverlayView::pill;
  }
  OverlayRecordingDisplay recordingDisplay() const { return display_; }
  bool processing() const { return processing_; }
  const std::optional<std::string>& processingLabel() const { return processingLabel_; }
  bool transferring() const { return transferring_; }
  const std::optional<std::string>& error() const { return error_.visible(); }
  const std::optional<std::string>& warning() const { return warning_.visible(); }
  bool plainTextTransferOffered() const { return plainTextOffer_; }
  const std::optional<std::string>& scratchpadTip() const { return tip_; }
  const std::optional<OverlayOutageNotice>& outage() const { return outage_; }
  double amplitude() const { return amplitude_; }
  // Code points, as the module's text counts.
  const std::u32string& transcript() const { return transcript_; }
  const std::vector<std::pair<std::int64_t, std::int64_t>>& macroRanges() const { return macroRanges_; }
  std::optional<std::pair<std::int64_t, std::int64_t>> selection() const { return selection_; }
  std::optional<std::int64_t> bufferRevision() const { return revision_; }
  const std::optional<std::vector<std::int64_t>>& styledText() const { return styles_; }
  FlowOverlayState flowState() const { return flow_; }
  const std::optional<std::string>& headerLabel() const { return headerLabel_; }
  bool ehrScratchpad() const { return ehrScratchpad_; }
  // The pad was opened over a selected field (the spoken "open scratchpad"
  // over a text field): the notice that no field was selected is not for
  // this opening.
  bool padOpenedOverField() const { return openedOverField_; }
  const std::set<std::string, std::less<>>& seenNotices() const { return seen_; }
  bool padFlowActive() const { return padFlowActive_; }
  FlowOverlayState padFlowState() const { return padFlowState_; }
  const std::u32string& padFlowText() const { return padFlowText_; }
  const std::string& padFlowHeader() const { return padFlowHeader_; }
  std::optional<double> defaultWidth() const { return defaultWidth_; }
  ScratchpadAppearance appearance() const { return appearance_; }
  const std::optional<std::string>& learnNotice() const { return learnMessage_; }
  std::int64_t learnDurationMs() const { return learnDuration_; }
  std::int64_t learnRemainingMs() const { return learnRemaining_; }
  // When the running countdown started; none without a notice.
  std::optional<std::chrono::milliseconds> learnShownAt() const { return learnShownAt_; }
  bool learnPaused() const { return learnPaused_; }
  std::chrono::milliseconds now() const { return now_(); }
  Scheduler& scheduler() const { return scheduler_; }
  const std::optional<std::string>& nudgeSession() const { return nudgeSession_; }
  const std::optional<std::string>& formSentiment() const { return formSentiment_; }
  bool nudgeAnswered() const { return nudgeAnswered_; }
  bool formOpen() const { return formOpen_; }
  bool submitting() const { return submitting_; }
  bool submitFailed() const { return submitFailed_; }

 private:
  void changed();
  void setHeaderLabel(std::optional<std::string> label);
  void clearPadFlow();
  void clearTranscript();
  void clearLearnNotice();
  void clearForm();
  void failSubmit();
  // Sent without waiting; its failure is ignored.
  void sendAndForget(std::string method);
  QCoro::Task<Outcome<Unit>> send(std::string method, uiruntime::ChannelValue arguments, std::string failurePrefix);

  std::vector<std::function<void()>> listeners_;
  std::function<void()> fastPillReturn_;
  OverlayRecordingDisplay display_ = OverlayRecordingDisplay::sliver;
  bool processing_ = false;
  std::optional<std::string> processingLabel_;
  bool transferring_ = false;
  OverlayMessageLine error_;
  OverlayMessageLine warning_;
  bool plainTextOffer_ = false;
  std::optional<std::string> tip_;
  std::optional<OverlayOutageNotice> outage_;
  double amplitude_ = 0.0;
  std::u32string transcript_;
  std::vector<std::pair<std::int64_t, std::int64_t>> macroRanges_;
  std::optional<std::pair<std::int64_t, std::int64_t>> selection_;
  std::optional<std::int64_t> revision_;
  std::optional<std::vector<std::int64_t>> styles_;
  FlowOverlayState flow_ = FlowOverlayState::inactive;
  std::optional<std::string> headerLabel_;
  bool ehrScratchpad_ = false;
  bool openedOverField_ = false;
  std::set<std::string, std::less<>> seen_;
  bool padFlowActive_ = false;
  FlowOverlayState padFlowState_ = FlowOverlayState::inactive;
  std::u32string padFlowText_;
  std::string padFlowHeader_ = "Flow";
  std::optional<double> defaultWidth_;
  ScratchpadAppearance appearance_ = ScratchpadAppearance::solid;
  Scheduler& scheduler_;
  std::function<std::chrono::milliseconds()> now_;
  std::optional<std::string> learnMessage_;
  std::optional<std::chrono::milliseconds> learnShownAt_;
  std::int64_t learnDuration_ = 0;
  std::int64_t learnRemaining_ = 0;
  bool learnPaused_ = false;
  RestartableTimer learnTimer_;
  std::optional<std::string> nudgeSession_;
  std::optional<std::string> formSentiment_;
  bool nudgeAnswered_ = false;
  bool formOpen_ = false;
  bool submitting_ = false;
  bool submitFailed_ = false;
  RestartableTimer submitTimer_;
  std::vector<std::function<void()>> focusLost_;
  std::vector<std::function<void()>> clickedOutside_;
  ChannelInvoke actions_;
  OpacitySync opacity_;
  OverlayContentInsets insets_;
  std::optional<std::vector<DrawnBox>> shape_;
  std::vector<std::function<void()>> insetListeners_;
  // Holds the insets' sends; ends with the service.
  DetachedTasks tasks_;
};

}  // namespace app

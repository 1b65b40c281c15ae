#pragma once
// The scratchpad controller's part at the dictation session's edges: it
// publishes the one ScratchpadState, holds the pad for Flow and contextual
// edit, suspends and resumes pushing the pad to the overlay, ends the pad's
// capture at a stop and discards it at a cancel, coalesces the requests to
// open the pad over an EHR field, re-shows the pad once a session's
// overlay is gone, and runs the demo chart's note commands. The pad's own
// capture (arming, standing down, focus watching) is here too; its other
// work (opening, transfers) is ScratchpadPad's.
//
// Everything runs on the UI thread; tasks that outlive a wait check the
// alive flag before they touch the controller again.
#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/time/detached_tasks.h"
#include "app/dictation/engine_clock_scheduler.h"
#include "app/dictation/commit_path_seams.h"
#include "app/dictation/text_field_seams.h"
#include "app/engine_link/one_shot.h"
#include "app/scratchpad/chart_commands.h"
#include "app/scratchpad/richtext/scratchpad_rich_text.h"
#include "app/scratchpad/scratchpad_native_bridge.h"
#include "app/scratchpad/scratchpad_seams.h"
#include "app/store/db/app_logger.h"
#include "app/store/records/focused_text_records.h"
#include "app/store/records/scratchpad_records.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class DareduzivWorkQueue;
class FocusWatcher;
class RichTransferSession;
struct RichTransferOps;

// What the opening over an EHR field learnt and the transfer reads; a
// transfer reset returns every member to its default.
struct ScratchpadImportState {
  bool openedOverEhrField = false;
  // The pad text was copied in from the focused field.
  bool padImportedFromField = false;
  bool importedFieldEmpty = false;
  // Lower-cased.
  std::optional<std::string> importedAppExe;
  std::optional<Text> importedFieldKey;
  // Line endings normalised.
  std::optional<Text> importedText;
  // The imported text while the field's rich text has not been read.
  std::optional<Text> importedTextAwaitingFormatting;
  // The template's plain text and the rich text read from the field.
  std::optional<Text> templateText;
  std::optional<std::string> templateRtf;
  bool templateUnparseable = false;
  // The desktop program could remember the editor at import.
  bool formattedTransferSupported = true;
  // Destination tracking begun at import: for an identified field, or for
  // a remote-session window with no field identified.
  bool fieldDestinationTracking = false;
  bool remoteDestinationTracking = false;
};

// What the transfer acts through besides the pad and the field's keys.
// Each default is the program without that part: no desktop program, no
// focus read, an empty clipboard that takes nothing, no edits, no queue.
struct ScratchpadTransferDeps {
  std::function<ScratchpadNativeBridge*()> bridge = [] { return nullptr; };
  std::function<QCoro::Task<std::optional<FocusedSelectionInfo>>()> readFocusedSelection = {};
  // The toolkit clipboard's plain text (none when empty) and its
  // replacement, each inside the clipboard retry; they may throw.
  std::function<QCoro::Task<std::optional<Text>>()> readClipboard = {};
  std::function<QCoro::Task<>(Text)> writeClipboard = {};
  // An edit runs or waits in the edit coordinator.
  std::function<bool()> editsRunning = [] { return false; };
  std::function<DareduzivWorkQueue*()> workQueue = [] { return nullptr; };
};

// What the pad's capture reads besides the pad: the settings, the focus
// watcher, the dictation work queue and the in-app text target. Each
// default is the program without that part: no setting on, no watching.
struct ScratchpadCaptureDeps {
  // The pad takes every dictation.
  std::function<bool()> everyDareduziv = [] { return false; };
  // The preference "scratchpad_enabled".
  std::function<bool()> padEnabled = [] { return false; };
  // The shared watcher; none: the focus is not watched.
  std::function<FocusWatcher*()> focusWatcher = [] { return nullptr; };
  // A job that carries dictation is pending in the dictation work queue.
  std::function<bool()> dictationJobPending = [] { return false; };
  // A field of the program's own takes dictation.
  std::function<bool()> inAppTargetActive = [] { return false; };
  std::chrono::milliseconds focusWatchTimeout{std::chrono::minutes(5)};
};

struct ScratchpadControllerDeps {
  ScratchpadPad& pad;
  PadBuffer& buffer;
  ScratchpadOverlay& overlay;
  std::shared_ptr<TextAutomationSeam> automation;
  EngineClock& clock;
  DetachedTasks& detached;
  AppLogger& logger;
  ScratchpadCaptureDeps capture = {};
  ScratchpadTransferDeps transfer = {};
};

// The runs of equal non-zero style codes, in order.
std::vector<PadFormatRun> padFormatRuns(const std::vector<std::int32_t>& styles);

class ScratchpadController {
 public:
  static constexpr std::chrono::milliseconds kOverlayUpdateLimit{5000};
  // Between the pad's re-sends to an overlay that may still be re-created.
  static constexpr std::array<std::chrono::milliseconds, 3> kResendDelays{
      std::chrono::milliseconds(0), std::chrono::milliseconds(100), std::chrono::milliseconds(250)};
  static constexpr int kAssessmentAndPlanTabs = 24;

  // The transfer's waits.
  static constexpr std::chrono::milliseconds kSettleLimit{900};
  static constexpr std::chrono::milliseconds kSettleStep{80};
  static constexpr std::chrono::milliseconds kSettleQuiet{250};
  static constexpr std::chrono::milliseconds kEditorSettle{180};
  static constexpr std::chrono::milliseconds kPasteSettle{60};
  static constexpr std::chrono::milliseconds kRemoteConfirmDelay{400};
  static constexpr std::chrono::milliseconds kRemoteConfirmLimit{1200};
  static constexpr std::chrono::milliseconds kRemoteOccupiedDelay{180};
  static constexpr std::chrono::milliseconds kRemoteOccupiedLimit{800};

  explicit ScratchpadController(ScratchpadControllerDeps deps);
  ~ScratchpadController();
  ScratchpadController(const ScratchpadController&) = delete;
  ScratchpadController& operator=(const ScratchpadController&) = delete;

  const ScratchpadState& state() const { return state_; }
  // False once the controller is gone: what waits on it checks this first.
  std::shared_ptr<const bool> aliveFlag() const { return alive_; }
  // Publishes a new state with the change applied.
  void updateState(const std::function<void(ScratchpadStateFields&)>& change);
  uiruntime::ListenerId listen(std::function<void(const ScratchpadState&)> onChange);
  void stopListening(uiruntime::ListenerId id) { listeners_.remove(id); }
  bool isOpenOrFlushing() const;

  bool held() const { return held_; }
  bool padPushesSuspended() const { return pushesSuspended_; }
  void setRichText(std::optional<ScratchpadRichText> record) { richText_ = std::move(record); }
  const std::optional<ScratchpadRichText>& richText() const { return richText_; }
  std::optional<std::chrono::steady_clock::time_point> lastDictationAt() const { return lastDictationAt_; }

  // Flow, a contextual edit or the assistant owns the overlay: the pad is
  // held and not pushed.
  void holdForFlow();
  void onSessionStopped();
  void endSessionCapture();
  void discardOnCancel();
  void pushPadText();
  // Requests of one generation share one open; a request made while an
  // older generation's open runs waits for it, then asks again if its
  // generation is still current. Flag A goes to the open, flag B is only
  // accumulated for the run.
  QCoro::Task<> requestOpenOverEhrField(bool flagA = false, bool flagB = false);
  QCoro::Task<> reshowPadAfterSession();
  QCoro::Task<> resendPadToOverlay();
  QCoro::Task<> openOverEhrFieldForStart();
  // False when the demo is off, the pad keeps the keyboard or a key press
  // failed (reported on the overlay).
  QCoro::Task<bool> runChartCommand(ChartCommand command);
  // The demo's section hotkeys: 13 Tab presses (Shift+Tab backward) in
  // one native call on the dictation target's own automation, Ctrl+End
  // when that batch fails. False when the demo is off, the pad keeps the
  // keyboard or the last press failed (reported on the overlay); never
  // fails.
  static constexpr int kSectionJumpPresses = 13;
  QCoro::Task<bool> jumpCernerSection(bool backward = false);
  // A spoken section jump: inside the pad while it is open or flushing
  // (navigateToSection), else the chart's section (jumpCernerSection).
  QCoro::Task<> navigateChartSection(std::string text, bool forwards);
  // Puts the pad's caret at the end of the heading line the phrase names;
  // false, logged and shown, when the copied note has no such section.
  bool navigateToSection(TextView phrase);
  // After a commit typed into the pad.
  void afterPadCommit();
  bool padHoldsText() const;
  // When the pad's text ends with `ending`, selects that ending and
  // replaces it with `replacement`; false, the pad untouched, otherwise.
  bool replacePadEnding(const Text& ending, const Text& replacement);
  // An edit typed in the overlay's pad, while the pad is open or flushing
  // (else ignored); a shown error goes once the user types.
  void applyPadEdit(const Text& text, std::int64_t selectionStart, std::int64_t selectionEnd,
                    std::optional<std::int64_t> baseRevision = std::nullopt,
                    std::optional<Text> baseText = std::nullopt);
  // Takes the pad off the overlay: its flow inactive, its text and warning
  // cleared and, unless dictation still captures, the overlay hidden.
  void dismissPadSurface();
  // Runs an overlay task within 5 s, not awaited; logs when it does not
  // complete.
  void runOverlayUpdate(std::function<QCoro::Task<Outcome<Unit>>()> task, std::string label);

  // The pad's capture (scratchpad_capture.cpp). A session begins capture
  // with its two bypass flags (a contextual edit, a Flow handoff): the pad
  // is enabled unless either is set, and the focus is watched while it is
  // enabled or open. A target lost while capturing (no field, or another
  // field than the anchor) arms the pad, which then collects dictation
  // quietly; a target regained before anything was dictated stands the pad
  // down.
  void beginCapture(bool bypass, bool handoff);
  void armForQuietCapture();
  // Kept armed while a field import runs or waits.
  void standDownIfArmed();
  void watchFocus(bool initialValue);
  bool classifyFocus(const std::optional<FocusedSelectionInfo>& element);
  // Not while a dictation job is pending, nor outside capture with the pad
  // closed.
  bool mayEvaluateFocus() const;
  QCoro::Task<> onDareduzivTargetChanged(bool regained);
  // The open pad's focus watching ends after the time-out; a new arming
  // restarts the full period.
  void armFocusWatchTimeout();
  void stopFocusWatch();
  // The open pad's time-out alone; the watcher goes on.
  void cancelFocusWatchTimeout() { focusWatchTimer_.cancel(); }
  bool focusWatchTimeoutPending() const { return focusWatchTimer_.pending(); }
  // Held by a commit around the open it asked for: while any hold is out
  // an armed pad is not stood down. A hold taken before a transfer reset
  // is no longer current and releases nothing (the reset drops them all).
  ScratchpadCommitRoutes::Hold takeOpenHold();
  int holdCount() const { return holdCount_; }
  // Spoken "open scratchpad": the pad opens over the focused field without
  // the setting's check, unless Flow or a contextual edit owns the overlay
  // or a field of the program's own takes the dictation.
  QCoro::Task<> openByVoice();
  // Closes the pad and discards its text: back to idle, its tracked macro
  // abandoned, the transfer state reset, dictation routed past the pad and
  // the pad taken off the overlay. From the pad only while it is open or
  // flushing and no transfer runs.
  void closePad(const std::string& reason);
  void closeFromPad();
  // The signed-in account changed: the pad is emptied and closed whatever
  // its phase, a transfer under way made stale and an open on its way
  // dropped, so that nothing of it reaches the next account's fields.
  void closeForAccountChange();
  // Empties the open pad and forgets where its text came from; the pad
  // stays open. Not while a transfer runs.
  void clearPad();
  // A spoken pad command: acted on only while the pad is open or
  // flushing; a spoken Transfer runs inside its commit's job.
  QCoro::Task<> handleSpokenCommand(ScratchpadCommand command);
  // Ends EHR-field mode, forgets the import and makes every running
  // transfer stale.
  void resetTransferState();
  // Drops the template and the formatted-transfer state; a user's
  // clipboard still waiting for a paste's read-back is written back first.
  void clearRichTextState();
  ScratchpadImportState& importState() { return import_; }

  // The Transfer (scratchpad_transfer.cpp): moves the pad's text into the
  // destination field, inserted at the caret, replacing the field the pad
  // was copied from, or written back into its template; the pad keeps its
  // text on every refusal and failure and is emptied only on success, of
  // what it held when the paste began.
  QCoro::Task<> transfer(bool withoutFormatting = false, bool waitForDareduziv = true);
  // The overlay's and the test route's Transfer, as a job of the dictation
  // work queue so that no commit is typed while it runs; a spoken Transfer
  // already runs inside its commit's job and calls transfer itself.
  QCoro::Task<> transferAsQueuedJob(bool withoutFormatting, bool waitForDareduziv);
  void requestTransferFromOverlay(bool withoutFormatting);
  bool transferInProgress() const { return transferInProgress_; }
  // The checks the transfer asks; none throws.
  QCoro::Task<bool> isNonEditableTargetFocused();
  QCoro::Task<ScratchpadDestination> resolveTransferDestination();
  QCoro::Task<bool> isRemoteFieldOccupied();
  QCoro::Task<bool> confirmRemoteFieldTookPaste();
  QCoro::Task<bool> probeRemoteField(std::function<bool()> live, std::chrono::milliseconds limit);
  // The probe after `delay`, so the remote session's field has settled.
  QCoro::Task<bool> probeRemoteFieldAfter(std::chrono::milliseconds delay, std::chrono::milliseconds limit);
  QCoro::Task<bool> isSameSourceField();
  QCoro::Task<bool> needsLeadingSpace();
  QCoro::Task<std::optional<std::int64_t>> readDestinationCaret();
  QCoro::Task<> waitForDareduzivToSettle();
  // Runs an overlay task within 5 s and waits for it; failures are logged.
  QCoro::Task<> awaitOverlayUpdate(std::function<QCoro::Task<Outcome<Unit>>()> task, std::string label);
  // The paste helpers, through the focused field's keys. With a delivery
  // hook set the text goes to the hook instead (with whether it replaces
  // the field's text), and only its success counts as pasted.
  QCoro::Task<bool> pastePlainText(Text text, bool replacing = false);
  using TransferDelivery = std::function<QCoro::Task<Outcome<Unit>>(Text text, bool replacing)>;
  void setTransferDelivery(TransferDelivery delivery) { transferDelivery_ = std::move(delivery); }
  QCoro::Task<bool> selectWholeDestination();
  QCoro::Task<bool> deleteDestinationSelection();
  QCoro::Task<RichTransferOutcome> runFormattedTransfer(Text text, bool alreadyBegun);
  // What the formatted transfers after an import learnt; none until the
  // first and after clearRichTextState.
  const RichTransferSession* richTransferSession() const { return richSession_.get(); }
  bool richTransferInterrupted() const { return richTransferInterrupted_; }
  bool isCurrentTransfer(std::int64_t generation) const { return generation == transferGeneration_; }
  std::int64_t transferGeneration() const { return transferGeneration_; }
  bool ehrFieldMode() const { return ehrFieldMode_; }
  void setEhrFieldMode(bool on) { ehrFieldMode_ = on; }
  bool bypassed() const { return bypass_; }
  bool importRunningOrPending() const { return running_.has_value(); }

  // The open running now and the flags its requests asked for.
  struct OpenRun {
    std::int64_t generation = 0;
    bool flagA = false;
    bool flagB = false;
  };
  std::optional<OpenRun> runningOpen() const;

 private:
  // Empty unless a provider takes the transfers' text itself.
  TransferDelivery transferDelivery_;
  struct RunningOpen {
    OpenRun run;
    // Set with what the open threw (null when it did not).
    OneShot<std::exception_ptr> done;
  };
  QCoro::Task<> runOpen(std::int64_t generation, bool flagA, OneShot<std::exception_ptr> done);
  // The pad buffer changed: while the pad is open or flushing, its text
  // goes to the overlay once this turn of the event loop is over.
  void padTextChanged();
  // Logs `logPrefix` and the failure's message, shows `warning` on the
  // overlay under `label`; false.
  bool reportChartNavigationFailure(const std::string& message, std::string_view logPrefix = "Cerner demo chart navigation failed: ",
                                    std::string warning = "Could not move in the chart",
                                    std::string label = "Cerner chart navigation failed");
  void publishFlags(bool enabled, bool capturing);
  // A lost target's reaction: the conditions under which it may arm the
  // pad, and the arming once the focus settled.
  // The transfer's run between its progress display's on and off; `begun`
  // is set while the native guard is on.
  QCoro::Task<> runTransfer(bool& begun, bool withoutFormatting, bool waitForDareduziv);
  QCoro::Task<> finishTransfer(bool begun);
  // Not coroutines: their tasks are named by the caller before the wait.
  QCoro::Task<> showTransferProgress(bool active);
  QCoro::Task<> releasePadKeyboard();
  QCoro::Task<> endNativeTransfer();
  QCoro::Task<bool> nativeCall(std::string_view method);
  QCoro::Task<std::optional<std::string>> foregroundAppExe();
  QCoro::Task<std::optional<FocusedSelectionInfo>> focusedSelection();
  // `lastError` set, the warning shown; the pad keeps its text and phase.
  void refuseTransfer(const std::string& message, std::string label, bool plainTextTransferAvailable = false);
  // Back to open with the error shown, dictation into the pad again.
  void keepTransferInPad(const std::string& message, std::string label);
  QCoro::Task<> completeTransfer(Text text, Text padText, std::optional<std::int64_t> placeholder,
                                 std::optional<std::int64_t> caret);
  void showTransferWarning(const std::string& message, std::string label, bool plainTextTransferAvailable);
  // The formatted write's session, built at the first formatted transfer
  // after an import; its operations stop once `generation` is stale.
  QCoro::Task<> ensureRichTransferSession(std::int64_t generation);
  RichTransferOps richTransferOps(std::int64_t generation, bool sequenced);

  ScratchpadControllerDeps deps_;
  EngineClockScheduler scheduler_;
  TaggedLogger log_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  ScratchpadState state_;
  uiruntime::Listeners<ScratchpadState> listeners_;
  bool held_ = false;
  bool pushesSuspended_ = false;
  std::optional<ScratchpadRichText> richText_;
  std::optional<std::chrono::steady_clock::time_point> lastDictationAt_;
  std::optional<RunningOpen> running_;
  TimerHandle focusWatchTimer_;
  FocusWatcher* watcher_ = nullptr;
  // The pad buffer's change listener, and a push queued for this turn of
  // the event loop.
  uiruntime::ListenerId padListener_ = 0;
  bool pushScheduled_ = false;
  // The target identity of the editable field the last classification
  // found; none when it found none or the pad was open.
  bool ehrFieldMode_ = false;
  // Both set by a capture on behalf of a contextual edit or a Flow
  // handoff; the end of capture clears the first.
  bool bypass_ = false;
  bool overlayOwnedByFlowOrEdit_ = false;
  std::int64_t transferGeneration_ = 0;
  int holdCount_ = 0;
  ScratchpadImportState import_;
  bool transferInProgress_ = false;
  // Shared with a running attempt, which a reset must not pull away.
  std::shared_ptr<RichTransferSession> richSession_;
  bool richTransferInterrupted_ = false;
};

}  // namespace app

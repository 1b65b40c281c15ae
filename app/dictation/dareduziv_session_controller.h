#pragma once
// The single owner of the module's dictation session: it publishes the one
// DareduzivState, starts sessions (guards, reset, overlay, engine link,
// microphone, "session.start", activation), follows the engine link and
// the session's engine events, and pushes the dictionary and command hints
// to the engine. Stopping, cancelling and the commit path are handed to
// DictationSessionEnd.
//
// Everything runs on the UI thread. A start is one coroutine whose waits
// let other work in; its generation tells it whether it still owns the
// session when it resumes, and the alive flag whether the controller still
// exists.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/time/bounded_wait.h"
#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/dictation/commit_order.h"
#include "app/dictation/commit_path_seams.h"
#include "app/dictation/dareduziv_session_gate.h"
#include "app/dictation/dareduziv_state_core.h"
#include "app/dictation/dareduziv_work_queue.h"
#include "app/dictation/dictation_seams.h"
#include "app/dictation/engine_clock_scheduler.h"
#include "app/dictation/engine_link_watch.h"
#include "app/dictation/flow_trigger_classification.h"
#include "app/dictation/engine_mic_preselect.h"
#include "app/dictation/ending_microphone_link.h"
#include "app/dictation/ending_waits.h"
#include "app/dictation/macro_milestones.h"
#include "app/dictation/idle_mic_prewarm.h"
#include "app/dictation/mic_preference_cache.h"
#include "app/dictation/microphone_resolver.h"
#include "app/dictation/mid_session_mic_switch.h"
#include "app/dictation/session_end_seams.h"
#include "app/dictation/session_ends_under_way.h"
#include "app/dictation/session_event_handlers.h"
#include "app/dictation/session_health.h"
#include "app/dictation/session_tracker.h"
#include "app/dictation/session_tracker_end.h"
#include "app/dictation/signed_url_prefetch.h"
#include "app/dictation/start_timing.h"
#include "app/dictation/transcript_segments.h"
#include "app/injection/prefix/prefix_action_handler.h"
#include "app/engine_link/corvane_client.h"
#include "app/engine_link/engine_clock.h"
#include "app/store/records/dictionary_records.h"
#include "app/store/records/uuid_source.h"

namespace app {

struct DareduzivControllerDeps {
  CorvaneClient& client;
  EngineClock& clock;
  DetachedTasks& detached;
  UuidSource& uuids;
  AppLogger& logger;
  DictationServices services;
  AudioSettings& audioSettings;
  RecentlyAddedDevices& deviceMonitor;
  // The engine's device requests (the program's form sits over `client`).
  EngineMicrophoneLink& engineMicrophones;
  std::function<void(std::string_view)> debug = [](std::string_view) {};
  // Each latency sample of the session paths; none: kept here only.
  PerfLatencies::Forward recordLatency = {};
  // POSTs to "/v1/tarvik/generate_signed_urls" through the backend client.
  std::function<QCoro::Task<Outcome<base::Json>>(base::Json body)> postSignedUrls =
      [](base::Json) -> QCoro::Task<Outcome<base::Json>> {
    co_return Outcome<base::Json>(makeFailure<NetworkFailure>("No backend client"));
  };
  // Who is signed in, with which token (a change drops prefetched URLs).
  std::function<std::string()> uploadIdentity = [] { return std::string(); };
  std::function<bool()> uploadsEnabled = [] { return false; };
  // Restores the main window so that the user can sign in again.
  std::function<void()> restoreWindowForRelogin = [] {};
  // What the pushes send: the dictionary, its enrichments and the macro
  // trigger phrases of the active macros. The dictionary is none while it
  // is not known (loading or failed): an empty list would replace the
  // engine's dictionary with nothing.
  std::function<std::optional<std::vector<PersonalDictionaryEntry>>()> dictionaryEntries = [] {
    return std::optional<std::vector<PersonalDictionaryEntry>>(std::vector<PersonalDictionaryEntry>());
  };
  std::function<std::vector<DictionaryEnrichment>()> dictionaryEnrichments = [] {
    return std::vector<DictionaryEnrichment>();
  };
  std::function<std::vector<std::string>()> macroPhrases = [] { return std::vector<std::string>(); };
  // The device changes of the audio settings while the link is up.
  std::function<Unsubscribe(std::function<void(const AudioDeviceChangeEvent&)>)> listenDeviceChanges = {};
  // The scratchpad's changes: whether it is armed to collect quietly.
  std::function<Unsubscribe(std::function<void(bool armed)>)> listenScratchpadArmed = {};
  // The stores' changes, followed while the controller lives: the macro
  // list the hints come from, the dictionary (called once with the current
  // list when installed) and its enrichments.
  std::function<Unsubscribe(std::function<void()>)> listenMacros = {};
  std::function<Unsubscribe(std::function<void(const std::vector<PersonalDictionaryEntry>&)>)> listenDictionary = {};
  std::function<Unsubscribe(std::function<void(const std::vector<DictionaryEnrichment>&)>)> listenEnrichments = {};
  // A start asks again for a dictionary whose load failed, and is told
  // whether a list is there once that load ended (none: nothing to ask).
  std::function<void(std::function<void(bool loaded)>)> reloadDictionaryIfFailed = {};
  // What the end of a session uses (null forms until each feature is there).
  std::shared_ptr<SessionRecords> records = std::make_shared<NullSessionRecords>();
  std::shared_ptr<ScratchpadSessionEdges> scratchpadEdges = std::make_shared<NullScratchpadSessionEdges>();
  std::shared_ptr<OverlaySessionEdges> overlayEdges = std::make_shared<NullOverlaySessionEdges>();
  std::shared_ptr<SessionEditModes> editModes = std::make_shared<NullSessionEditModes>();
  // What the commit path types with and tells.
  std::shared_ptr<InjectionOrchestration> orchestrator = std::make_shared<NullInjectionOrchestration>();
  std::shared_ptr<TextAutomationSeam> textAutomation = std::make_shared<NullTextAutomationSeam>();
  // How a commit joins the text before it (`join_previous`, `delete_space`).
  std::shared_ptr<PrefixActions> prefixActions = std::make_shared<NullPrefixActions>();
  std::shared_ptr<InAppTextTarget> inAppTarget = std::make_shared<NullInAppTextTarget>();
  std::shared_ptr<CommitServices> commitServices = std::make_shared<NullCommitServices>();
  std::shared_ptr<ScratchpadCommitRoutes> scratchpadRoutes = std::make_shared<NullScratchpadCommitRoutes>();
  // The macro the placeholder service tracks in the focused field, and the
  // scratchpad's hold while Flow or a contextual edit owns the session.
  std::function<std::optional<PlaceholderSession>()> trackedMacro = [] { return std::optional<PlaceholderSession>(); };
  std::function<void()> holdScratchpadForFlow = [] {};
  // The onboarding milestones a macro dictation counts toward, and where
  // the session's diagnostics read the latest system check (in order).
  std::shared_ptr<MacroMilestones> milestones = std::make_shared<NullMacroMilestones>();
  std::vector<std::shared_ptr<SystemCheckSummarySource>> systemCheckSources = {};
};

struct StartOptions {
  std::string trigger = "icon_click";
  bool showOverlay = false;
  bool contextualEdit = false;
  bool flowMode = false;
};

class DareduzivSessionController final : public DareduzivController {
 public:
  static constexpr std::chrono::milliseconds kErrorOverlayHide{3000};
  // How long a recognition failure that ended the session shows.
  static constexpr std::chrono::milliseconds kSttFailureShown{4000};
  static constexpr std::chrono::milliseconds kPhoneStopWait{4000};
  static constexpr std::chrono::milliseconds kPhoneStopPoll{25};
  static constexpr const char* kWithoutDictionary =
      "Your personal dictionary could not be loaded, so this dictation runs without it.";

  explicit DareduzivSessionController(DareduzivControllerDeps deps);
  ~DareduzivSessionController() override;
  DareduzivSessionController(const DareduzivSessionController&) = delete;
  DareduzivSessionController& operator=(const DareduzivSessionController&) = delete;

  // What the shell sees.
  const DareduzivState& state() const override { return core_.currentState(); }
  void startDareduziv(const std::string& trigger = "icon_click", bool showOverlay = true) override;
  void stopDareduziv(const std::optional<std::string>& trigger = std::nullopt) override;
  void updateState(const std::function<DareduzivState(const DareduzivState&)>& change) override {
    core_.updateState(change);
  }
  void listen(std::function<void()> onChange) override;

  // The start as one task (its failure is also shown and recorded).
  QCoro::Task<Outcome<Unit>> start(StartOptions options);
  void failStart(const std::string& message, const std::string& trigger, StartBlock block = {});
  // A refused start's reason where the user started it: a start from the
  // main window (its button, the tour) there, through the state's error
  // (`inState`) or else a warning snackbar; any other (a hotkey, the pill,
  // a microphone's button) on the pill, which is shown for it when hidden
  // and hidden again 3 s later unless a session took it meanwhile. An error
  // set only on a hidden pill is seen by nobody: the refused press would
  // look as if it had started nothing for no reason.
  void showStartRefusal(const std::string& message, const std::string& trigger, bool inState);
  void trackStartFailure(const std::string& message, const std::string& trigger);

  // The engine's events while a session runs.
  void listenToSessionEvents();
  void cancelSessionSubscriptions(bool keepRunning = false);
  // The engine commits words as soon as its session runs, while the start
  // here may still be reading the field (slowly, on a loaded machine): the
  // commits and turn reconciles of that stretch are kept from the session's
  // start request and handled once it is active, in order, instead of
  // reaching no listener. While an ended session's listeners still take
  // that session's late events, only this session's own (by `sessionId`)
  // are kept; without an id nothing is kept then.
  void holdEarlyCommits(const std::string& sessionId);
  void releaseEarlyCommits(const Text& sessionId);
  void dropEarlyCommits();
  void onSttUpstreamConnected(bool recordTiming, const std::optional<SttUpstreamStatusEvent>& status);
  void onSttStatus(const SttUpstreamStatusEvent& event);
  void onPipelineLifecycle(const EnginePipelineLifecycleEvent& event);
  void onSttActivity(const SttActivityEvent& event);
  void onPreInjectUnavailable(const PreInjectUnavailableEvent& event);
  void onPostEditCorrections(const PostEditCorrections& pairs);
  void onPhoneMicLost();
  QCoro::Task<> stopForLostPhoneMic(DareduzivState atLoss);

  // Engine pushes and the link's set-up.
  QCoro::Task<> pushPersonalDictionary();
  QCoro::Task<> pushDictionaryEntries(std::vector<PersonalDictionaryEntry> entries,
                                      std::vector<DictionaryEnrichment> enrichments = {});
  QCoro::Task<> pushCommandHints();
  void watchDeviceChanges();
  void stopWatchingDeviceChanges();
  void onAudioDeviceChange(const AudioDeviceChangeEvent& event);
  void onDictionaryChanged(const std::vector<PersonalDictionaryEntry>& entries);
  void onEnrichmentsChanged(const std::vector<DictionaryEnrichment>& enrichments);
  void onMacrosChanged();

  // Fields the stop and cancel read and set.
  void noteStopRequested() { stopRequestedAt_ = clock().monotonicNow(); }
  void setCarriedAssistantInstruction(std::optional<std::string> text) { carriedAssistantInstruction_ = std::move(text); }
  void dispose();

  // The end of a session: stop, cancel, the engine's own ends and the
  // recording events (dareduziv_session_stop.cpp, _cancel.cpp, _ending.cpp).
  static constexpr std::chrono::milliseconds kPipelineStoppedWait{12000};
  static constexpr std::chrono::milliseconds kQueueDrainWait{1000};
  // A press while a stop still drains primes the microphone at once and
  // waits at most this long for that drain to end (the engine's last
  // commits and reconciles applied) before it takes the session over: the
  // engine keeps the primed audio for the new session meanwhile, renewed
  // well within its own 3 s, and keeps at most 4 s of it unread.
  static constexpr std::chrono::milliseconds kPressDrainWait{3000};
  static constexpr std::chrono::milliseconds kPrimeRenewal{2000};
  QCoro::Task<Outcome<Unit>> runStop(std::optional<std::string> trigger);
  QCoro::Task<Outcome<Unit>> cancelDareduziv(std::optional<std::string> trigger = std::nullopt,
                                             std::optional<std::string> reason = std::nullopt);
  bool stopDrainPending() const { return !stopDrainRecords_.empty(); }

  // The signed-in account is about to change (a sign-out, an impersonation
  // starting or ending): a running dictation ends as its stop ends it, and
  // every end still under way (a stop's drain, a finished session's
  // reports and history save) is waited for, so that what was said is
  // saved under the account that said it. Nothing to do when idle.
  QCoro::Task<> endForAccountChange(std::string trigger);
  // The account changed: whatever of a session is still there is dropped
  // at once (nothing saved, nothing more sent, no late commit typed), and
  // the ends still under way send and save nothing more.
  void dropForAccountChange();
  // The published state back to a fresh one (the engine link's state kept).
  void resetPublishedState();
  const SessionEndsUnderWay& endsUnderWay() const { return endsUnderWay_; }
  void handleAutoStop(const SessionAutoStoppedEvent& event);
  void onSttTerminalFailure(const SttUpstreamStatusEvent& event);
  void onRecordingSaved(const RecordingSavedEvent& event);
  void onRecordingUploaded(const RecordingUploadedEvent& event);
  // The first session.stats of that session (none without an id).
  SessionStatsFuture waitForSessionStats(const std::optional<std::string>& sessionId);
  // A start hands over from the stops still draining (each captures the
  // state it will save, and the last stop's drain clean-up runs: after the
  // start took its generation, so it only logs its skip) and the commit
  // path forgets the session before.
  void handOverFromDrainingStops();
  void setFlowSession(bool attached);
  void setContextualEditSession(bool on) { contextualEditSession_ = on; }
  // Forgets a "start assistant" carried to the next press.
  void clearCarriedAssistantInstruction();
  void requestFlowCancelDuringDrain() { cancelFlowRequested_ = true; }
  bool fillOwnerPending() const { return fillOwner_.has_value(); }
  // What the edit modes read and set of the Flow and contextual-edit fields.
  std::optional<PostSessionFill> fillOwnerMode() const { return fillOwner_ ? std::optional(fillOwner_->mode) : std::nullopt; }
  const std::optional<std::string>& carriedAssistantInstruction() const { return carriedAssistantInstruction_; }
  void setFlowPending(bool pending) { flowPending_ = pending; }

  // The commit path (dareduziv_session_commits.cpp, _injection.cpp,
  // _reconcile.cpp). Each wait on the field is bounded by the engine's own
  // emit watchdog: one hung native call must not hold every later commit.
  static constexpr std::chrono::milliseconds kFieldCallBound{10000};
  // Past its 1 s drain wait a stop keeps its drain for the commits still
  // queued: each waits on the field one bounded call at a time, so the
  // stop waits while the commit path moves and gives up once it has not
  // for one field-call bound and a second (a call given up at its bound
  // moves it too).
  static constexpr std::chrono::milliseconds kQueuedCommitStall{kFieldCallBound + std::chrono::milliseconds(1000)};
  void onInjectCommit(const InjectCommitEvent& event);
  // A session without the engine: the controller takes commits as in a
  // running session (status active) until a stop.
  void enterFakeSession();
  // A commit handed in by hand, taken like the engine's once the fake
  // session is entered; ends when it has been handled (a duplicate id at
  // once).
  QCoro::Task<> deliverCommit(InjectCommitEvent event);
  QCoro::Task<> handleCommit(InjectCommitEvent event);
  void onTurnReconcile(const TurnReconcileEvent& event);
  CommitRoute decideCommitRoute() const;
  bool isDuplicateCommit(const std::string& commitId);
  static std::string injectionFailureCode(const std::optional<Text>& failureReason);
  static base::Json injectAckTiming(std::optional<std::int64_t> arrivalMs, std::int64_t injectedMs,
                                    const std::optional<Map<Text, std::int64_t>>& stages);
  const TranscriptSegments& keptSegments() const { return segments_; }
  // The injected chunks joined (what the pipeline typed).
  static std::string joinedChunks(const DareduzivState& state);
  std::size_t commitsInFlight() const { return inFlightCommitIds_.size(); }

  // The voice triggers of a typed commit (dareduziv_session_triggers.cpp).
  struct FlowTriggerOutcome {
    bool fallbackStartFlow = false;
    bool flowBegan = false;
    bool commandHandled = false;
  };
  FlowTriggerOutcome handleFlowTriggers(TextView text, const InjectionResult& result, bool textFallback = true,
                                        bool flowRelevant = true);
  bool handleFlowCommandsAfterFailure(const InjectionResult& result);
  QCoro::Task<> injectAfterStartFlow(Text remainder, InjectCommitEvent event);
  QCoro::Task<bool> handleStartAssistant(bool scratchpad, InjectionResult result, Text text);
  bool activateContextualEditByVoice(Text instruction);
  void activateFlow();
  bool flowSession() const { return flowSession_; }
  bool flowPending() const { return flowPending_; }
  bool contextualEditSession() const { return contextualEditSession_; }

  DareduzivStateCore& core() { return core_; }
  DareduzivWorkQueue& queue() { return queue_; }
  SessionHealthNotifier& health() { return health_; }
  SessionTracker& tracker() { return tracker_; }
  PerfLatencies& perf() { return perf_; }
  MicPreferenceCache& micCache() { return micCache_; }
  SignedUrlPrefetch& signedUrls() { return signedUrls_; }
  DareduzivSessionGate& gate() { return gate_; }
  SessionEventHandlers& events() { return events_; }
  const std::optional<std::string>& activeStartAttemptId() const { return activeStartAttemptId_; }
  bool disposed() const { return !*alive_; }
  // The scratchpad was armed at its last change.
  bool scratchpadArmed() const { return scratchpadArmed_; }

 private:
  // What one start carries from step to step.
  struct StartContext {
    StartOptions options;
    std::int64_t generation = 0;
    bool contextualEditSession = false;
    bool isFlowSession = false;
    bool noAutoPunctuation = false;
    bool syncCaretConversationContext = false;
    SttModeChoice stt;
    std::optional<SelectedMicrophonePreference> mic;
    bool phoneAudio = false;
    SignedUploadUrls urls;
    std::string startAttemptId;
    bool stopRequestedDuringStart = false;
  };
  using Steady = std::chrono::steady_clock;

  EngineClock& clock() const { return deps_.clock; }
  DictationServices& services() { return deps_.services; }
  TaggedLogger log() const { return TaggedLogger(deps_.logger, "Dareduziv"); }
  void change(const std::function<void(DareduzivState&)>& edit);
  void sendSessionStop();
  void runOverlayTask(std::function<void()> task, const std::string& label);
  void hideOverlayLaterIfError();

  // `generation` receives the generation the start takes.
  QCoro::Task<Outcome<Unit>> runStart(StartOptions options, std::shared_ptr<std::int64_t> generation);
  std::optional<Outcome<Unit>> refuseWhileSignedOut(const std::string& trigger);
  std::optional<Outcome<Unit>> refuseByUpdatePolicy(const std::string& trigger);
  void resetForNewSession();
  // The dictionary of a load that failed is asked for again as the session
  // starts; when it still cannot be had, the user is told the session runs
  // without it.
  void askForFailedDictionary();
  QCoro::Task<> showOverlayForListeningSession(bool keepTranscript);
  QCoro::Task<Outcome<Unit>> continueStartAfterConnect(std::shared_ptr<StartContext> start);
  QCoro::Task<Outcome<Unit>> activateStartedSession(std::shared_ptr<StartContext> start,
                                                    EngineSessionStartResult result);
  void recordPipelineStarted(const EnginePipelineLifecycleEvent& event,
                             std::chrono::system_clock::time_point arrivedAt);
  void watchPhoneMicLoss();
  // The text datasource in use samples the foreground application for
  // the session's diagnostics (the tracker's session-start hook).
  void startForegroundAppSampling();
  void onEngineLinkChanged(const CorvaneState& state);
  void onLinkConnected();
  void flushHeldOverlayText();
  void followStores();

  DareduzivControllerDeps deps_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // The scheduler face of the clock, for the parts that take one.
  EngineClockScheduler scheduler_;

  DareduzivStateCore core_;
  DareduzivWorkQueue queue_;
  SessionHealthNotifier health_;
  SessionTracker tracker_;
  PerfLatencies perf_;
  MicPreferenceCache micCache_;
  // The helpers' engine requests and the controller's own waits on the
  // engine; ended first when the controller goes.
  EndingMicrophoneLink engineMicrophones_;
  EndingWaits engineWaits_;
  MicrophoneResolver resolver_;
  SignedUrlPrefetch signedUrls_;
  SessionEventHandlers events_;
  EngineLinkWatch linkWatch_;
  DareduzivSessionGate gate_;
  std::int64_t micSwitchSequence_ = 0;
  MidSessionMicSwitch midSessionSwitch_;
  IdleMicPrewarm idlePrewarm_;

  std::function<void()> shellListener_;
  uiruntime::ListenerId linkListener_{};
  std::vector<std::function<void()>> sessionSubscriptions_;
  // The events kept by holdEarlyCommits, in arrival order; `sessionId` is
  // set when only that session's are kept.
  struct EarlyEvents {
    Text sessionId;
    std::vector<std::variant<InjectCommitEvent, TurnReconcileEvent>> events;
  };
  std::function<void()> earlyCommitsSubscription_;
  std::shared_ptr<EarlyEvents> earlyCommits_;
  // The ended session's listeners must leave the events kept for the
  // starting session alone.
  bool heldForStartingSession(const Text& sessionId) const;
  Unsubscribe correctionsSubscription_;
  Unsubscribe phoneLossSubscription_;
  Unsubscribe deviceChangeSubscription_;
  std::vector<Unsubscribe> storeSubscriptions_;
  Unsubscribe scratchpadSubscription_;
  bool scratchpadArmed_ = false;

  bool pendingEditApplication_ = false;
  // This session's "session.stop" went out on an open link.
  bool sessionStopWritten_ = false;
  std::optional<std::string> carriedAssistantInstruction_;
  std::optional<Steady::time_point> pressTime_;
  std::optional<Steady::time_point> sessionStartTime_;
  std::optional<std::chrono::system_clock::time_point> sessionStartWall_;
  std::optional<Steady::time_point> stopRequestedAt_;
  std::optional<Steady::time_point> firstTokenClock_;
  std::optional<Steady::time_point> activeSince_;
  std::optional<std::chrono::microseconds> timeToPipelineStarted_;
  std::optional<std::int64_t> engineCaptureLiveMs_;
  std::optional<std::chrono::microseconds> timeToSttConnected_;
  std::optional<StartTimingMarks> marks_;
  std::optional<std::string> activeStartAttemptId_;

  // The end of a session.
  struct PendingStopRecord {
    std::optional<PostSessionFill> fillOwnerMode;
    std::optional<DareduzivState> capturedState;
  };
  // Identifies one stop in the fill owner and the pending start hook.
  using StopToken = std::shared_ptr<const int>;
  struct FillOwner {
    PostSessionFill mode;
    StopToken token;
  };
  struct PendingStartHook {
    StopToken token;
    std::function<void()> run;
  };
  struct StopContext;
  QCoro::Task<Outcome<Unit>> stopSteps(std::shared_ptr<StopContext> stop);
  QCoro::Task<std::optional<Outcome<Unit>>> checkStopSuperseded(std::shared_ptr<StopContext> stop,
                                                                std::string label);
  QCoro::Task<> saveStoppedSession(std::shared_ptr<StopContext> stop);
  // Until the commits still queued (and this generation's field calls
  // given up at their bound) are done or a newer start takes over; false
  // when the commit path stalled first.
  QCoro::Task<bool> waitForQueuedCommits(std::int64_t generation);
  // Until the dictation jobs queued so far have run; false when the commit
  // path stalled first.
  QCoro::Task<bool> waitForCommitsQueuedSoFar();
  // While `pending` holds and the commit path moves; false once it made no
  // progress for kQueuedCommitStall.
  QCoro::Task<bool> waitWhileCommitsMove(std::function<bool()> pending);
  // A start that came while a stop drained, waiting for that drain: a
  // release (stop) or a cancel meanwhile is kept for it.
  struct DrainWaitingStart {
    std::optional<std::optional<std::string>> stopRequested;
    bool cancelled = false;
  };
  // Primes the microphone and waits, bounded, until no stop drains; what
  // was asked of the start meanwhile.
  QCoro::Task<DrainWaitingStart> waitForStopDrains();
  void spawnPrimeCapture(std::string device, std::string endpoint, std::string engineRef);
  QCoro::Task<std::optional<Outcome<Unit>>> endContextualEdit(std::shared_ptr<StopContext> stop);
  QCoro::Task<std::optional<Outcome<Unit>>> endFlowFill(std::shared_ptr<StopContext> stop);
  void settleOverlayAfterFill();
  void spawnOverlayHide();
  void spawnPadReshow();
  void spawnProcessingLabel(std::string label);
  void exitStop(const StopContext& stop);
  void drainCleanup(std::int64_t generation);
  void runPendingStartHook();
  void recoverFailedStopOrCancel(std::int64_t generation, const std::string& label);
  QCoro::Task<> cancelPendingAssistantStart(std::optional<std::string> trigger);
  QCoro::Task<Outcome<Unit>> cancelSteps(std::int64_t generation, std::optional<std::string> trigger,
                                         std::optional<std::string> reason);
  // The first pipeline.stopped of that session within 12 s: true when it came.
  OneShot<bool> waitForPipelineStopped(const std::string& sessionId);

  void setFillOwner(std::optional<FillOwner> owner) {
    fillOwner_ = std::move(owner);
    pendingEditApplication_ = fillOwner_.has_value();
  }
  void clearFillOwnerOf(const StopToken& token) {
    if (fillOwner_ && fillOwner_->token == token) setFillOwner(std::nullopt);
  }
  TimePoint wallTimePoint() const {
    const auto since = deps_.clock.wallNow().time_since_epoch();
    return TimePoint::utc(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
  }

  using Wall = std::chrono::system_clock;
  // What a typing given up at its bound still owes when it lands after
  // all: its text in the transcript and, for a commit nothing answered
  // yet, the acknowledgement.
  struct LateTyping {
    bool acknowledge = false;
    std::optional<Wall::time_point> arrival;
  };
  // Runs the job on the work queue as dictation; a failure that escaped it
  // is logged with `failureLine`.
  QCoro::Task<> runQueued(std::function<QCoro::Task<>()> job, std::string failureLine, std::string code);
  QCoro::Task<> handleCommitSteps(InjectCommitEvent event);
  // Notes the arrival of a commit not seen before and queues its handling.
  QCoro::Task<> queueArrivedCommit(InjectCommitEvent event);
  // The demo chart's and "open scratchpad" commands: true when the commit
  // was one (then acknowledged here).
  QCoro::Task<bool> takeScratchpadCommand(InjectCommitEvent event);
  // The command positions carried from `oldText` to its rewrite `newText`;
  // those whose character is gone are logged under the rewrite's `step`.
  List<std::int64_t> dropStaleCommandPositions(const List<std::int64_t>& positions, const Text& commitId,
                                               TextView oldText, const std::string& step, TextView newText);
  void finishCommit(const InjectCommitEvent& event);
  std::optional<Wall::time_point> takeArrival(const InjectCommitEvent& event);
  // None when the typing was given up at its bound; what it types later is
  // recorded as `late` says.
  QCoro::Task<std::optional<InjectionResult>> injectWithinBound(const InjectCommitEvent& event, Text text,
                                                                List<std::int64_t> positions, LateTyping late,
                                                                bool withTurnOrder = true);
  void recordLateTyping(const InjectCommitEvent& event, const LateTyping& late, std::int64_t generation,
                        std::optional<InjectionResult> landed);
  void endLateFieldCall(std::int64_t generation);
  // One field call of the commit path, within its bound.
  QCoro::Task<BoundedResult> awaitFieldCall(std::function<QCoro::Task<>()> work);
  // A field call or a dictation job ended: a stop waiting for the queued
  // commits waits on.
  void noteCommitProgress();
  QCoro::Task<> applyPrefixAction(const InjectCommitEvent& event);
  QCoro::Task<> finishInjection(InjectCommitEvent event, std::optional<Wall::time_point> arrival,
                                InjectionResult result, std::string textPath, Text remainder);
  void recordMacroInsertion(const FlowTriggerClassification& found, std::optional<PlaceholderSession> snapshot);
  void startVoiceStop(bool cancel);
  QCoro::Task<> undoTextBeforeAssistant(Text injected, bool scratchpad);
  void carryAssistantInstruction(Text instruction);
  void enableLiteralTranscript();
  QCoro::Task<> takePadCommit(InjectCommitEvent event, Text text);
  void recordInjectionFailure(const InjectCommitEvent& event, const std::string& textPath,
                              const InjectionResult& result);
  std::optional<base::Json> recordCommitLatency(const InjectCommitEvent& event,
                                                std::optional<Wall::time_point> arrival,
                                                const InjectionResult& result, const std::string& textPath);
  // `joinsPrevious`: the commit's prefix action joined it to the text
  // before the caret, so the transcript adds no space before it either.
  void recordInjectedCommit(bool discard, const InjectionResult& result, std::optional<std::int64_t> turnOrder,
                            bool joinsPrevious = false);
  // The characters a commit's prefix action deleted before the caret, off
  // the transcript's end where it ends with them.
  void trimPrefixDeletion(const Text& deleted);
  QCoro::Task<> runTurnReconcile(TurnReconcileEvent event);
  // The continuations of a turn's replacement: the transcript follows what
  // it wrote and the engine is acknowledged; a failure is logged and not
  // acknowledged.
  void onTurnReconcileApplied(const TurnReconcileEvent& event, std::int64_t delta);
  void onTurnReconcileFailed(std::int64_t turn, const Failure& failure);
  // The reconciled turn's new text in the transcript; without one only the
  // edit log's lists are emptied.
  void applyReconciledTurnToTranscript();
  void ackTurnReconcile(std::int64_t turnOrder);
  // The kept segments, rebuilt from the state when another writer changed
  // its lists; published back with the joined transcript.
  TranscriptSegments& segmentsInStep();
  void publishSegments(const std::function<void(DareduzivState&)>& alsoChange);

  SeenCommitIds seenCommits_;
  BoundedCounterMap emitOrder_;
  std::map<std::string, Wall::time_point> inFlightCommitIds_;
  TranscriptSegments segments_;
  // The lists and text last published from segments_ (grown in place while
  // nobody else holds them).
  SharedValue<std::vector<std::string>> publishedSegments_;
  SharedValue<std::vector<std::optional<std::int64_t>>> publishedTurnOrders_;
  SharedValue<std::vector<bool>> publishedFlags_;
  SharedValue<std::string> publishedTranscript_;
  SharedValue<std::vector<std::string>> publishedChunks_;
  std::optional<Steady::time_point> firstInjectionClockStart_;
  std::optional<Steady::time_point> lastInjectionTime_;
  // Set (and replaced) at each step of the commit path; a stalled wait sets
  // its own shot false.
  OneShot<bool> commitProgress_;
  // Typings and turn replacements given up at their bound and still
  // running, per generation.
  std::map<std::int64_t, int> lateFieldCalls_;

  // The engine's per-turn rows, kept from the first session on.
  TurnLifecycleRows turnRows_;
  // The stops and finishes under way, and the account's changes so far.
  SessionEndsUnderWay endsUnderWay_;
  std::int64_t accountGeneration_ = 0;
  uiruntime::ListenerId turnTimingListener_{};
  SessionTrackerEnd trackerEnd_{SessionTrackerEndDeps{
      .tracker = tracker_,
      .health = health_,
      .telemetry = deps_.services.telemetry,
      .records = *deps_.records,
      .clock = deps_.clock,
      .uuids = deps_.uuids,
      .now = [this] { return wallTimePoint(); },
      .logger = deps_.logger,
      .debug = [this](std::string_view line) { deps_.debug(line); },
      .foregroundAppSamples = [this] { return deps_.textAutomation->collectForegroundAppSamples(); },
      .systemChecks = deps_.systemCheckSources,
      .turnRows = &turnRows_,
      .sessionFlags = [this](const std::string& id) { return deps_.client.sessionFlags(toText(id)); },
      .ends = &endsUnderWay_,
      .accountGeneration = [this] { return accountGeneration_; },
  }};
  std::map<std::string, std::shared_ptr<PendingStopRecord>> stopDrainRecords_;
  // Every stop from its entry until its drain has ended.
  SessionEndsUnderWay stopDrains_;
  std::optional<DrainWaitingStart> drainWaitingStart_;
  std::optional<FillOwner> fillOwner_;
  std::optional<PendingStartHook> pendingStartHook_;
  bool contextualEditSession_ = false;
  bool flowSession_ = false;
  bool flowPending_ = false;
  bool cancelFlowRequested_ = false;
};

}  // namespace app

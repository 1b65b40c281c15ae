#pragma once
// The dictation controller of the main engine with what it stands on: the
// engine link's client and clock, the injection side that types commits
// into the focused field through the app-wide text automation, and the
// program's forms of the other features around it (null forms where a
// feature is not built yet). Built with the home shell, ended before the
// engine link.
#include <functional>
#include <memory>
#include <optional>

#include "app/account/settings/toggle_dictation_settings.h"
#include "app/dictation/account_dictation_settings.h"
#include "app/core/time/detached_tasks.h"
#include "app/dictation/controller_session_end.h"
#include "app/dictation/corvane_microphone_link.h"
#include "app/dictation/dareduziv_session_controller.h"
#include "app/dictation/dictation_commit_services.h"
#include "app/dictation/dictation_hotkey_calls.h"
#include "app/dictation/dictation_null_services.h"
#include "app/store/records/bridge_records.h"
#include "app/dictation/edit_modes_world.h"
#include "app/dictation/engine_clock_scheduler.h"
#include "app/engine_link/stt_mode.h"
#include "app/hotkeys/relay/relay_phone_seam.h"
#include "app/injection/orchestrator/corvane_engine_context_link.h"
#include "app/macros/dictionary/dictionary_controller_feeds.h"
#include "app/macros/macro_voice_feed.h"
#include "app/dictation/document_post_edit_port.h"
#include "app/postedit/account_background_edit_setting.h"
#include "app/postedit/background_post_edit_service.h"
#include "app/scratchpad/focus_watcher.h"
#include "app/scratchpad/pad/buffer_text_datasource.h"
#include "app/scratchpad/scratchpad_dictation_seams.h"
#include "app/store/enums/overlay_enums.h"
#include "app/scratchpad/scratchpad_pad_operations.h"
#include "app/scratchpad/scratchpad_program.h"
#include "app/scratchpad/scratchpad_voice_commands.h"
#include "app/targets/bridge_call.h"
#include "app/store/records/uuid_source.h"
#include "app/targets/system_check/system_check_world.h"

namespace app {

class DesktopOverlayCtrl;
class ScratchpadTipStore;
class SignedOutNotice;
class InjectionWorld;
class TextAutomation;
class TranscriptProcessor;

struct DictationWorldDeps {
  CorvaneClient& client;
  EngineClock& clock;
  CurrentSttMode& currentSttMode;
  AppLogger& logger;
  // What commits are typed with: the module's logging, the app-wide text
  // automation and the transcript processor of the service locator.
  LoggingService& logging;
  const TextAutomation& automation;
  TranscriptProcessor& transcript;
  std::function<bool()> hasStoredLogin;
  // What a session's speech-mode choice reads besides its flags: the app's
  // evaluation flags, the stored switch and the token it acts with, which
  // the start hands to the engine; empty: none of them.
  std::function<SessionSttInputs()> sttInputs = {};
  // The build's channel, which each start tells the engine.
  std::string buildChannel = "dev";
  // The signed-in account's feature flags; none while they are not known.
  std::function<std::optional<FeatureFlag>()> featureFlags = [] { return std::optional<FeatureFlag>(); };
  // What the Flow mapping and the contextual-edit classifier ask; a
  // test-mode run fills from canned mappings.
  HttpClient* backend = nullptr;
  bool testMode = false;
  // The phone relay client; none: no phone.
  RemoteControlServer* relay = nullptr;
  // The saved microphone choice, the devices the last change added and
  // the monitor's broadcasts; none: no saved microphone and no changes.
  AudioSettings* audioSettings = nullptr;
  RecentlyAddedDevices* deviceMonitor = nullptr;
  using DeviceChangeListen = std::function<Unsubscribe(std::function<void(const AudioDeviceChangeEvent&)>)>;
  DeviceChangeListen listenDeviceChanges = {};
  // The overlay controller of the program; none: the null overlay.
  DesktopOverlayCtrl* overlay = nullptr;
  // The program's signed-out notice (the snackbar and the overlay's
  // flash), shown when a start is refused while signed out; none: the
  // overlay's flash alone.
  SignedOutNotice* signedOutNotice = nullptr;
  // Brings the main window back for a new sign-in after such a refusal;
  // none: the window stays as it is.
  std::function<void()> restoreWindowForRelogin = {};
  // Asked after a finished session; none: no nudge.
  std::shared_ptr<SessionRatingNudge> ratingNudge = nullptr;
  // Where a finished session is kept; none: nowhere (the nudge is still
  // asked).
  std::shared_ptr<SessionRecords> records = nullptr;
  // Where the session's tracking events and analytics go; none: logged at
  // debug level only.
  std::shared_ptr<DictationTelemetry> telemetry = nullptr;
  // Each latency sample of the session paths (the performance monitor's);
  // none: kept in the controller only.
  std::function<void(const std::string& name, std::int64_t milliseconds)> recordLatency = {};
  // The macro list voice matching reads and the engine's trigger phrases
  // follow; empty: no macros.
  MacroControllerFeeds macroFeeds = {};
  // The chords the placeholder navigation presses to leave a field; none:
  // Tab and Shift+Tab.
  std::function<FieldNavigationKeys()> fieldNavigationKeys = {};
  // The personal dictionary the engine gets; empty: an empty dictionary.
  DictionaryControllerFeeds dictionary = {};
  // What the system check reads beyond this world's own parts; each piece
  // left out reads as absent.
  SystemCheckProgram systemCheck = {};
  // The dictation target's label for session telemetry ("uia", "remote",
  // "meditech"); none: "unknown".
  std::function<std::string()> textPath = {};
  // The MEDITECH field's start probe; none: no MEDITECH bridge.
  MeditechBridge* meditech = nullptr;
  // The update client's last decision and whether it is staging or has
  // staged a version; empty: no decision, not staging.
  std::function<std::optional<UpdateDecisionState>()> lastUpdateDecision = {};
  std::function<bool()> updateStaging = {};
  // The cached account record the background clean-up setting reads; none:
  // the clean-up stays off.
  std::function<AccountRecordStore*()> accountRecords = {};
  // The setting toggles a dictation reads; each left out reads as off.
  DictationSettingToggles toggles = {};
  // What a macro dictation counts toward the onboarding; none: nothing is
  // counted.
  std::shared_ptr<MacroMilestones> milestones = nullptr;
  // The scratchpad's calls on the desktop program's
  // "com.ovelin/ui_automation"; none: nothing answers them.
  ChannelInvoke scratchpadChannel = {};
  // The desktop program's focus changes (the unsubscription given back);
  // none: the pad's focus watcher polls alone.
  std::function<std::function<void()>(std::function<void()>)> listenFocusChanges = {};
  // Switches those reports on while the pad's focus watcher runs and off
  // when it stops (the local datasource counts its users: the dictation
  // target switches them too); none: they stay as the others left them.
  std::function<QCoro::Task<>(bool enabled)> setNativeFocusWatch = {};
  // The system clipboard the pad keeps and restores; none: the
  // application's own.
  std::shared_ptr<TextClipboard> clipboard = nullptr;
  // The program's own text field that takes dictation; none: no field of
  // the program ever does.
  std::shared_ptr<InAppTextTarget> inAppTarget = nullptr;
  // No guided tour runs and the welcome tour's progress is stored, so the
  // pad may show a new user its tip; none: it never does.
  std::function<bool()> toursAllowScratchpadTip = {};
  // Which of the pad's notices the account has seen, sent with the pad's
  // flow state; none: the overlay is not told.
  ScratchpadTipStore* tipStore = nullptr;
  // The session recordings' upload: the backend request for the signed
  // addresses, who asks and whether this build uploads; none: recordings
  // stay on the machine.
  std::function<QCoro::Task<Outcome<base::Json>>(base::Json body)> postSignedUrls = {};
  std::function<std::string()> uploadIdentity = {};
  std::function<bool()> uploadsEnabled = {};
  // The onboarding health check's latest results; none while it has not
  // run. A finished session's diagnostics carry the summary of the latest
  // check: this world's system check first, then this one.
  std::function<std::optional<List<DiagnosticCheckResult>>()> onboardingCheckResults = {};
};

class DictationWorld {
 public:
  explicit DictationWorld(DictationWorldDeps deps);
  ~DictationWorld();
  DictationWorld(const DictationWorld&) = delete;
  DictationWorld& operator=(const DictationWorld&) = delete;

  DareduzivSessionController& controller() { return *controller_; }
  // The signed-in account changed: the session's remains and the pad go
  // (the controller's dropForAccountChange, the pad emptied and closed).
  void dropForAccountChange();
  // The engine link's client and clock the dictation runs on.
  CorvaneClient& engineClient() { return deps_.client; }
  EngineClock& clock() { return deps_.clock; }
  EditModesWorld& editModes() { return editModes_; }
  // The overlay as the dictation drives it (the null overlay without one).
  DictationOverlay& overlay() { return *overlay_; }
  ScratchpadController& scratchpad() { return padController_; }
  BufferTextDatasource& padBuffer() { return padBuffer_; }
  ScratchpadPadOperations& pad() { return pad_; }
  BackgroundPostEditService& backgroundPostEdit() { return backgroundPostEdit_; }
  // The engine port the post-edit asks: canned, with the rules the test
  // routes set, in a test-mode run (none in any other).
  CannedDocumentPostEditPort* cannedPostEditPort() { return deps_.testMode ? &cannedPostEditPort_ : nullptr; }
  // Where the signed-in account's passive learning is attached; with
  // nothing attached the controller's learning hooks do nothing.
  PassiveLearningHooks& passiveLearning() { return learningHooks_; }
  InjectionWorld& injection() { return *injection_; }
  // The transcript processor commits are typed with (its all-caps mode).
  TranscriptProcessor& transcript() { return deps_.transcript; }
  // The macro list voice matching reads; empty without macros.
  List<Macro> voiceMacros() const { return deps_.macroFeeds.macros ? deps_.macroFeeds.macros() : List<Macro>{}; }
  bool testMode() const { return deps_.testMode; }
  // The program's overlay is on screen; false without one.
  bool overlayShown() const;
  // The flow state the overlay last showed; inactive without one.
  FlowOverlayState overlayFlowState() const;
  // What the Flow and undo hotkeys call.
  DictationHotkeyCalls& hotkeys() { return *hotkeys_; }
  // The system check page's run controller and run configuration.
  SystemCheckController& systemCheckController() { return systemCheck_->controller(); }
  SystemCheckConfigNotifier& systemCheckConfig() { return systemCheck_->config(); }
  SystemCheckSeams& systemCheckSeams() { return systemCheck_->seams(); }
  AppLogger& logger() { return deps_.logger; }
  // The check page's route from now on (the shell's view models are built
  // after this world).
  void followDiagnosticsRoute(DiagnosticsRouteActive& route) { systemCheck_->followPageRoute(route); }

 private:
  ScratchpadSwitchInputs padSwitches() const;
  ScratchpadTransferDeps padTransferDeps();

  DictationWorldDeps deps_;
  std::shared_ptr<InAppTextTarget> inAppTarget_;
  DetachedTasks tasks_;
  PassiveLearningHooks learningHooks_{tasks_, deps_.logging};
  RandomUuidSource uuids_;
  // The overlay's own notice, where the program gives none.
  std::unique_ptr<SignedOutNotice> ownNotice_;
  std::unique_ptr<DictationOverlay> overlay_;
  std::shared_ptr<OverlaySessionEdges> overlayEdges_;
  CorvaneEngineContextLink engineContext_;
  EngineClockScheduler injectionScheduler_;
  // What dictation and the voice commands act on: the pad while it is the
  // target, else the focused field.
  TextAutomation dictationAutomation_;
  ScratchpadVoiceCommands padVoice_;
  // Apart, so that this header does not bring the records' clock along.
  std::unique_ptr<InjectionWorld> injection_;
  RelayPhoneSeam relay_;
  NullMeditechBridge meditech_;
  AccountDictationSettings settings_;
  ToggleDictationSettings toggleSettings_;
  NullDictationTelemetry nullTelemetry_;
  ControllerSessionEnd sessionEnd_;
  NullAudioSettings audio_;
  NullRecentlyAddedDevices monitor_;
  CorvaneMicrophoneLink microphones_;
  std::shared_ptr<TextAutomationSeam> automation_;
  // The focused field's keys for the pad's import and transfer, never the
  // pad itself.
  std::shared_ptr<TextAutomationSeam> fieldKeys_;
  ScratchpadNativeBridge padBridge_;
  ScratchpadDesktopReach padReach_;
  FocusWatcher padWatcher_;
  ScratchpadPadOperations pad_;
  BufferTextDatasource padBuffer_;
  // The scratchpad's end of a macro: the switches off through the pad,
  // which sends each where it was switched on, and the service's tracking.
  MacroModeControl macroModeControl_;
  std::unique_ptr<ScratchpadOverlay> padOverlay_;
  ScratchpadController padController_;
  std::shared_ptr<ScratchpadDictationSeams> scratchpad_;
  AccountBackgroundEditSetting postEditSetting_;
  EngineDocumentPostEditPort postEditPort_;
  CannedDocumentPostEditPort cannedPostEditPort_;
  BackgroundPostEditService backgroundPostEdit_;
  EditModesWorld editModes_;
  std::unique_ptr<DareduzivSessionController> controller_;
  std::unique_ptr<DictationHotkeyCalls> hotkeys_;
  std::unique_ptr<SystemCheckWorld> systemCheck_;
};

}  // namespace app

/*
 * Puts together the parts of dictation (text injection, scratchpad, post-edit, edit modes,
 * hotkeys, system check) and hands them to one session controller. Where the program passes no
 * service of its own, a null form, or one this world owns, takes its place, so the controller gets
 * a complete set either way. The parts refer to one another in circles: the constructor first
 * makes the members, whose callbacks look up the controller only when called, then makes the
 * controller and binds it to the parts that need it back. The destructor takes the controller and
 * its users down before the members they refer to. An account change goes through the same objects
 * and leaves them in place.
 */
#include "app/dictation/dictation_world.h"

#include "app/injection/automation/text_automation.h"
#include "app/injection/automation/text_automation_instances.h"
#include "app/injection/in_app_text_target.h"
#include "app/injection/orchestrator/injection_world.h"
#include "app/overlay/overlay_ctrl.h"
#include "app/overlay/overlay_dictation_seams.h"
#include "app/scratchpad/scratchpad_tip_store.h"
#include "app/account/settings/dareduziv_setting_toggles.h"
#include "app/store/enums/enum_table.h"
#include "app/injection/orchestrator/text_automation_adapters.h"
#include "app/dictation/system_check_summaries.h"

namespace app {
namespace {


// The parameters live in the coroutine's frame, whoever held the switch.
QCoro::Task<> switchNativeFocusWatch(std::function<QCoro::Task<>(bool)> set, bool enabled) {
  // An empty function means that the program has no native watch to switch; the task then ends
  // without doing anything.
  if (set) co_await set(enabled);
}

}  // namespace


// Members are initialised in the order the header declares them, whatever the order here, so a
// member read directly in this list must be declared before its reader. Callbacks that capture
// this may name later members, such as pad_ or controller_, as long as nobody calls them before
// those exist. From the first entry on everything reads deps_, since deps has been moved from.
// ownNotice_ is made just when there is an overlay and no notice was passed, which is the one case
// in which overlay_ dereferences it.
DictationWorld::DictationWorld(DictationWorldDeps deps)
    : deps_(std::move(deps)),
      inAppTarget_(deps_.inAppTarget ? deps_.inAppTarget : std::make_shared<NullInAppTextTarget>()),
      ownNotice_(deps_.overlay != nullptr && deps_.signedOutNotice == nullptr
                     ? std::make_unique<SignedOutNotice>(
                           SignedOutNoticeDeps{.overlay = deps_.overlay, .showWarning = {}, .logging = deps_.logging})
                     : nullptr),
      overlay_(deps_.overlay != nullptr
                   ? std::unique_ptr<DictationOverlay>(std::make_unique<OverlayDictationSeam>(
                         *deps_.overlay, deps_.signedOutNotice != nullptr ? *deps_.signedOutNotice : *ownNotice_))
                   : std::make_unique<NullDictationOverlay>(TaggedLogger(deps_.logger, "DictationServices"))),
      overlayEdges_(deps_.overlay != nullptr
                        ? std::shared_ptr<OverlaySessionEdges>(std::make_shared<OverlaySessionEdgesSeam>(*deps_.overlay))
                        : std::make_shared<NullOverlaySessionEdges>()),
      engineContext_(deps_.client),
      injectionScheduler_(deps_.clock),
      // The pad buffer is not owned: it lives as long as this world.
      dictationAutomation_(targetFollowingTextAutomation(
          [this] { return pad_.padTargetOn(); }, std::shared_ptr<TextDatasource>(std::shared_ptr<void>(), &padBuffer_),
          [&field = deps_.automation] { return field.activeDatasource(); }, deps_.logging)),
      padVoice_([this] { return &padController_; }),
      injection_(std::make_unique<InjectionWorld>(InjectionWorldDeps{.automation = dictationAutomation_,
                                                                      .transcript = deps_.transcript,
                                                                      .engine = engineContext_,
                                                                      .logging = deps_.logging,
                                                                      .scheduler = injectionScheduler_,
                                                                      .syncSliceMode =
                                                                          [&mode = deps_.currentSttMode] {
                                                                            // Asked on each call and not stored as a bool, so a
                                                                            // mode that changes after construction is seen.
                                                                            return mode.isSyncSlice();
                                                                          },
                                                                      .trackedMacro = {},
                                                                      .fieldNavigationKeys =
                                                                          deps_.fieldNavigationKeys,
                                                                      .scratchpad = &padVoice_})),
      relay_(deps_.relay),
      settings_({.hasStoredLogin = deps_.hasStoredLogin,
                 .sttInputs = deps_.sttInputs,
                 .currentMode = deps_.currentSttMode,
                 .buildChannel = deps_.buildChannel,
                 .featureFlags = deps_.featureFlags,
                 .lastUpdateDecision = deps_.lastUpdateDecision,
                 .updateStaging = deps_.updateStaging}),
      toggleSettings_(settings_, deps_.toggles),
      nullTelemetry_([](std::string_view) {}),
      microphones_(deps_.client),
      automation_(injection_->automationSeam()),
      fieldKeys_(std::make_shared<TextAutomationFieldSeam>(deps_.automation)),
      padBridge_(deps_.scratchpadChannel ? deps_.scratchpadChannel : unservedScratchpadChannel(deps_.logger),
                 injectionScheduler_, deps_.logger),
      padReach_(scratchpadDesktopReach(deps_.automation, padBridge_,
                                       deps_.clipboard ? deps_.clipboard : std::make_shared<QtTextClipboard>())),
      padWatcher_({.readFocus = padReach_.readFocusedSelection,
                   .listenFocusChanges =
                       [listen = deps_.listenFocusChanges](std::function<void()> onChange) -> std::function<void()> {
                     // The watcher gets a callable that does nothing, so it can unsubscribe
                     // without checking whether there was a source.
                     if (!listen) return [] {};
                     return listen(std::move(onChange));
                   },
                   .setNativeWatch = [set = deps_.setNativeFocusWatch](bool enabled) {
                     // This lambda is no coroutine itself: it passes set by value into one, so the
                     // running task has its own copy and does not depend on the lambda's captures.
                     return switchNativeFocusWatch(set, enabled);
                   },
                   .clock = deps_.clock,
                   .detached = tasks_,
                   .logger = deps_.logger}),
      pad_({.switches = [this] { return padSwitches(); },
            .fieldKeys = fieldKeys_,
            .transfer = padTransferDeps(),
            .saveFocusedWindow = padReach_.saveFocusedWindow,
            .inAppTargetActive = [this] { return inAppTargetTakesDictation(*inAppTarget_); },
            .overlayShowing = [this] { return overlayShown(); },
            .showOverlay = [overlay = deps_.overlay]() -> QCoro::Task<bool> {
              // Without an overlay the pad hears false, the same answer as for an overlay that was
              // not shown.
              if (overlay == nullptr) co_return false;
              co_return co_await overlay->showOverlay();
            },
            .flowState =
                [this](const std::string& state) {
                  if (deps_.overlay == nullptr) return;
                  // The tip store may be null. The two seen values below are then nullopt and not
                  // false, which keeps "not known" apart from "not seen yet".
                  const ScratchpadTipStore* tips = deps_.tipStore;
                  // A state name that is no member of FlowOverlayState falls back to inactive.
                  // openedOverField needs the controller's field mode alone, while ehrScratchpad
                  // also needs the pad's own mode: with the first true and the second false, the
                  // overlay gets openedOverField true and ehrScratchpad false.
                  deps_.overlay->setFlowState(
                      memberByName<FlowOverlayState>(state).value_or(FlowOverlayState::inactive),
                      {.headerLabel = "Scratchpad",
                       .ehrScratchpad = padController_.ehrFieldMode() && pad_.ehrScratchpadMode(),
                       .noFieldNoticeSeen = tips ? std::optional(tips->seen(kNoFieldNoticeTipKey)) : std::nullopt,
                       .resizeHintSeen = tips ? std::optional(tips->seen(kResizeHintTipKey)) : std::nullopt,
                       .openedOverField = padController_.ehrFieldMode()});
                },
            .adoptAutotextFields = [this](Text text) { return injection_->placeholders().adoptAutotextFields(std::move(text)); },
            .abandonMacroTracking =
                [this](const std::string& reason) {
                  // The pad's hook returns nothing that could be awaited, so the work runs as a
                  // detached task. The reason is captured by value because the reference parameter
                  // may be gone by the time the task uses it.
                  tasks_.spawn([this, reason] {
                    // The prefix marks the pad as the source: a reason "closed" is passed on as
                    // "scratchpad_closed".
                    return macroModeControl_.abandonMacroTracking(toText("scratchpad_" + reason));
                  });
                },
            .trackedMacro = [this] { return injection_->placeholders().trackedMacro(); },
            .retainScratchpadMacro =
                [this](std::int64_t insertionOffset, std::int64_t placeholderIndex) {
                  return injection_->placeholders().retainScratchpadMacro(insertionOffset, placeholderIndex);
                },
            .onboardingTip = {.guidedOnboarding =
                                  [flags = deps_.featureFlags] {
                                    // Flags that are not known count as guided onboarding being
                                    // off. They are fetched on each call, so flags that arrive
                                    // later take effect without rebuilding the pad.
                                    const std::optional<FeatureFlag> known = flags();
                                    return known && (*known)->guidedOnboardingEnabled;
                                  },
                              .toursAllowTip =
                                  [allow = deps_.toursAllowScratchpadTip] { return allow && allow(); },
                              .milestones = deps_.milestones},
            .clock = deps_.clock,
            .detached = tasks_,
            .logger = deps_.logger}),
      padBuffer_({.ehrTarget = [&automation = deps_.automation, this]() -> std::shared_ptr<TextDatasource> {
                    // The field's own target, never the pad itself.
                    try {
                      // The buffer asks here for the field behind the pad. If the active
                      // datasource is the buffer, the answer is null; otherwise the buffer would
                      // be given itself as its own target.
                      std::shared_ptr<TextDatasource> active = automation.activeDatasource();
                      return active.get() == &padBuffer_ ? nullptr : active;
                    } catch (...) {
                      // A lookup that throws counts as no field, so the buffer has one case to
                      // handle, null, and no exception to expect from this callback.
                      return nullptr;
                    }
                  },
                  .clipboard = systemPadClipboard(),
                  .logging = deps_.logging}),
      macroModeControl_([this] { return &injection_->placeholders(); }, [this] { return &padBuffer_; }),
      padOverlay_(deps_.overlay != nullptr
                      ? std::unique_ptr<ScratchpadOverlay>(std::make_unique<OverlayScratchpadSeam>(*deps_.overlay))
                      : std::make_unique<NullScratchpadOverlay>()),
      padController_({pad_,
                      padBuffer_,
                      *padOverlay_,
                      fieldKeys_,
                      deps_.clock,
                      tasks_,
                      deps_.logger,
                      {.everyDareduziv = [this] { return pad_.alwaysOn(); },
                       .padEnabled = [this] { return pad_.scratchpadEnabled(); },
                       .focusWatcher = [this]() -> FocusWatcher* { return &padWatcher_; },
                       .dictationJobPending =
                           [this] { return controller_ && controller_->queue().pendingDareduzivJobs() > 0; },
                       .inAppTargetActive = [this] { return inAppTargetTakesDictation(*inAppTarget_); }},
                      padTransferDeps()}),
      scratchpad_(std::make_shared<ScratchpadDictationSeams>(padController_, pad_, tasks_, deps_.logger)),
      postEditSetting_(deps_.accountRecords, deps_.logging),
      postEditPort_([this]() -> CorvaneClient& { return deps_.client; }),
      backgroundPostEdit_({.ledger = injection_->ledger(),
                           .clock = deps_.clock,
                           .logging = deps_.logging,
                           .setting = postEditSetting_,
                           // The clean-up rewrites punctuation, which the user speaks
                           // when this is on.
                           .ownPunctuation =
                               [punctuation = deps_.toggles.punctuation] {
                                 // A missing toggle counts as off, so the clean-up does not treat
                                 // punctuation as the user's own.
                                 return punctuation != nullptr && punctuation->value();
                               },
                           .burstActive = [this] { return controller_ && controller_->queue().isBurstActive(); },
                           .dictationJobsPending =
                               [this] { return controller_ && controller_->queue().pendingDareduzivJobs() > 0; },
                           .workQueue = [this]() -> DareduzivWorkQueue* {
                             // Null until the constructor's body has made the controller, and null
                             // again once the destructor resets it. The users of this callback
                             // have to ask anew each time and not keep the pointer past the
                             // controller's life.
                             return controller_ ? &controller_->queue() : nullptr;
                           },
                           .health = [this]() -> SessionHealthNotifier* {
                             // Follows the controller's life in the same way as the work queue
                             // above.
                             return controller_ ? &controller_->health() : nullptr;
                           },
                           .reach = BackgroundPostEditReach{.automation = deps_.automation,
                                                            .applier = injection_->rangeEdits(),
                                                            .port = deps_.testMode
                                                                        ? static_cast<DocumentPostEditEnginePort&>(
                                                                              cannedPostEditPort_)
                                                                        : postEditPort_,
                                                            .scheduler = injectionScheduler_,
                                                            .tasks = tasks_,
                                                            .transcript = &deps_.transcript,
                                                            .placeholders = &injection_->placeholders()}}),
      editModes_({.overlay = *overlay_,
                  .scratchpad = *scratchpad_,
                  .automation = automation_,
                  .clock = deps_.clock,
                  .detached = tasks_,
                  .logger = deps_.logger,
                  .logging = &deps_.logging,
                  .backend = deps_.backend,
                  .testMode = deps_.testMode,
                  .scratchpadEdges = scratchpad_,
                  .holdForFlow = [this] { padController_.holdForFlow(); },
                  .rangeEdits = &injection_->rangeEdits(),
                  .trackedMacro = [this] { return injection_->placeholders().trackedMacro(); },
                  .overlayEdges = overlayEdges_,
                  .sessionEndLearning = [this] { learningHooks_.onSessionEnd(); }}) {
  // The pad and its controller need each other. The controller takes the pad in its constructor,
  // so the pad can get the controller only now, when both exist.
  pad_.bind(padController_, padBuffer_, *padOverlay_);
  // The session's start reaches the learning hooks through the post-edit service, its end through
  // the sessionEndLearning callback given to editModes_.
  backgroundPostEdit_.setSessionStartLearning([this] { learningHooks_.onSessionStart(); });
  // The services are references, listed in the field order of DictationServices. This world's own
  // members and the objects passed in must therefore outlive the controller, which is why the
  // destructor resets it by hand before any member goes. Each choice between a passed service and
  // an own one is made once, here; a service supplied later would not be picked up.
  DareduzivControllerDeps controllerDeps{
      .client = deps_.client,
      .clock = deps_.clock,
      .detached = tasks_,
      .uuids = uuids_,
      .logger = deps_.logger,
      .services = {*overlay_, *scratchpad_, injection_->dictationInjection(), backgroundPostEdit_, relay_, deps_.meditech ? *deps_.meditech : meditech_, toggleSettings_, deps_.telemetry ? *deps_.telemetry : nullTelemetry_, sessionEnd_},
      .audioSettings = deps_.audioSettings ? *deps_.audioSettings : audio_,
      .deviceMonitor = deps_.deviceMonitor ? *deps_.deviceMonitor : monitor_,
      .engineMicrophones = microphones_,
      .macroPhrases = deps_.macroFeeds.macroPhrases ? deps_.macroFeeds.macroPhrases
                                                    : [] { return std::vector<std::string>(); },
      .listenDeviceChanges = deps_.listenDeviceChanges,
      .listenMacros = deps_.macroFeeds.listenMacros,
      .records = deps_.records ? deps_.records : std::make_shared<NullSessionRecords>(deps_.ratingNudge),
      .scratchpadEdges = scratchpad_,
      .overlayEdges = overlayEdges_,
      .editModes = editModes_.modes(),
      .orchestrator = injection_->orchestration(),
      .textAutomation = automation_,
      .prefixActions = injection_->prefixActions(),
      .commitServices = std::make_shared<DictationCommitServices>(
          backgroundPostEdit_, padController_, deps_.macroFeeds.macros, deps_.textPath, &learningHooks_,
          [this] { return padBuffer_.text(); }),
      .scratchpadRoutes = scratchpad_,
      .trackedMacro = [this] { return injection_->placeholders().trackedMacro(); },
      .holdScratchpadForFlow = [this] { padController_.holdForFlow(); },
  };
  controllerDeps.recordLatency = deps_.recordLatency;
  controllerDeps.debug = [logging = &deps_.logging](std::string_view line) { logging->debug(line, "Dareduziv"); };
  // Assigned only when given, so that an empty function does not replace what the controller's
  // deps hold by default.
  if (deps_.restoreWindowForRelogin) controllerDeps.restoreWindowForRelogin = deps_.restoreWindowForRelogin;
  // The three upload functions go in as a set. With postSignedUrls and uploadIdentity given but
  // uploadsEnabled empty, none is assigned and all three keep their defaults.
  if (deps_.postSignedUrls && deps_.uploadIdentity && deps_.uploadsEnabled) {
    controllerDeps.postSignedUrls = deps_.postSignedUrls;
    controllerDeps.uploadIdentity = deps_.uploadIdentity;
    controllerDeps.uploadsEnabled = deps_.uploadsEnabled;
  }
  controllerDeps.inAppTarget = inAppTarget_;
  // Turns the pad's full state into a single armed flag for the controller. A change between two
  // phases that are both not armed is passed on as false again, so the handler has to cope with
  // hearing the same value twice running.
  controllerDeps.listenScratchpadArmed = [pad = &padController_](std::function<void(bool armed)> handler) {
    const uiruntime::ListenerId id = pad->listen(
        [handler = std::move(handler)](const ScratchpadState& state) { handler(state->phase == ScratchpadPhase::armed); });
    // The returned function holds a plain pointer to the pad controller and must be called while
    // that still exists.
    return Unsubscribe([pad, id] { pad->stopListening(id); });
  };
  if (deps_.milestones) controllerDeps.milestones = deps_.milestones;
  // dictionaryEntries decides for the whole group: without it none of the five is assigned, and
  // with it the other four are passed on as they are, even when empty.
  if (deps_.dictionary.dictionaryEntries) {
    controllerDeps.dictionaryEntries = deps_.dictionary.dictionaryEntries;
    controllerDeps.dictionaryEnrichments = deps_.dictionary.dictionaryEnrichments;
    controllerDeps.listenDictionary = deps_.dictionary.listenDictionary;
    controllerDeps.listenEnrichments = deps_.dictionary.listenEnrichments;
    controllerDeps.reloadDictionaryIfFailed = deps_.dictionary.reloadIfFailed;
  }
  // Two sources of check results: the system check owned by this world and the results from
  // onboarding.
  controllerDeps.systemCheckSources = {
      std::make_shared<CheckResultsSummary>([this]() -> std::optional<List<DiagnosticCheckResult>> {
        // The system check is made after the controller and destroyed before it, so the controller
        // can ask while there is none. It then hears "no results", which is not the same as an
        // empty list.
        if (!systemCheck_) return std::nullopt;
        return systemCheck_->controller().state()->results;
      }),
      std::make_shared<CheckResultsSummary>(deps_.onboardingCheckResults)};
  // controllerDeps is moved from here and must not be read below. From this line on the callbacks
  // that test controller_ find it.
  controller_ = std::make_unique<DareduzivSessionController>(std::move(controllerDeps));
  if (deps_.overlay != nullptr) {
    // The overlay is not owned here and can outlive this world, and the function holds a plain
    // pointer to the controller. The destructor replaces it with an empty one before the
    // controller goes.
    deps_.overlay->setDictationState([controller = controller_.get()] { return std::optional(controller->state()); });
  }
  // The session end was passed to the controller as a reference and needs the controller in turn,
  // so it can be bound only after the controller is made.
  sessionEnd_.bind(*controller_);
  // The same circle for the edit modes; the destructor undoes this with unbind.
  editModes_.modes()->bind(*controller_);
  // Holds references to the controller and the edit modes, so it is made after both and reset
  // before the controller.
  hotkeys_ = std::make_unique<DictationHotkeyCalls>(DictationHotkeyDeps{
      .controller = *controller_,
      .editModes = *editModes_.modes(),
      .detached = tasks_,
      .logger = deps_.logger,
      .debug = [&logging = deps_.logging](std::string_view line) { logging.debug(line, "HotkeyOrch"); },
      .scratchpadCapturing = [this] { return padController_.state()->phase != ScratchpadPhase::idle; },
  });
  // Comes last because it moves systemCheck out of deps_, which must not be read from there
  // afterwards. The audio settings are chosen by the same rule as for the controller, so both work
  // with the same object.
  systemCheck_ = std::make_unique<SystemCheckWorld>(SystemCheckWorldDeps{
      .automation = deps_.automation,
      .deletion = injection_->voiceDeletion(),
      .audio = deps_.audioSettings ? *deps_.audioSettings : static_cast<AudioSettings&>(audio_),
      .logging = deps_.logging,
      .clock = deps_.clock,
      .scheduler = injectionScheduler_,
      .tasks = tasks_,
      .uuids = uuids_,
      .program = std::move(deps_.systemCheck),
  });
}

// The order matters: first whatever can still call in is cut off, then the users of the controller
// go, then the controller. The other members are destroyed after this body, in the reverse of
// their declaration order, so the controller's references hold until it is gone.
DictationWorld::~DictationWorld() {
  padWatcher_.stop();
  // The commit services hold a pointer to these hooks and the post-edit and edit-mode callbacks
  // call them, so they are detached while those are all still alive.
  learningHooks_.detach();
  // An empty function takes away the reader set in the constructor, which would otherwise be left
  // with a pointer to a destroyed controller.
  if (deps_.overlay != nullptr) deps_.overlay->setDictationState({});
  // Once this is reset, the controller's first check source answers nullopt.
  systemCheck_.reset();
  hotkeys_.reset();
  // The edit modes let go of the controller while it still exists.
  editModes_.modes()->unbind();
  // The pointer is emptied before the controller's own destructor runs, so callbacks that test
  // controller_ during that destruction already find null and report no pending jobs, no queue and
  // no health notifier.
  controller_.reset();
}

void DictationWorld::dropForAccountChange() {
  // The dictation is dropped before the pad is closed. The controller is used without a check
  // because it exists from the end of the constructor until the destructor.
  controller_->dropForAccountChange();
  padController_.closeForAccountChange();
  // The pad's close and the dictation's end reach a hidden overlay as no
  // push at all; what it still holds of the account goes all the same.
  if (deps_.overlay != nullptr) deps_.overlay->clearForAccountChange();
}

ScratchpadSwitchInputs DictationWorld::padSwitches() const {
  // Read once, so that both flags below come from the same set; flags that are not known leave
  // both off. A missing toggle counts as off too. alwaysOn has three outcomes: nullopt when its
  // toggle is missing or its value() is false, otherwise what alwaysOn() says. A toggle with
  // value() true and alwaysOn() false thus gives false, not nullopt.
  const std::optional<FeatureFlag> flags = deps_.featureFlags();
  return {.ehrScratchpadFlag = flags && (*flags)->ehrScratchpadEnabled,
          .developerFlag = flags && (*flags)->developerEnabled,
          .chartDemoSwitch = deps_.toggles.cernerDemo != nullptr && deps_.toggles.cernerDemo->value(),
          .scratchpadEnabled = deps_.toggles.scratchpadEnabled != nullptr && deps_.toggles.scratchpadEnabled->value(),
          .alwaysOn = deps_.toggles.scratchpadAlwaysOn != nullptr && deps_.toggles.scratchpadAlwaysOn->value()
                          ? std::optional<bool>(deps_.toggles.scratchpadAlwaysOn->alwaysOn())
                          : std::nullopt};
}

// Called twice while the members are being initialised, for the pad and for its controller; each
// gets its own set of functions over the same bridge and queue. The three padReach_ functions are
// copied at once, so padReach_ must be initialised before either caller. The bridge, the
// coordinator and the controller are looked up only when a callback runs, and may come later.
ScratchpadTransferDeps DictationWorld::padTransferDeps() {
  return {.bridge = [this]() -> ScratchpadNativeBridge* { return &padBridge_; },
          .readFocusedSelection = padReach_.readFocusedSelection,
          .readClipboard = padReach_.readClipboard,
          .writeClipboard = padReach_.writeClipboard,
          .editsRunning = [this] { return injection_->coordinator().busy(); },
          .workQueue = [this]() -> DareduzivWorkQueue* { return controller_ ? &controller_->queue() : nullptr; }};
}

// No overlay counts as not shown, so callers need no check of their own.
bool DictationWorld::overlayShown() const { return deps_.overlay != nullptr && deps_.overlay->visible(); }

FlowOverlayState DictationWorld::overlayFlowState() const {
  // Without an overlay the state is inactive, the same value that the pad's flow hook uses for an
  // unknown state name.
  return deps_.overlay != nullptr ? deps_.overlay->flowState() : FlowOverlayState::inactive;
}

}  // namespace app

/*
 * Registers handlers for the global hotkeys, the native key release, the overlay and the
 * microphone buttons, and turns what they report into dictation starts, stops, cancels, edits and
 * undos. Initialisation is shared by callers that overlap, and it records an id for what it
 * registers so that disposal or a failed run can take it back. Handlers return quickly and leave
 * long work to detached tasks. Code that resumes after a wait looks at a shared alive flag before
 * it touches the object again. Press and hold pairs a start with a native dictation mode, so the
 * release can be reported from two sides and must act once.
 */
#include "app/hotkeys/hotkey_orchestrator.h"

#include <algorithm>

#include <exception>
#include <utility>

#include <QUuid>

#include "app/core/logging/logging_service.h"
#include "app/core/time/bounded_wait.h"
#include "app/hotkeys/field_nav_keys.h"
#include "app/hotkeys/handheld/hid_service.h"
#include "app/hotkeys/hotkey_repo.h"
#include "app/hotkeys/hotkey_orchestrator_text.h"
#include "app/hotkeys/hotkey_service.h"
#include "app/shell/registration/pending_services.h"
#include "base/failure.h"
#include "uiruntime/keys/hotkey_combo.h"

namespace app {
namespace {

using namespace hotkey_orchestrator_text;

}  // namespace

bool isDareduzivActive(const std::optional<DareduzivState>& state) {
  return state && state->status == DareduzivStatus::active;
}

// A missing state counts as inactive here but is refused by startableState, so contextual edit and
// flow may go ahead before a state is known, while the start hotkey may not.
bool isDareduzivInactive(const std::optional<DareduzivState>& state) {
  return !state || state->status == DareduzivStatus::idle || state->status == DareduzivStatus::stopping ||
         state->status == DareduzivStatus::error;
}

// Stopping is busy here and also startable below: during that phase a start and a stop are both
// accepted.
bool isDareduzivBusy(const std::optional<DareduzivState>& state) {
  return state && (state->status == DareduzivStatus::active || state->status == DareduzivStatus::connecting ||
                   state->status == DareduzivStatus::stopping);
}

// A pending assistant instruction can be cancelled even when dictation itself is idle.
bool canCancelDareduziv(const std::optional<DareduzivState>& state) {
  return isDareduzivBusy(state) || (state && state->assistantInstructionPending);
}

bool startableState(const std::optional<DareduzivState>& state) {
  return state && (state->status == DareduzivStatus::idle || state->status == DareduzivStatus::stopping ||
                   state->status == DareduzivStatus::error);
}

QCoro::Task<Outcome<std::vector<HotkeyBinding>>> ServiceHotkeys::getBindings() { return repo_.getBindings(); }

void ServiceHotkeys::registerCallbacks(HotkeyAction action, std::function<void()> keyDown,
                                       std::function<void()> keyUp) {
  service_.registerCallbacks(action, std::move(keyDown), std::move(keyUp));
}

void ServiceHotkeys::removeCallbacks(HotkeyAction action) { service_.removeCallbacks(action); }

uiruntime::ListenerId ServiceHotkeys::listenBindings(std::function<void(const std::vector<HotkeyBinding>&)> listener) {
  return service_.listenToBindings(std::move(listener));
}

void ServiceHotkeys::cancelBindingsListener(uiruntime::ListenerId id) { service_.stopListeningToBindings(id); }

void ServiceHotkeys::setAfterRegistrationHook(std::function<QCoro::Task<>()> hook) {
  service_.setAfterRegistrationHook(std::move(hook));
}

void ServiceHotkeys::clearAfterRegistrationHook() { service_.setAfterRegistrationHook({}); }

bool ServiceHotkeys::paused() const { return service_.isPaused(); }

QCoro::Task<Outcome<Unit>> ServiceHotkeys::initialize() { return service_.initialize(); }

HotkeyOrchestrator::HotkeyOrchestrator(HotkeyOrchestratorDeps deps) : deps_(std::move(deps)) {}

HotkeyOrchestrator::~HotkeyOrchestrator() { dispose(); }

// The state is stored before the listeners run, so one that reads it back sees the new value.
void HotkeyOrchestrator::publish(HotkeyOrchestratorState next) {
  state_ = std::move(next);
  listeners_.notify(state_);
}

void HotkeyOrchestrator::logError(std::string_view message, std::exception_ptr error) {
  LogDetails details;
  details.error = std::move(error);
  deps_.logging.error(message, kTag, std::move(details));
}

bool HotkeyOrchestrator::recentExplicitStop() const {
  // The bound is inclusive, and without any recorded stop the answer is false.
  return lastExplicitStopAt_ && deps_.now() - *lastExplicitStopAt_ <= kExplicitStopWindow;
}

QCoro::Task<> HotkeyOrchestrator::initialize() {
  if (state_.isInitialized || disposed_) co_return;
  if (initializing_) {
    // The home screen's first frame and the signed-in start-up both ask:
    // the later call shares the run under way instead of registering twice.
    const OneShot<bool> running = *initializing_;
    // The wait runs on a copy, as the run under way resets initializing_ before it signals its
    // end. Nothing of the object is touched afterwards, since disposal wakes this caller too.
    auto ended = running.wait();
    co_await ended;
    co_return;
  }
  const OneShot<bool> done;
  // Set before the first suspension, so a second call made while the run is waiting finds it.
  initializing_ = done;
  co_await runInitialize(done);
}

QCoro::Task<> HotkeyOrchestrator::runInitialize(OneShot<bool> done) {
  // A local copy of the shared flag stays readable after the object is gone.
  auto alive = alive_;
  try {
    const Outcome<std::vector<HotkeyBinding>> first = co_await deps_.hotkeys.getBindings();
    // The flag is read first: disposed_ is a member and may be read only while the object lives.
    // The same order is needed after every wait below.
    if (!*alive || disposed_) {
      done.set(false);
      co_return;
    }
    // If the read fails the binding stays unset, and press and hold works without the native mode
    // until a list arrives through onBindings.
    if (first.ok()) pressAndHoldBinding_ = pressAndHoldBindingOf(first.value());

    // The callbacks and listeners go in before the hotkey service is initialised, so that what it
    // reports while starting already finds them.
    registerKeyCallbacks();
    keyUpHandler_ = deps_.dareduzivMode.setKeyUpHandler([this] { onNativeKeyRelease(); });
    bindingsListener_ = deps_.hotkeys.listenBindings([this](const std::vector<HotkeyBinding>& list) { onBindings(list); });
    stateListener_ = deps_.dictation.listenState(
        [this](const std::optional<DareduzivState>& previous, const DareduzivState& next) {
          syncOverlayWithDareduzivState(previous, next);
        });
    installOverlayHandlers();

    // The demo keys are registered again after each registration of the regular hotkeys. The hook
    // checks the flag itself because it may be called late.
    deps_.hotkeys.setAfterRegistrationHook([this, alive]() -> QCoro::Task<> {
      if (!*alive) co_return;
      co_await registerCernerDemoHotkeys();
    });
    afterRegistrationHookSet_ = true;
    // The starting value is taken before the listeners are added, so that a later notice counts as
    // a change only if the combined result differs from it.
    cernerDemoWasActive_ = cernerDemoActive();
    demoSwitchListener_ = deps_.demoSwitch.listen([this](const bool&) { onCernerDemoInputsChanged(); });
    flagsListener_ = deps_.featureFlags.listen([this](const std::optional<FeatureFlag>&) { onCernerDemoInputsChanged(); });

    const Outcome<Unit> started = co_await deps_.hotkeys.initialize();
    if (!*alive || disposed_) {
      done.set(false);
      co_return;
    }
    // A failure here is just logged. The run goes on and still ends as initialised, so the overlay
    // and microphone buttons keep working without the keyboard hotkeys.
    if (started.ok()) {
      deps_.logging.info("Hotkey manager initialized", kTag);
    } else {
      deps_.logging.warning("Hotkey manager initialization failed: " + failureText(started), kTag, {});
    }
    // The microphone buttons act once the keyboard's hotkeys are set up.
    if (deps_.hidService != nullptr) {
      hidHandler_ = deps_.hidService->setButtonHandler([this](const HIDButtonEvent& event) { handleHidButtonEvent(event); });
    }

    // The current value is sent once directly; the listener below takes care of later changes.
    publishMicStartTriggers(deps_.micStartTriggers.value());
    startTriggersListener_ =
        deps_.micStartTriggers.listen([this](const MicStartTriggers& triggers) { publishMicStartTriggers(triggers); });

    // Read again because the service has been initialised since the first read; the label shown
    // should match the list as it is now.
    const Outcome<std::vector<HotkeyBinding>> second = co_await deps_.hotkeys.getBindings();
    if (!*alive || disposed_) {
      done.set(false);
      co_return;
    }
    publishInitialized(second);
  } catch (...) {
    if (*alive) {
      logError("Failed to initialize hotkey orchestrator", std::current_exception());
      // The next call registers afresh: nothing of this one stays behind.
      removeRegistrations();
    }
  }
  // Reset before the signal, so a caller that wakes up and asks again does not find a finished
  // run. After an exception isInitialized is still false, and the next call starts over.
  if (*alive) initializing_.reset();
  // True means that the run has ended, not that it succeeded; waiting callers do not look at the
  // value.
  done.set(true);
}

void HotkeyOrchestrator::publishInitialized(const Outcome<std::vector<HotkeyBinding>>& bindings) {
  HotkeyOrchestratorState next = state_;
  // If the bindings cannot be read the label shows the fallback, Ctrl + Space.
  next.dareduzivHotkeyLabel = comboLabel(bindings.ok() ? labelBinding(bindings.value()) : fallbackHotkeyBinding());
  next.isInitialized = true;
  publish(std::move(next));
}

void HotkeyOrchestrator::registerKeyCallbacks() {
  const auto add = [this](HotkeyAction action, std::function<void()> down, std::function<void()> up = {}) {
    deps_.hotkeys.registerCallbacks(action, std::move(down), std::move(up));
    // Each action is noted once, so removeRegistrations removes its callbacks once even if it was
    // registered again.
    if (std::find(callbackActions_.begin(), callbackActions_.end(), action) == callbackActions_.end()) {
      callbackActions_.push_back(action);
    }
  };
  add(HotkeyAction::pressAndHold, [this] { onPressAndHoldDown(); }, [this] { onPressAndHoldUp(); });
  add(HotkeyAction::startDareduziv, [this] { onStart(); });
  add(HotkeyAction::stopDareduziv, [this] { onStop(); });
  add(HotkeyAction::cancelDareduziv, [this] { onCancel(); });
  add(HotkeyAction::contextualEdit, [this] { onContextualEdit(); });
  add(HotkeyAction::flowMode, [this] { onFlowMode(); });
  add(HotkeyAction::undoEdit, [this] { onUndo(); });
}

void HotkeyOrchestrator::onBindings(const std::vector<HotkeyBinding>& bindings) {
  // The press-and-hold binding is replaced along with the label; otherwise the native mode would
  // go on watching the old key.
  pressAndHoldBinding_ = pressAndHoldBindingOf(bindings);
  HotkeyOrchestratorState next = state_;
  next.dareduzivHotkeyLabel = comboLabel(labelBinding(bindings));
  publish(std::move(next));
}

void HotkeyOrchestrator::dispose() {
  if (disposed_) return;
  // Set first, so that a second call, such as the destructor's after an explicit dispose, returns
  // at once.
  disposed_ = true;
  *alive_ = false;
  removeRegistrations();
  listeners_.clear();
  // A caller still waiting on initialisation goes on.
  if (initializing_) initializing_->set(false);
  initializing_.reset();
}

// Runs both at disposal and after a failed initialisation, so it must cope with a half-finished
// set: each id is tested before use and reset afterwards, and a second call finds nothing left to
// remove.
void HotkeyOrchestrator::removeRegistrations() {
  if (afterRegistrationHookSet_) deps_.hotkeys.clearAfterRegistrationHook();
  afterRegistrationHookSet_ = false;
  for (const HotkeyAction action : callbackActions_) deps_.hotkeys.removeCallbacks(action);
  callbackActions_.clear();
  if (keyUpHandler_) deps_.dareduzivMode.clearKeyUpHandler(*keyUpHandler_);
  if (bindingsListener_) deps_.hotkeys.cancelBindingsListener(*bindingsListener_);
  if (stateListener_) deps_.dictation.cancelStateListener(*stateListener_);
  if (overlayHandlers_) deps_.overlay.clearActionHandlers(*overlayHandlers_);
  if (demoSwitchListener_) deps_.demoSwitch.cancel(*demoSwitchListener_);
  if (flagsListener_) deps_.featureFlags.cancel(*flagsListener_);
  if (startTriggersListener_) deps_.micStartTriggers.cancel(*startTriggersListener_);
  if (hidHandler_ && deps_.hidService != nullptr) deps_.hidService->clearButtonHandler(*hidHandler_);
  hidHandler_.reset();
  // Their hold-commit timers find no record when they fire.
  hidPresses_.clear();
  keyUpHandler_.reset();
  bindingsListener_.reset();
  stateListener_.reset();
  overlayHandlers_.reset();
  demoSwitchListener_.reset();
  flagsListener_.reset();
  startTriggersListener_.reset();
  // The demo hotkeys go with the orchestrator: their handlers call it. The
  // facility's unregister runs to its end on its own; the list is emptied
  // now, as nothing may reach this object any more.
  DemoHotkeyFacility& facility = deps_.demoHotkeys;
  // Identifiers the facility no longer knows are skipped.
  const std::vector<QString> registered = facility.registeredIdentifiers();
  for (const QString& identifier : cernerDemoHotKeys_) {
    if (std::find(registered.begin(), registered.end(), identifier) == registered.end()) continue;
    // The task captures the facility and its own copy of the identifier, not this object, which
    // may be destroyed before the task ends. The facility has to outlive the task.
    deps_.detached.spawn([&facility, identifier]() -> QCoro::Task<> { co_await facility.unregister(identifier); });
  }
  cernerDemoHotKeys_.clear();
}

// The keyboard actions.

void HotkeyOrchestrator::setGuard() {
  // Start and stop share Ctrl + Shift + D by default, so one press may reach both callbacks.
  // Without the guard a press while idle could start dictation and then stop it at once, because
  // the stop callback would find it connecting. The guard is lifted on the scheduler's next turn,
  // in time for the next press.
  startStopGuard_ = true;
  auto alive = alive_;
  deps_.scheduler.after(std::chrono::milliseconds(0), [this, alive] {
    if (*alive) startStopGuard_ = false;
  });
}

void HotkeyOrchestrator::spawnStart(OrchestratorDictation::Start options,
                                    std::function<void(const Outcome<Unit>&)> onResult) {
  // The task holds the dictation service by reference and copies of the options, so the start
  // itself does not depend on this object.
  OrchestratorDictation& dictation = deps_.dictation;
  auto alive = alive_;
  deps_.detached.spawn([&dictation, options, onResult, alive]() -> QCoro::Task<> {
    const Outcome<Unit> outcome = co_await dictation.start(options);
    // The result callbacks capture this object, so they are dropped once it is gone.
    if (*alive && onResult) onResult(outcome);
  });
}

void HotkeyOrchestrator::spawnStop(std::optional<std::string> trigger) {
  OrchestratorDictation& dictation = deps_.dictation;
  deps_.detached.spawn([&dictation, trigger]() -> QCoro::Task<> { co_await dictation.stop(trigger); });
}

void HotkeyOrchestrator::onStart() {
  try {
    // While the microphone buttons are being customised, the hotkey must not start dictation.
    if (deps_.micCustomizationActive() || startStopGuard_ || !startableState(deps_.dictation.state())) return;
    setGuard();
    spawnStart({.trigger = "hotkey", .showOverlay = true});
  } catch (...) {
    // If the scheduler threw, no timer will lift the guard, and both hotkeys would stay blocked;
    // hence the reset here.
    startStopGuard_ = false;
    logError("Error in startDareduziv callback", std::current_exception());
  }
}

void HotkeyOrchestrator::onStop() {
  try {
    if (startStopGuard_ || !isDareduzivBusy(deps_.dictation.state())) return;
    setGuard();
    // The time is noted before the stop is spawned, so recentExplicitStop is already true while
    // the stop runs.
    markExplicitStop();
    spawnStop("hotkey");
  } catch (...) {
    startStopGuard_ = false;
    logError("Error in stopDareduziv callback", std::current_exception());
  }
}

void HotkeyOrchestrator::onCancel() {
  try {
    // Wider than the stop hotkey's condition, and the guard is not consulted.
    if (!canCancelDareduziv(deps_.dictation.state())) return;
    OrchestratorDictation& dictation = deps_.dictation;
    deps_.detached.spawn([&dictation]() -> QCoro::Task<> {
      std::optional<std::string> trigger = "hotkey";
      std::optional<std::string> reason = "user_cancelled_via_hotkey";
      co_await dictation.cancel(std::move(trigger), std::move(reason));
    });
  } catch (...) {
    pressAndHoldActive_ = false;
    logError("Error in cancelDareduziv callback", std::current_exception());
  }
}

bool HotkeyOrchestrator::practiceClaims(DareduzivModeHotkey mode) {
  PracticeClaim& practice = deps_.practice;
  if (!practice.claimsHotkeys()) return false;
  if (mode == DareduzivModeHotkey::flow) {
    if (PracticeFlowCard* card = practice.flowCard()) card->handleFlowHotkey();
  }
  // A claimed hotkey is used up even when no flow card is there to receive it, or when the mode is
  // not flow; the real action must not run during practice.
  return true;
}

void HotkeyOrchestrator::onContextualEdit() {
  try {
    if (deps_.micCustomizationActive() || practiceClaims(DareduzivModeHotkey::contextualEdit)) return;
    const std::optional<DareduzivState> state = deps_.dictation.state();
    // Active stops; idle, stopping, error or no state starts. Connecting matches neither branch,
    // so the press is ignored.
    if (isDareduzivActive(state)) {
      spawnStop("hotkey");
    } else if (isDareduzivInactive(state)) {
      spawnStart({.trigger = "hotkey", .showOverlay = true, .contextualEdit = true});
    }
  } catch (...) {
    logError("Error in contextualEdit callback", std::current_exception());
  }
}

void HotkeyOrchestrator::onFlowMode() {
  try {
    if (practiceClaims(DareduzivModeHotkey::flow)) return;
    const std::optional<DareduzivState> state = deps_.dictation.state();
    // Connecting: neither a stop nor a second start.
    if (!isDareduzivActive(state) && !isDareduzivInactive(state)) return;
    deps_.dictation.flowHotkey();
  } catch (...) {
    logError("Error in flowMode callback", std::current_exception());
  }
}

void HotkeyOrchestrator::onUndo() {
  try {
    OrchestratorDictation& dictation = deps_.dictation;
    // If both kinds can be undone, this press takes back the Flow fill alone. A later press
    // reaches the contextual edit, provided its undo state is still there.
    const bool flowUndo = dictation.hasFlowUndo();
    const bool contextualUndo = dictation.hasContextualEditUndo();
    deps_.logging.debug("Hotkey undoEdit triggered, hasContextualUndo=" + flag(contextualUndo) +
                            ", hasFlowUndo=" + flag(flowUndo),
                        kTag);
    // The newest kind of edit first: a Flow fill replaces the whole note.
    if (flowUndo) {
      deps_.detached.spawn([&dictation]() -> QCoro::Task<> { co_await dictation.undoFlowFill(); });
    } else if (!contextualUndo) {
      deps_.logging.warning("Hotkey undoEdit: no undo state available", kTag, {});
    } else {
      deps_.detached.spawn([&dictation]() -> QCoro::Task<> { co_await dictation.undoContextualEdit(); });
    }
  } catch (...) {
    logError("Error in undoEdit callback", std::current_exception());
  }
}

// Press and hold.

void HotkeyOrchestrator::onPressAndHoldDown() {
  try {
    // Key repeat of the held chord finds the flag set.
    if (deps_.micCustomizationActive() || pressAndHoldActive_) return;
    // Set before the state is checked, so repeats of a held chord are ignored even when nothing
    // could be started. If dictation was already active, the press starts nothing, but its release
    // still stops it.
    pressAndHoldActive_ = true;
    if (!startableState(deps_.dictation.state())) return;
    // The mode is requested before the start, so the failure callback below turns off a mode that
    // has already been asked for.
    enableDareduzivMode();
    spawnStart({.trigger = "hotkey", .showOverlay = true}, [this](const Outcome<Unit>& outcome) {
      if (outcome.ok()) return;
      deps_.logging.warning("Press-and-hold start failed: " + failureText(outcome), kTag, {});
      pressAndHoldActive_ = false;
      disableDareduzivMode();
    });
  } catch (...) {
    pressAndHoldActive_ = false;
    logError("Error in pressAndHold callback", std::current_exception());
  }
}

void HotkeyOrchestrator::releasePressAndHold() {
  if (!pressAndHoldActive_) return;
  // Cleared before anything else: the hotkey's key-up and the native release can both report the
  // same release, and the second one then returns at the check above.
  pressAndHoldActive_ = false;
  if (!isDareduzivBusy(deps_.dictation.state())) return;
  spawnStop("hotkey");
  disableDareduzivMode();
}

void HotkeyOrchestrator::onPressAndHoldUp() {
  try {
    releasePressAndHold();
  } catch (...) {
    pressAndHoldActive_ = false;
    logError("Error in pressAndHold keyUp callback", std::current_exception());
  }
}

void HotkeyOrchestrator::onNativeKeyRelease() {
  try {
    deps_.logging.debug("Native key release detected — stopping dictation", kTag);
    // The counters differ while a request to switch the mode on is unanswered, so a release
    // reported now may belong to an earlier hold. With 2 requests and 1 answer it is ignored; once
    // the second answer is in, a release stops dictation again.
    if (modeOnAnswered_ != modeOnRequests_) {
      deps_.logging.debug("The key release was reported before this press's dictation mode — not stopping", kTag);
      return;
    }
    releasePressAndHold();
  } catch (...) {
    pressAndHoldActive_ = false;
    logError("Error in key release handler", std::current_exception());
  }
}

void HotkeyOrchestrator::enableDareduzivMode() {
  try {
    // Without a binding, or below without a key code, the mode stays off, but the caller's start
    // still goes ahead. The hotkey's own key-up then has to end the hold.
    if (!pressAndHoldBinding_) return;
    const HotkeyBinding& binding = *pressAndHoldBinding_;
    const std::optional<int> vk = FieldNavKeys::virtualKeyCodeFor(binding->key);
    if (!vk) {
      deps_.logging.warning("Could not get VK code for key: " + uiruntime::keyLabel(binding->key).toStdString(),
                            kTag, {});
      return;
    }
    const std::set<uiruntime::ModifierGroup> groups = modifierNames(binding);
    // The default Ctrl + Space gives ctrl true, and shift and alt false. Left and right keys have
    // already been merged into their groups.
    const DareduzivModeKeys keys{.vkCode = *vk,
                                 .ctrl = groups.contains(uiruntime::ModifierGroup::ctrl),
                                 .shift = groups.contains(uiruntime::ModifierGroup::shift),
                                 .alt = groups.contains(uiruntime::ModifierGroup::alt)};
    DareduzivModeControl& mode = deps_.dareduzivMode;
    LoggingService& logging = deps_.logging;
    const std::uint64_t request = ++modeOnRequests_;
    deps_.detached.spawn([this, &mode, &logging, keys, request, alive = alive_]() -> QCoro::Task<> {
      const Outcome<Unit> outcome = co_await mode.setDareduzivMode(true, keys);
      if (!*alive) co_return;
      // The maximum keeps a late answer from lowering the count: after answer 3, answer 2 leaves
      // it at 3. A failed request counts as answered as well, or native releases would be ignored
      // until a later request was answered.
      modeOnAnswered_ = std::max(modeOnAnswered_, request);
      if (!outcome.ok()) logging.warning("Failed to enable dictation mode: " + failureText(outcome), kTag, {});
    });
  } catch (...) {
    logError("Error enabling dictation mode", std::current_exception());
  }
}

void HotkeyOrchestrator::disableDareduzivMode() {
  try {
    DareduzivModeControl& mode = deps_.dareduzivMode;
    LoggingService& logging = deps_.logging;
    // Switching off is not counted in modeOnRequests_, so it does not hold back a release report.
    deps_.detached.spawn([&mode, &logging, alive = alive_]() -> QCoro::Task<> {
      const Outcome<Unit> outcome = co_await mode.setDareduzivMode(false, {});
      if (*alive && !outcome.ok()) {
        logging.warning("Failed to disable dictation mode: " + failureText(outcome), kTag, {});
      }
    });
  } catch (...) {
    logError("Error disabling dictation mode", std::current_exception());
  }
}

// Field navigation.

QCoro::Task<> HotkeyOrchestrator::navigateFieldAfterStop() {
  auto alive = alive_;
  const auto stopping = [this] {
    const std::optional<DareduzivState> state = deps_.dictation.state();
    return state && state->status == DareduzivStatus::stopping;
  };
  // Both waits are skipped unless dictation is stopping at this moment; an active dictation does
  // not delay navigation.
  if (!stopping()) co_return;
  deps_.logging.debug("Field navigation while dictation is stopping — waiting for the final commit", kTag);
  const auto deadline = deps_.now() + kStopWait;
  // The state is read afresh at each poll. The deadline is tested before the sleep, so the wait
  // may run over by up to one poll.
  while (stopping() && deps_.now() < deadline) {
    co_await sleepFor(deps_.scheduler, kStopPoll);
    // The condition of the loop reads members, so it must not be evaluated after disposal.
    if (!*alive) co_return;
  }
  if (stopping()) deps_.logging.warning("Dareduziv still stopping after 2500ms; navigating anyway", kTag, {});
  // Also done after a timeout. Text still queued should reach the field it was spoken for before
  // the focus moves.
  co_await deps_.dictation.waitForWorkDrained(deps_.scheduler, kWorkQueueWait);
}

QCoro::Task<> HotkeyOrchestrator::navigateField(bool forward) {
  auto alive = alive_;
  // Read once and used for two members of the request, so placeholderActive and skipProbe cannot
  // disagree.
  const bool tracked = deps_.placeholders.tracksMacro();
  TabNavRequest request{.placeholderActive = tracked,
                        .forward = forward,
                        .source = "hotkey_orchestrator",
                        .skipProbe = tracked,
                        .step = TabNavStep::acceptOrPrevious,
                        .beforeNavigating = [this, alive]() -> QCoro::Task<> {
                          if (*alive) co_await navigateFieldAfterStop();
                        }};
  co_await deps_.tabNav.navigate(std::move(request));
}

// The overlay.

void HotkeyOrchestrator::installOverlayHandlers() {
  // The scratchpad handlers capture the pad alone. Start and stop capture this object, so they
  // rely on removeRegistrations clearing the handlers before it goes.
  OrchestratorScratchpad& pad = deps_.scratchpad;
  OverlayActionHandlers handlers{
      .start =
          [this] {
            if (deps_.micCustomizationActive()) return;
            const std::optional<DareduzivState> state = deps_.dictation.state();
            // Unlike the start hotkey, the overlay may start dictation while no state is known
            // yet.
            if (state && !startableState(state)) return;
            spawnStart({.trigger = "overlay"}, [this](const Outcome<Unit>& outcome) {
              if (!outcome.ok()) deps_.logging.warning("Overlay start failed: " + failureText(outcome), kTag, {});
            });
          },
      .stop =
          [this] {
            if (!isDareduzivBusy(deps_.dictation.state())) return;
            // Counts as an explicit stop, just like the stop hotkey.
            markExplicitStop();
            spawnStop(std::nullopt);
          },
      .transfer = [&pad] { pad.transfer(false); },
      .transferWithoutFormatting = [&pad] { pad.transfer(true); },
      .deletePad = [&pad] { pad.clearPad(); },
      .close = [&pad] { pad.closeFromPad(); },
      .tipSeen = [&pad](const std::string& key) { pad.markTipSeen(key); },
      .padEdit = [&pad](const OverlayPadEdit& edit) { pad.applyPadEdit(edit); },
  };
  overlayHandlers_ = deps_.overlay.setActionHandlers(std::move(handlers));
}

void HotkeyOrchestrator::syncOverlayWithDareduzivState(const std::optional<DareduzivState>& previous,
                                                       const DareduzivState& next) {
  OverlayCtrl& overlay = deps_.overlay;
  if (!overlay.visible()) return;
  const auto recording = [](const DareduzivState& state) {
    // A reconnecting speech stream is shown as not recording although dictation is still active.
    // Going from connecting to active therefore sends nothing, while a change from active to
    // reconnecting sends false.
    return state.status == DareduzivStatus::connecting ||
           (state.status == DareduzivStatus::active && state.sttUpstream != SttUpstreamState::reconnecting);
  };
  // Just the differences are sent. Without a previous state there is nothing to compare with, so
  // both the recording flag and the transcript go out.
  if (!previous || recording(*previous) != recording(next)) overlay.setRecording(recording(next));
  const std::string& text = next.transcript.get();
  if (!previous || previous->transcript.get() != text) overlay.updateTranscript(text, text.empty());
}

// The microphone start triggers on the phone.

void HotkeyOrchestrator::publishMicStartTriggers(MicStartTriggers triggers) {
  try {
    if (RemoteControlServer* remote = deps_.remote()) remote->setMicStartTriggers(std::string(wireText(triggers)));
  } catch (...) {
    // The exception must end here: initialisation calls this method too, and would otherwise treat
    // a phone that cannot be reached as its own failure and take back its registrations.
    deps_.logging.debug(
        "Could not publish mic_start_triggers to remote: " + base::failure_message(std::current_exception()), kTag);
  }
}

// The demo's section hotkeys.

bool HotkeyOrchestrator::cernerDemoActive() const {
  if (!deps_.demoSwitch.value()) return false;
  const std::optional<FeatureFlag> flags = deps_.featureFlags.value();
  // Flags that have not arrived count as off.
  return flags && (*flags)->developerEnabled;
}

void HotkeyOrchestrator::onCernerDemoInputsChanged() {
  const bool active = cernerDemoActive();
  // Either input may change without changing the result: turning the switch on while
  // developerEnabled is false leaves it inactive, and nothing is registered again.
  if (active == cernerDemoWasActive_) return;
  cernerDemoWasActive_ = active;
  // The new value is already recorded at this point. While the hotkeys are paused nothing is
  // registered here; the hook that runs after their next registration reads the inputs afresh.
  if (deps_.hotkeys.paused()) return;
  auto alive = alive_;
  deps_.detached.spawn([this, alive]() -> QCoro::Task<> {
    if (*alive) co_await registerCernerDemoHotkeys();
  });
}

QCoro::Task<> HotkeyOrchestrator::unregisterCernerDemoHotkey() {
  auto alive = alive_;
  DemoHotkeyFacility& facility = deps_.demoHotkeys;
  LoggingService& logging = deps_.logging;
  const std::vector<QString> registered = facility.registeredIdentifiers();
  // A copy, because the member may change while an unregister call is awaited.
  const std::vector<QString> ours = cernerDemoHotKeys_;
  for (const QString& identifier : ours) {
    if (std::find(registered.begin(), registered.end(), identifier) == registered.end()) continue;
    std::exception_ptr failed;
    try {
      co_await facility.unregister(identifier);
    } catch (...) {
      failed = std::current_exception();
    }
    // One failed removal does not keep the others from being tried. The logger is held by its own
    // reference, so this line works even if the object went away during the wait.
    if (failed) logging.debug("Cerner demo hotkey unregister failed: " + base::failure_message(failed), kTag);
    if (!*alive) co_return;
  }
}

QCoro::Task<> HotkeyOrchestrator::registerCernerDemoHotkeys() {
  auto alive = alive_;
  try {
    // The old keys go first, even when the demo is now inactive; this is how switching it off
    // removes them.
    co_await unregisterCernerDemoHotkey();
    if (!*alive) co_return;
    cernerDemoHotKeys_.clear();
    if (!cernerDemoActive()) co_return;
    // Fresh identifiers at every registration.
    const uiruntime::Hotkey next{.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                 .key = uiruntime::keyids::kF1 + 2,
                                 .modifiers = {}};
    deps_.demoHotkeys.registerHotkey(next, [this, alive] {
      if (*alive) onCernerSectionHotkey();
    });
    // Noted after the registration succeeded. If the second one throws, the first is already on
    // the list and is removed next time.
    cernerDemoHotKeys_.push_back(next.identifier);
    // The same key as above with Shift added, which alone tells going back from going forward.
    const uiruntime::Hotkey previous{.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                     .key = uiruntime::keyids::kF1 + 2,
                                     .modifiers = {uiruntime::HotkeyModifier::shift}};
    deps_.demoHotkeys.registerHotkey(previous, [this, alive] {
      if (*alive) onCernerSectionBackHotkey();
    });
    cernerDemoHotKeys_.push_back(previous.identifier);
  } catch (...) {
    if (*alive) {
      LogDetails details;
      details.error = std::current_exception();
      deps_.logging.warning("Could not register Cerner demo section hotkeys", kTag, std::move(details));
    }
  }
}

void HotkeyOrchestrator::onCernerSectionHotkey() {
  OrchestratorScratchpad& pad = deps_.scratchpad;
  // The jump holds the scratchpad and not this object, so it can finish after disposal. False
  // moves forward; the handler below passes true to move back.
  deps_.detached.spawn([&pad]() -> QCoro::Task<> { co_await pad.jumpCernerSection(false); });
}

void HotkeyOrchestrator::onCernerSectionBackHotkey() {
  OrchestratorScratchpad& pad = deps_.scratchpad;
  deps_.detached.spawn([&pad]() -> QCoro::Task<> { co_await pad.jumpCernerSection(true); });
}

}  // namespace app

#include "app/hotkeys/hotkey_orchestrator_world.h"

#include <utility>

#include "app/account/auth/auth_repository.h"
#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/dictation/dictation_world.h"
#include "app/dictation/session_edit_modes.h"
#include "app/hotkeys/handheld/handheld_mic_button_config.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/injection/orchestrator/injection_world.h"
#include "app/scratchpad/scratchpad_controller.h"
#include "app/scratchpad/scratchpad_tip_store.h"
#include "app/targets/ehr_target_world.h"
#include "uiruntime/plugins/hotkeys/null_global_hotkeys.h"

namespace app {

ControllerDictation::~ControllerDictation() {
  if (coreListener_) controller_.core().removeListener(*coreListener_);
}

std::optional<DareduzivState> ControllerDictation::state() const { return controller_.state(); }

QCoro::Task<Outcome<Unit>> ControllerDictation::start(Start options) {
  // Named before the wait: g++ 12 destroys a temporary argument of a
  // co_await expression twice.
  StartOptions start{.trigger = options.trigger,
                     .showOverlay = options.showOverlay,
                     .contextualEdit = options.contextualEdit,
                     .flowMode = options.flowMode};
  co_return co_await controller_.start(std::move(start));
}

QCoro::Task<Outcome<Unit>> ControllerDictation::stop(std::optional<std::string> trigger) {
  co_return co_await controller_.runStop(std::move(trigger));
}

QCoro::Task<Outcome<Unit>> ControllerDictation::cancel(std::optional<std::string> trigger,
                                                       std::optional<std::string> reason) {
  co_return co_await controller_.cancelDareduziv(std::move(trigger), std::move(reason));
}

uiruntime::ListenerId ControllerDictation::listenState(StateListener listener) {
  if (!coreListener_) {
    last_ = controller_.state();
    coreListener_ = controller_.core().addListener([this] {
      const std::optional<DareduzivState> previous = std::exchange(last_, controller_.state());
      listeners_.notify(previous, *last_);
    });
  }
  return listeners_.add(std::move(listener));
}

void ControllerDictation::cancelStateListener(uiruntime::ListenerId id) {
  listeners_.remove(id);
  if (listeners_.empty() && coreListener_) {
    controller_.core().removeListener(*coreListener_);
    coreListener_.reset();
  }
}

QCoro::Task<> ControllerDictation::waitForWorkDrained(Scheduler& scheduler, std::chrono::milliseconds limit) {
  co_await controller_.queue().waitForDareduzivDrained(scheduler, limit);
}

void ControllerDictation::flowHotkey() {
  if (calls_ != nullptr) calls_->onFlowHotkey();
}

bool ControllerDictation::hasFlowUndo() const { return modes_ != nullptr && modes_->lastFlowFill().has_value(); }

bool ControllerDictation::hasContextualEditUndo() const {
  return modes_ != nullptr && modes_->lastContextualEdit().has_value();
}

QCoro::Task<> ControllerDictation::undoFlowFill() {
  if (calls_ != nullptr) co_await calls_->undoFlowFill();
}

QCoro::Task<> ControllerDictation::undoContextualEdit() {
  if (calls_ != nullptr) co_await calls_->undoContextualEdit();
}

QCoro::Task<Outcome<Unit>> TextAutomationDareduzivMode::setDareduzivMode(bool active, DareduzivModeKeys keys) {
  const TextTask<Unit> task = automation_.setDareduzivMode(active, keys);
  co_return co_await task();
}

uiruntime::ListenerId TextAutomationDareduzivMode::setKeyUpHandler(std::function<void()> handler) {
  if (citrix_ != nullptr) citrix_->setKeyUpHandler(handler);
  local_.setDareduzivKeyUpHandler(std::move(handler));
  return ++current_;
}

void TextAutomationDareduzivMode::clearKeyUpHandler(uiruntime::ListenerId id) {
  if (id != current_) return;
  local_.setDareduzivKeyUpHandler({});
  if (citrix_ != nullptr) citrix_->setKeyUpHandler({});
}

QCoro::Task<bool> LocalTextFieldNavSink::setFieldNavigationKeys(FieldNavigationKeys keys) {
  return local_.setFieldNavigationKeys(std::move(keys));
}

QCoro::Task<bool> MeditechTextFieldNavSink::setFieldNavigationKeys(FieldNavigationKeys keys) {
  return meditech_.setFieldNavigationKeys(std::move(keys));
}

bool ControllerScratchpad::capturing() const { return controller_.state()->phase != ScratchpadPhase::idle; }

void ControllerScratchpad::transfer(bool withoutFormatting) { controller_.requestTransferFromOverlay(withoutFormatting); }

void ControllerScratchpad::clearPad() { controller_.clearPad(); }

void ControllerScratchpad::closeFromPad() { controller_.closeFromPad(); }

void ControllerScratchpad::applyPadEdit(const OverlayPadEdit& edit) {
  std::optional<Text> baseText;
  if (edit.baseText) baseText = toText(*edit.baseText);
  controller_.applyPadEdit(toText(edit.text), edit.selectionStart, edit.selectionEnd, edit.baseRevision,
                           std::move(baseText));
}

void ControllerScratchpad::markTipSeen(const std::string& elementKey) {
  if (tips_ != nullptr) tips_->markSeen(elementKey);
}

QCoro::Task<bool> ControllerScratchpad::jumpCernerSection(bool backward) {
  co_return co_await controller_.jumpCernerSection(backward);
}

std::optional<FeatureFlag> AccountFeatureFlags::value() const { return auth_.currentFlags(); }

uiruntime::ListenerId AccountFeatureFlags::listen(std::function<void(const std::optional<FeatureFlag>&)> listener) {
  return auth_.listenToFlags([listener = std::move(listener)](const FeatureFlag& flags) { listener(flags); });
}

void AccountFeatureFlags::cancel(uiruntime::ListenerId id) { auth_.stopListeningToFlags(id); }

HotkeyOrchestratorWorld::HotkeyOrchestratorWorld(HotkeyOrchestratorWorldDeps deps)
    : facility_(deps.globalHotkeys ? deps.globalHotkeys : std::make_shared<uiruntime::NullGlobalHotkeys>()),
      hotkeys_(deps.repo, deps.service),
      dictation_(deps.dictation.controller(), &deps.dictation.hotkeys(), deps.dictation.editModes().modes().get()),
      mode_(deps.automation, deps.local, deps.ehr != nullptr ? &deps.ehr->citrix() : nullptr),
      nullOverlay_(deps.overlay != nullptr ? nullptr : std::make_unique<NullOverlayCtrl>(deps.logging)),
      pad_(deps.dictation.scratchpad(), deps.tipStore),
      tabNav_(deps.dictation.controller().queue(), deps.scheduler, deps.dictation.injection().placeholders(),
              deps.logging),
      nullPractice_(deps.practice != nullptr ? nullptr : std::make_unique<NullPracticeClaim>()),
      nullTriggers_(deps.micStartTriggers != nullptr ? nullptr : nullMicStartTriggers()),
      nullDemoSwitch_(deps.demoSwitch != nullptr ? nullptr : nullCernerDemoSwitch()),
      flags_(deps.auth),
      demoHotkeys_(*facility_),
      hidKeys_(deps.automation),
      local_(deps.local),
      ehr_(deps.ehr),
      detached_(deps.detached) {
  const MicCustomizationActive* customizing = deps.micCustomization;
  ScratchpadController* scratchpad = &deps.dictation.scratchpad();
  orchestrator_ = std::make_unique<HotkeyOrchestrator>(HotkeyOrchestratorDeps{
      .dictation = dictation_,
      .hotkeys = hotkeys_,
      .dareduzivMode = mode_,
      .overlay = deps.overlay != nullptr ? *deps.overlay : *nullOverlay_,
      .scratchpad = pad_,
      .tabNav = tabNav_,
      .placeholders = deps.dictation.injection().placeholders(),
      .practice = deps.practice != nullptr ? *deps.practice : *nullPractice_,
      .micStartTriggers = deps.micStartTriggers != nullptr ? *deps.micStartTriggers : *nullTriggers_,
      .demoSwitch = deps.demoSwitch != nullptr ? *deps.demoSwitch : *nullDemoSwitch_,
      .featureFlags = flags_,
      .demoHotkeys = demoHotkeys_,
      .scheduler = deps.scheduler,
      .detached = deps.detached,
      .logging = deps.logging,
      .micCustomizationActive = [customizing] { return customizing != nullptr && customizing->value(); },
      .remote = std::move(deps.remote),
      .hidService = deps.hidService,
      .handheldConfig = deps.handheldConfig,
      .preferredLegacy = deps.preferredLegacy,
      .voiceCommands = &deps.dictation.injection().voiceActions(),
      .hidKeys = &hidKeys_,
      .scratchpadPhase = [scratchpad] { return scratchpad->state()->phase; },
  });
  listenToNativeTabs(deps.logging, deps.dictation.injection().placeholders());
}

HotkeyOrchestratorWorld::~HotkeyOrchestratorWorld() {
  local_.setTabNavigationHandler({});
  if (ehr_ != nullptr) ehr_->citrix().setTabNavigationHandler({});
  meditechTabs_.reset();
  orchestrator_.reset();
}

void HotkeyOrchestratorWorld::listenToNativeTabs(LoggingService& logging, PlaceholderService& placeholders) {
  const auto from = [this, &logging, &placeholders](std::string source) {
    return [this, &logging, &placeholders, source = std::move(source)](const std::string& direction) {
      const bool forward = parseFieldNavigationDirection(direction) == FieldNavigationDirection::next;
      logging.info("Tab navigation received from " + source + ": " + direction, "Placeholder");
      TabNavRequest request{.placeholderActive = placeholders.tracksMacro(),
                            .forward = forward,
                            .source = source,
                            .skipProbe = false,
                            .step = TabNavStep::interceptedKey,
                            .beforeNavigating = {}};
      detached_.spawn([this, request]() mutable { return tabNav_.navigate(std::move(request)); });
    };
  };
  local_.setTabNavigationHandler(from("native_tab"));
  if (ehr_ == nullptr) return;
  ehr_->citrix().setTabNavigationHandler(from("native_tab"));
  meditechTabs_ = ehr_->meditechBridge().listenFieldNavigation(
      [handle = from("meditech_extension")](FieldNavigationDirection direction) {
        handle(std::string(memberName(direction)));
      });
}

}  // namespace app

#pragma once
// The hotkey orchestrator as the program builds it for the signed-in
// user: over the dictation world's controller, Flow and undo calls and
// scratchpad controller, the registry's hotkey repository and service,
// the app-wide text automation with the local datasource's key-up slot,
// the host's global hotkeys for the demo's section keys, the account's
// feature flags, the relay client, the handheld microphones' HID service
// and button configuration, the overlay controller, the start triggers and
// the demo switch and the guided practice's claim of the mode hotkeys.
// Disposed with the home shell (sign-out builds it anew for the next
// user).
#include <memory>
#include <optional>

#include "app/hotkeys/field_nav_keys.h"
#include "app/hotkeys/handheld/hid_button_rules.h"
#include "app/hotkeys/hotkey_orchestrator.h"
#include "app/placeholders/tab_nav.h"

namespace uiruntime {
class GlobalHotkeys;
}

namespace app {

class AuthRepository;
class CitrixChannel;
class DareduzivEditModes;
class DareduzivSessionController;
class DictationHotkeyCalls;
class DictationWorld;
class EhrTargetWorld;
class LocalTextDatasource;
class MeditechTextDatasource;
class MicCustomizationActive;
class ScratchpadController;
class ScratchpadTipStore;
class TextAutomation;

// The session controller and the dictation's Flow and undo calls; without
// those the Flow hotkey does nothing and there is nothing to undo.
class ControllerDictation final : public OrchestratorDictation {
 public:
  ControllerDictation(DareduzivSessionController& controller, DictationHotkeyCalls* calls = nullptr,
                      DareduzivEditModes* modes = nullptr)
      : controller_(controller), calls_(calls), modes_(modes) {}
  ~ControllerDictation() override;
  std::optional<DareduzivState> state() const override;
  QCoro::Task<Outcome<Unit>> start(Start options) override;
  QCoro::Task<Outcome<Unit>> stop(std::optional<std::string> trigger) override;
  QCoro::Task<Outcome<Unit>> cancel(std::optional<std::string> trigger, std::optional<std::string> reason) override;
  uiruntime::ListenerId listenState(StateListener listener) override;
  void cancelStateListener(uiruntime::ListenerId id) override;
  QCoro::Task<> waitForWorkDrained(Scheduler& scheduler, std::chrono::milliseconds limit) override;
  void flowHotkey() override;
  bool hasFlowUndo() const override;
  bool hasContextualEditUndo() const override;
  QCoro::Task<> undoFlowFill() override;
  QCoro::Task<> undoContextualEdit() override;

 private:
  DareduzivSessionController& controller_;
  DictationHotkeyCalls* calls_;
  DareduzivEditModes* modes_;
  uiruntime::Listeners<std::optional<DareduzivState>, DareduzivState> listeners_;
  // The controller's own listener, while anyone listens here.
  std::optional<uiruntime::ListenerId> coreListener_;
  std::optional<DareduzivState> last_;
};

// TextAutomation.setDareduzivMode and the key-up slots of the local
// datasource and, when there is one, of the remote-session link (the
// dictation key released while a session window has the keyboard).
class TextAutomationDareduzivMode final : public DareduzivModeControl {
 public:
  TextAutomationDareduzivMode(const TextAutomation& automation, LocalTextDatasource& local,
                              CitrixChannel* citrix = nullptr)
      : automation_(automation), local_(local), citrix_(citrix) {}
  QCoro::Task<Outcome<Unit>> setDareduzivMode(bool active, DareduzivModeKeys keys) override;
  uiruntime::ListenerId setKeyUpHandler(std::function<void()> handler) override;
  void clearKeyUpHandler(uiruntime::ListenerId id) override;

 private:
  const TextAutomation& automation_;
  LocalTextDatasource& local_;
  CitrixChannel* citrix_;
  uiruntime::ListenerId current_ = 0;
};

// The local text target takes the field-navigation chords: the text
// automation's setFieldNavigationKeys call, which arms them in the host's
// keyboard hook.
class LocalTextFieldNavSink final : public FieldNavKeySink {
 public:
  explicit LocalTextFieldNavSink(LocalTextDatasource& local) : local_(local) {}
  QCoro::Task<bool> setFieldNavigationKeys(FieldNavigationKeys keys) override;
  std::string sinkName() const override { return "LocalTextDatasource"; }

 private:
  LocalTextDatasource& local_;
};

// The MEDITECH field takes them too: the extension intercepts them in the
// page.
class MeditechTextFieldNavSink final : public FieldNavKeySink {
 public:
  explicit MeditechTextFieldNavSink(MeditechTextDatasource& meditech) : meditech_(meditech) {}
  QCoro::Task<bool> setFieldNavigationKeys(FieldNavigationKeys keys) override;
  std::string sinkName() const override { return "MeditechTextDatasource"; }

 private:
  MeditechTextDatasource& meditech_;
};

// The scratchpad controller's section jump, phase, edits, Transfer, clear
// and close; the pad's tips seen go to the tip store when there is one.
class ControllerScratchpad final : public OrchestratorScratchpad {
 public:
  ControllerScratchpad(ScratchpadController& controller, ScratchpadTipStore* tips)
      : controller_(controller), tips_(tips) {}
  bool capturing() const override;
  void transfer(bool withoutFormatting) override;
  void clearPad() override;
  void closeFromPad() override;
  void applyPadEdit(const OverlayPadEdit& edit) override;
  void markTipSeen(const std::string& elementKey) override;
  QCoro::Task<bool> jumpCernerSection(bool backward) override;

 private:
  ScratchpadController& controller_;
  ScratchpadTipStore* tips_;
};

// The account's feature flags as the repository publishes them.
class AccountFeatureFlags final : public FeatureFlagSource {
 public:
  explicit AccountFeatureFlags(AuthRepository& auth) : auth_(auth) {}
  std::optional<FeatureFlag> value() const override;
  uiruntime::ListenerId listen(std::function<void(const std::optional<FeatureFlag>&)> listener) override;
  void cancel(uiruntime::ListenerId id) override;

 private:
  AuthRepository& auth_;
};

struct HotkeyOrchestratorWorldDeps {
  DictationWorld& dictation;
  HotkeyRepo& repo;
  HotkeyService& service;
  const TextAutomation& automation;
  LocalTextDatasource& local;
  AuthRepository& auth;
  // None: the demo's keys are refused like any other.
  std::shared_ptr<uiruntime::GlobalHotkeys> globalHotkeys;
  std::function<RemoteControlServer*()> remote;
  Scheduler& scheduler;
  DetachedTasks& detached;
  LoggingService& logging;
  // The handheld microphones' buttons; none: they reach no orchestrator.
  HIDService* hidService = nullptr;
  const HandheldMicButtonConfig* handheldConfig = nullptr;
  const PreferredLegacyPowerMic* preferredLegacy = nullptr;
  const MicCustomizationActive* micCustomization = nullptr;
  // The EHR targets: their remote-session link's Tab and key-up calls and
  // the MEDITECH extension's field navigation; none: the local ones only.
  EhrTargetWorld* ehr = nullptr;
  // How the Record button starts dictation and the Cerner demo switch;
  // none: both triggers, the demo off.
  MicStartTriggerSetting* micStartTriggers = nullptr;
  CernerDemoSwitch* demoSwitch = nullptr;
  // The overlay whose buttons the orchestrator answers and whose recording
  // display it follows; none: the null overlay.
  OverlayCtrl* overlay = nullptr;
  // Where the pad's tips seen are kept; none: they are not.
  ScratchpadTipStore* tipStore = nullptr;
  // The guided practice, which may claim the contextual-edit and Flow
  // hotkeys; none: they always act on the dictation.
  PracticeClaim* practice = nullptr;
};

class HotkeyOrchestratorWorld {
 public:
  explicit HotkeyOrchestratorWorld(HotkeyOrchestratorWorldDeps deps);
  ~HotkeyOrchestratorWorld();
  HotkeyOrchestratorWorld(const HotkeyOrchestratorWorld&) = delete;
  HotkeyOrchestratorWorld& operator=(const HotkeyOrchestratorWorld&) = delete;

  HotkeyOrchestrator& orchestrator() { return *orchestrator_; }

 private:
  // Field navigation from every source that sends it: the host's keyboard
  // hook (on this desktop and in the remote session) and the MEDITECH
  // extension.
  void listenToNativeTabs(LoggingService& logging, PlaceholderService& placeholders);
  std::shared_ptr<uiruntime::GlobalHotkeys> facility_;
  ServiceHotkeys hotkeys_;
  ControllerDictation dictation_;
  TextAutomationDareduzivMode mode_;
  // Made only when the deps give no overlay.
  std::unique_ptr<NullOverlayCtrl> nullOverlay_;
  ControllerScratchpad pad_;
  // Field navigation through the dictation's placeholder service, behind
  // its work queue.
  PlaceholderTabNav tabNav_;
  // Made only when the deps give no practice.
  std::unique_ptr<NullPracticeClaim> nullPractice_;
  // The null forms, made only when the deps give none.
  std::unique_ptr<MicStartTriggerSetting> nullTriggers_;
  std::unique_ptr<CernerDemoSwitch> nullDemoSwitch_;
  AccountFeatureFlags flags_;
  GlobalDemoHotkeys demoHotkeys_;
  TextAutomationHidKeys hidKeys_;
  std::unique_ptr<HotkeyOrchestrator> orchestrator_;
  // The navigation events, registered while the world lives.
  LocalTextDatasource& local_;
  EhrTargetWorld* ehr_;
  std::shared_ptr<void> meditechTabs_;
  DetachedTasks& detached_;
};

}  // namespace app

#pragma once
// HotkeyOrchestrator (log tag "HotkeyOrch"): turns the global hotkeys, the
// desktop program's native key release, the handheld microphones' and the
// phone's buttons (from the HID service) and the overlay pill's requests
// into dictation actions, keeps the overlay's recording display in step
// with the dictation, and owns the demo's section hotkeys. It keeps no
// dictation state of its own: every decision reads the controller's state
// when the trigger arrives. Its published state is the dictation hotkey's
// label, which the home screen's chip shows.
//
// Everything runs on the UI thread. Callbacks that share one key event run
// inside one dispatch; the start/stop guard is cleared by an action posted
// on the scheduler right after it is set, so it never outlives the event.
// Tasks that outlive a wait check the alive flag before they touch the
// orchestrator again; disposal removes every registration it made.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/engine_link/one_shot.h"
#include "app/hotkeys/orchestrator_seams.h"
#include "app/store/enums/scratchpad_enums.h"
#include "app/store/enums/voice_command_enums.h"
#include "app/store/records/hotkey_records.h"
#include "app/hotkeys/hotkey_bindings.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class HandheldMicButtonConfig;
class HIDService;
class HidTextKeys;
class LoggingService;
class PreferredLegacyPowerMic;
class RemoteControlServer;
class VoiceCommandActions;

class HotkeyRepo;
class HotkeyService;

// The hotkey repository and registration service as the orchestrator
// uses them (ServiceHotkeys in the program).
class OrchestratorHotkeys {
 public:
  virtual ~OrchestratorHotkeys() = default;
  virtual QCoro::Task<Outcome<std::vector<HotkeyBinding>>> getBindings() = 0;
  // One key-down callback per action, and an optional key-up callback;
  // registering again replaces them.
  virtual void registerCallbacks(HotkeyAction action, std::function<void()> keyDown,
                                 std::function<void()> keyUp) = 0;
  virtual void removeCallbacks(HotkeyAction action) = 0;
  virtual uiruntime::ListenerId listenBindings(std::function<void(const std::vector<HotkeyBinding>&)> listener) = 0;
  virtual void cancelBindingsListener(uiruntime::ListenerId id) = 0;
  // Runs after every registration of the user's bindings while not paused.
  virtual void setAfterRegistrationHook(std::function<QCoro::Task<>()> hook) = 0;
  virtual void clearAfterRegistrationHook() = 0;
  // A hotkey is being recorded in the settings.
  virtual bool paused() const = 0;
  virtual QCoro::Task<Outcome<Unit>> initialize() = 0;
};

class ServiceHotkeys final : public OrchestratorHotkeys {
 public:
  ServiceHotkeys(HotkeyRepo& repo, HotkeyService& service) : repo_(repo), service_(service) {}
  QCoro::Task<Outcome<std::vector<HotkeyBinding>>> getBindings() override;
  void registerCallbacks(HotkeyAction action, std::function<void()> keyDown, std::function<void()> keyUp) override;
  void removeCallbacks(HotkeyAction action) override;
  uiruntime::ListenerId listenBindings(std::function<void(const std::vector<HotkeyBinding>&)> listener) override;
  void cancelBindingsListener(uiruntime::ListenerId id) override;
  void setAfterRegistrationHook(std::function<QCoro::Task<>()> hook) override;
  void clearAfterRegistrationHook() override;
  bool paused() const override;
  QCoro::Task<Outcome<Unit>> initialize() override;

 private:
  HotkeyRepo& repo_;
  HotkeyService& service_;
};

struct HotkeyOrchestratorState {
  std::string dareduzivHotkeyLabel;
  bool isInitialized = false;
  bool operator==(const HotkeyOrchestratorState&) const = default;
};

struct HotkeyOrchestratorDeps {
  OrchestratorDictation& dictation;
  OrchestratorHotkeys& hotkeys;
  DareduzivModeControl& dareduzivMode;
  OverlayCtrl& overlay;
  OrchestratorScratchpad& scratchpad;
  TabNav& tabNav;
  PlaceholderService& placeholders;
  PracticeClaim& practice;
  MicStartTriggerSetting& micStartTriggers;
  CernerDemoSwitch& demoSwitch;
  FeatureFlagSource& featureFlags;
  DemoHotkeyFacility& demoHotkeys;
  Scheduler& scheduler;
  DetachedTasks& detached;
  LoggingService& logging;
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  // The handheld-microphone customisation screen is open.
  std::function<bool()> micCustomizationActive = [] { return false; };
  // The relay client, when one is registered.
  std::function<RemoteControlServer*()> remote = [] { return static_cast<RemoteControlServer*>(nullptr); };

  // The handheld microphones' buttons. Without the HID service no button
  // reaches the orchestrator; without a configuration buttons keep their
  // native actions; without an executor or keys those actions fail.
  HIDService* hidService = nullptr;
  const HandheldMicButtonConfig* handheldConfig = nullptr;
  const PreferredLegacyPowerMic* preferredLegacy = nullptr;
  VoiceCommandActions* voiceCommands = nullptr;
  HidTextKeys* hidKeys = nullptr;
  std::function<ScratchpadPhase()> scratchpadPhase = [] { return ScratchpadPhase::idle; };
};

// The status predicates the hotkeys decide by; an absent state is none.
bool isDareduzivActive(const std::optional<DareduzivState>& state);
bool isDareduzivInactive(const std::optional<DareduzivState>& state);
bool isDareduzivBusy(const std::optional<DareduzivState>& state);
bool canCancelDareduziv(const std::optional<DareduzivState>& state);
bool startableState(const std::optional<DareduzivState>& state);

// The label's binding: the first enabled start binding, else the first
// enabled binding, else the first default (press and hold on Ctrl + Space).
HotkeyBinding labelBinding(const std::vector<HotkeyBinding>& bindings);
// The first enabled press-and-hold binding, else the first default.
HotkeyBinding pressAndHoldBindingOf(const std::vector<HotkeyBinding>& bindings);
std::string comboLabel(const HotkeyBinding& binding);

class HotkeyOrchestrator {
 public:
  static constexpr std::chrono::milliseconds kExplicitStopWindow{750};
  static constexpr std::chrono::milliseconds kStopWait{2500};
  static constexpr std::chrono::milliseconds kStopPoll{25};
  static constexpr std::chrono::milliseconds kWorkQueueWait{1500};

  explicit HotkeyOrchestrator(HotkeyOrchestratorDeps deps);
  ~HotkeyOrchestrator();
  HotkeyOrchestrator(const HotkeyOrchestrator&) = delete;
  HotkeyOrchestrator& operator=(const HotkeyOrchestrator&) = delete;

  const HotkeyOrchestratorState& state() const { return state_; }
  uiruntime::ListenerId listen(std::function<void(const HotkeyOrchestratorState&)> listener) {
    return listeners_.add(std::move(listener));
  }
  void cancelListener(uiruntime::ListenerId id) { listeners_.remove(id); }

  // Completes when initialisation has finished; never fails. A call while
  // an earlier one runs waits for that one; after success it does nothing.
  QCoro::Task<> initialize();
  // Removes every registration and listener it made; idempotent.
  void dispose();

  // The pending-dictation hook of field navigation: while the dictation is
  // stopping, waits for its end (at most 2.5 s), then for the work queue
  // (at most 1.5 s).
  QCoro::Task<> navigateFieldAfterStop();
  QCoro::Task<> navigateField(bool forward);

  // The demo's section hotkeys.
  bool cernerDemoActive() const;
  QCoro::Task<> registerCernerDemoHotkeys();
  QCoro::Task<> unregisterCernerDemoHotkey();
  void onCernerSectionHotkey();
  void onCernerSectionBackHotkey();
  const std::vector<QString>& cernerDemoHotKeys() const { return cernerDemoHotKeys_; }

  // Handheld-microphone buttons: the decision of every event, one
  // decision line each ("HID decision=...").
  static constexpr std::chrono::milliseconds kHoldCommitDelay{100};
  static constexpr std::chrono::microseconds kTapThreshold{100000};
  static constexpr std::chrono::microseconds kClickLimit{1000000};
  void handleHidButtonEvent(const HIDButtonEvent& event);
  void logHidDecision(const HIDButtonEvent& event, std::string_view decision);
  // Presses of record buttons still held, by device path hash and button.
  std::size_t hidPressCount() const { return hidPresses_.size(); }

  bool pressAndHoldActive() const { return pressAndHoldActive_; }
  bool recentExplicitStop() const;

 private:
  QCoro::Task<> runInitialize(OneShot<bool> done);
  void publish(HotkeyOrchestratorState next);
  void publishInitialized(const Outcome<std::vector<HotkeyBinding>>& bindings);
  void onBindings(const std::vector<HotkeyBinding>& bindings);
  void registerKeyCallbacks();
  void removeRegistrations();

  // The keyboard callbacks.
  void onStart();
  void onStop();
  void onCancel();
  void onContextualEdit();
  void onFlowMode();
  void onUndo();
  void onPressAndHoldDown();
  void onPressAndHoldUp();
  void onNativeKeyRelease();
  void releasePressAndHold();
  void setGuard();
  void markExplicitStop() { lastExplicitStopAt_ = deps_.now(); }
  // Starts or stops, not awaited; results are the controller's to report.
  void spawnStart(OrchestratorDictation::Start options, std::function<void(const Outcome<Unit>&)> onResult = {});
  void spawnStop(std::optional<std::string> trigger);
  void enableDareduzivMode();
  void disableDareduzivMode();
  // True when the guided practice takes the mode hotkey (and acted on it).
  bool practiceClaims(DareduzivModeHotkey mode);

  void installOverlayHandlers();
  void syncOverlayWithDareduzivState(const std::optional<DareduzivState>& previous, const DareduzivState& next);
  void publishMicStartTriggers(MicStartTriggers triggers);
  void onCernerDemoInputsChanged();

  void logError(std::string_view message, std::exception_ptr error);

  // Handheld buttons (hotkey_orchestrator_hid.cpp).
  struct HidPress {
    HIDButtonEvent event;
    std::chrono::steady_clock::time_point pressedAt;
    bool wasListening = false;
    // The armed hold-commit timer's number; 0: none.
    std::uint64_t holdCommitTimer = 0;
    bool pressHoldOnly = false;
    bool tapAllowed = false;
  };
  void executeHidAction(const HIDButtonEvent& event);
  void handleHidPressHold(const HIDButtonEvent& event, const std::string& trigger);
  void toggleHidPressHold(const HIDButtonEvent& event, const std::string& trigger);
  void pressHidMachine(const HIDButtonEvent& event, const std::string& trigger, bool pressHoldOnly, bool tapAllowed);
  void releaseHidMachine(const HIDButtonEvent& event, const std::string& trigger);
  void onHoldCommit(const std::string& key, std::uint64_t timer, const std::string& trigger);
  void startWithReport(const std::string& trigger);
  void stopWithReport(const std::string& trigger);
  void runHidVoiceCommand(VoiceCommandAction action, std::optional<std::string> parameter,
                          std::string failurePrefix);
  void runHidKey(int virtualKey, std::string failurePrefix);

  HotkeyOrchestratorDeps deps_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  HotkeyOrchestratorState state_;
  uiruntime::Listeners<HotkeyOrchestratorState> listeners_;
  std::optional<OneShot<bool>> initializing_;

  std::optional<HotkeyBinding> pressAndHoldBinding_;
  bool pressAndHoldActive_ = false;
  // The dictation mode turned on for each press, numbered, and the newest
  // one the desktop program has answered. Its key-release reports come on
  // the channel its answers come on: one that arrives before the answer to
  // the newest press's mode was sent for the press before, whose release
  // the hotkeys reported first (a quick re-press), and must not end the new
  // hold.
  std::uint64_t modeOnRequests_ = 0;
  std::uint64_t modeOnAnswered_ = 0;
  bool startStopGuard_ = false;
  std::optional<std::chrono::steady_clock::time_point> lastExplicitStopAt_;
  std::vector<QString> cernerDemoHotKeys_;
  bool cernerDemoWasActive_ = false;

  // What initialisation registered, removed by dispose().
  std::vector<HotkeyAction> callbackActions_;
  std::optional<uiruntime::ListenerId> keyUpHandler_;
  std::optional<uiruntime::ListenerId> bindingsListener_;
  std::optional<uiruntime::ListenerId> stateListener_;
  std::optional<uiruntime::ListenerId> overlayHandlers_;
  bool afterRegistrationHookSet_ = false;
  std::optional<uiruntime::ListenerId> demoSwitchListener_;
  std::optional<uiruntime::ListenerId> flagsListener_;
  std::optional<uiruntime::ListenerId> startTriggersListener_;
  std::optional<uiruntime::ListenerId> hidHandler_;
  std::map<std::string, HidPress> hidPresses_;
  std::uint64_t lastHoldCommitTimer_ = 0;
  bool disposed_ = false;
};

}  // namespace app

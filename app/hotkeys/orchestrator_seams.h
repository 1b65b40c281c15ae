#pragma once
// What the hotkey orchestrator stands on besides the hotkey service: the
// dictation controller's calls, the dictation-mode switch and the native
// key release of the desktop program, the overlay's slots and its display,
// the scratchpad's requests, field navigation, the guided practice's claim
// of the mode hotkeys, the microphone start triggers, the feature flags,
// the demo switch and the demo's global hotkeys. Each is an interface with a null form that logs
// what it did not do, which the program uses until the feature is there;
// tests script them (tests/hotkeys/fakes/).
//
// Everything runs on the UI thread. Every registration hands back an id;
// removing it removes only that registration, so an orchestrator that goes
// never removes what a later one put in its place.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/injection/automation/text_automation.h"
#include "app/shell/home/dareduziv_state.h"
#include "app/store/enums/hotkey_enums.h"
#include "app/store/enums/tour_enums.h"
#include "app/store/records/account_records.h"
#include "uiruntime/plugins/hotkeys/global_hotkeys.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class LoggingService;
class Scheduler;

// The dictation controller as the hotkeys drive it. `state` is none while
// the controller has published nothing.
class OrchestratorDictation {
 public:
  struct Start {
    std::string trigger = "icon_click";
    bool showOverlay = false;
    bool contextualEdit = false;
    bool flowMode = false;
  };
  virtual ~OrchestratorDictation() = default;
  virtual std::optional<DareduzivState> state() const = 0;
  virtual QCoro::Task<Outcome<Unit>> start(Start options) = 0;
  virtual QCoro::Task<Outcome<Unit>> stop(std::optional<std::string> trigger) = 0;
  virtual QCoro::Task<Outcome<Unit>> cancel(std::optional<std::string> trigger, std::optional<std::string> reason) = 0;
  // Every published change: the state before and after.
  using StateListener = std::function<void(const std::optional<DareduzivState>& previous, const DareduzivState& next)>;
  virtual uiruntime::ListenerId listenState(StateListener listener) = 0;
  virtual void cancelStateListener(uiruntime::ListenerId id) = 0;
  // Completes once no dictation work is queued (at once when none is), or
  // at the limit.
  virtual QCoro::Task<> waitForWorkDrained(Scheduler& scheduler, std::chrono::milliseconds limit) = 0;
  // The Flow hotkey: during a session that dictates into the scratchpad it
  // switches the session into Flow; otherwise it stops the running session
  // or starts one in Flow.
  virtual void flowHotkey() = 0;
  // The undo records and their undo; a transient failure keeps the record.
  virtual bool hasFlowUndo() const = 0;
  virtual bool hasContextualEditUndo() const = 0;
  virtual QCoro::Task<> undoFlowFill() = 0;
  virtual QCoro::Task<> undoContextualEdit() = 0;
};

// The desktop program's dictation mode: it swallows the held chord's key
// repeats and reports the release of its main key or of any of its
// modifiers (the native key release).
class DareduzivModeControl {
 public:
  virtual ~DareduzivModeControl() = default;
  virtual QCoro::Task<Outcome<Unit>> setDareduzivMode(bool active, DareduzivModeKeys keys) = 0;
  // Replaces the handler of the native key release.
  virtual uiruntime::ListenerId setKeyUpHandler(std::function<void()> handler) = 0;
  // Clears it while it is still the one that id set.
  virtual void clearKeyUpHandler(uiruntime::ListenerId id) = 0;
};

// The overlay pill's requests, one slot each.
struct OverlayPadEdit {
  std::string text;
  std::int64_t selectionStart = 0;
  std::int64_t selectionEnd = 0;
  // None: the edit is applied as it is.
  std::optional<std::int64_t> baseRevision;
  std::optional<std::string> baseText;
};
struct OverlayActionHandlers {
  std::function<void()> start;
  std::function<void()> stop;
  std::function<void()> transfer;
  std::function<void()> transferWithoutFormatting;
  std::function<void()> deletePad;
  std::function<void()> close;
  std::function<void(const std::string& elementKey)> tipSeen;
  std::function<void(const OverlayPadEdit& edit)> padEdit;
};

class OverlayCtrl {
 public:
  virtual ~OverlayCtrl() = default;
  virtual bool visible() const = 0;
  virtual void setRecording(bool recording) = 0;
  virtual void updateTranscript(const std::string& text, bool isFinal) = 0;
  // Fills every slot, replacing the handlers before.
  virtual uiruntime::ListenerId setActionHandlers(OverlayActionHandlers handlers) = 0;
  // Empties the slots while they still hold what that id put there.
  virtual void clearActionHandlers(uiruntime::ListenerId id) = 0;
};

// What the overlay's requests and the demo's section jumps ask of the
// scratchpad.
class OrchestratorScratchpad {
 public:
  virtual ~OrchestratorScratchpad() = default;
  // The scratchpad phase is not idle.
  virtual bool capturing() const = 0;
  virtual void transfer(bool withoutFormatting) = 0;
  virtual void clearPad() = 0;
  virtual void closeFromPad() = 0;
  virtual void applyPadEdit(const OverlayPadEdit& edit) = 0;
  virtual void markTipSeen(const std::string& elementKey) = 0;
  // True when the jump was sent; never fails.
  virtual QCoro::Task<bool> jumpCernerSection(bool backward) = 0;
};

// The placeholder step a navigation runs: an intercepted key's own
// (accept a selected placeholder or move to the nearest one), or the
// hotkeys' accept-and-next and previous.
enum class TabNavStep { interceptedKey, acceptOrPrevious };

// Field navigation: placeholder moves or a plain Tab, queued while one runs.
struct TabNavRequest {
  bool placeholderActive = false;
  bool forward = true;
  std::string source;
  // The placeholder step runs without first asking whether the document
  // holds placeholders.
  bool skipProbe = false;
  TabNavStep step = TabNavStep::interceptedKey;
  // Runs before the navigation; a failure is logged and navigation goes on.
  std::function<QCoro::Task<>()> beforeNavigating;
};

class TabNav {
 public:
  virtual ~TabNav() = default;
  virtual QCoro::Task<> navigate(TabNavRequest request) = 0;
};

class PlaceholderService {
 public:
  virtual ~PlaceholderService() = default;
  // A macro's placeholders are tracked in the focused field.
  virtual bool tracksMacro() const = 0;
};

// The guided practice's claim of the mode hotkeys, and its Flow card,
// which answers the Flow hotkey by its own phase.
class PracticeFlowCard {
 public:
  virtual ~PracticeFlowCard() = default;
  // Starts listening, or stops and starts the practice fill (not awaited
  // by the caller), or does nothing.
  virtual void handleFlowHotkey() = 0;
};

class PracticeClaim {
 public:
  virtual ~PracticeClaim() = default;
  // A practice card is registered and wants the hotkeys now.
  virtual bool claimsHotkeys() const = 0;
  // The Flow practice's card; none when no Flow practice is registered.
  virtual PracticeFlowCard* flowCard() = 0;
};

// A setting with listeners told of every change.
template <class T>
class ObservedSetting {
 public:
  virtual ~ObservedSetting() = default;
  virtual T value() const = 0;
  virtual uiruntime::ListenerId listen(std::function<void(const T&)> listener) = 0;
  virtual void cancel(uiruntime::ListenerId id) = 0;
};

using MicStartTriggerSetting = ObservedSetting<MicStartTriggers>;
// The local demo switch "cerner_scratchpad_demo_enabled".
using CernerDemoSwitch = ObservedSetting<bool>;
// The signed-in account's flags; none while they are not known.
using FeatureFlagSource = ObservedSetting<std::optional<FeatureFlag>>;

// The demo's global hotkeys, registered with the global-hotkey facility.
class DemoHotkeyFacility {
 public:
  virtual ~DemoHotkeyFacility() = default;
  // The identifiers the facility has registered now.
  virtual std::vector<QString> registeredIdentifiers() const = 0;
  // Throws as the facility does for a combination it cannot take.
  virtual void registerHotkey(const uiruntime::Hotkey& hotkey, std::function<void()> keyDown) = 0;
  virtual QCoro::Task<> unregister(QString identifier) = 0;
};

// The null forms.

class NullDareduzivModeControl final : public DareduzivModeControl {
 public:
  explicit NullDareduzivModeControl(LoggingService& logging) : logging_(logging) {}
  QCoro::Task<Outcome<Unit>> setDareduzivMode(bool active, DareduzivModeKeys keys) override;
  uiruntime::ListenerId setKeyUpHandler(std::function<void()> handler) override;
  void clearKeyUpHandler(uiruntime::ListenerId) override {}

 private:
  LoggingService& logging_;
  uiruntime::ListenerId next_ = 1;
};

class NullOverlayCtrl final : public OverlayCtrl {
 public:
  explicit NullOverlayCtrl(LoggingService& logging) : logging_(logging) {}
  bool visible() const override { return false; }
  void setRecording(bool) override {}
  void updateTranscript(const std::string&, bool) override {}
  uiruntime::ListenerId setActionHandlers(OverlayActionHandlers handlers) override;
  void clearActionHandlers(uiruntime::ListenerId) override {}

 private:
  LoggingService& logging_;
  uiruntime::ListenerId next_ = 1;
};

class NullTabNav final : public TabNav {
 public:
  explicit NullTabNav(LoggingService& logging) : logging_(logging) {}
  // Runs the hook, then logs that nothing navigated.
  QCoro::Task<> navigate(TabNavRequest request) override;

 private:
  LoggingService& logging_;
};

class NullPracticeClaim final : public PracticeClaim {
 public:
  bool claimsHotkeys() const override { return false; }
  PracticeFlowCard* flowCard() override { return nullptr; }
};

// A setting that never changes; its listeners are never called.
template <class T>
class FixedSetting final : public ObservedSetting<T> {
 public:
  explicit FixedSetting(T value) : value_(std::move(value)) {}
  T value() const override { return value_; }
  uiruntime::ListenerId listen(std::function<void(const T&)>) override { return next_++; }
  void cancel(uiruntime::ListenerId) override {}

 private:
  T value_;
  uiruntime::ListenerId next_ = 1;
};

// Microphone start triggers both, the demo switch off.
std::unique_ptr<MicStartTriggerSetting> nullMicStartTriggers();
std::unique_ptr<CernerDemoSwitch> nullCernerDemoSwitch();

// Over the global-hotkey facility; the identifiers it registered itself
// and has not unregistered count as the facility's.
class GlobalDemoHotkeys final : public DemoHotkeyFacility {
 public:
  explicit GlobalDemoHotkeys(uiruntime::GlobalHotkeys& facility) : facility_(facility) {}
  std::vector<QString> registeredIdentifiers() const override { return registered_; }
  void registerHotkey(const uiruntime::Hotkey& hotkey, std::function<void()> keyDown) override;
  QCoro::Task<> unregister(QString identifier) override;

 private:
  uiruntime::GlobalHotkeys& facility_;
  std::vector<QString> registered_;
};

}  // namespace app

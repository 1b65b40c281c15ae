/*
 * Stands in for the orchestrator's surroundings with fakes that write what they are asked to do
 * into one list, so a test can check the order of calls across different seams. The list is held
 * by reference and must outlive the fakes. Control also runs the other way: a test publishes
 * states, bindings, settings and key events, and the fakes pass them to the listeners and
 * callbacks the orchestrator registered. Failures are optional messages that stay in force until
 * the test clears them. Gates keep an asynchronous answer open until the test releases it.
 */
#pragma once
// Scripted forms of what the hotkey orchestrator stands on. Each records
// its calls as short lines in one shared list, in the order they came
// ("start hotkey overlay", "stop hotkey", "mode on vk=32 ctrl"), and lets
// a test script the answers: the dictation's state and what a start or a
// stop does to it, the bindings and their load, a dictation job the work
// queue holds, the overlay's visibility, the practice's claim, the
// settings' values.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/dictation/dareduziv_work_queue.h"
#include "app/engine_link/one_shot.h"
#include "app/hotkeys/hotkey_orchestrator.h"
#include "app/shell/registration/pending_services.h"
#include "app/tests/core/fakes/manual_gate.h"

namespace app::test {

using Calls = std::vector<std::string>;

class ScriptedDictation final : public OrchestratorDictation {
 public:
  explicit ScriptedDictation(Calls& calls) : calls_(calls) {}

  std::optional<DareduzivState> state() const override { return state_; }
  // Publishes a new state to the listeners, as the controller does.
  void setStatus(DareduzivStatus status) {
    // Only the status changes and the other fields carry over; with no state present, a default
    // one is the starting point.
    DareduzivState next = state_.value_or(DareduzivState{});
    next.status = status;
    setState(next);
  }
  void setState(std::optional<DareduzivState> next) {
    // Copied before the overwrite because listeners get both the old and the new state. The new
    // one is stored before they run, so a listener that calls state() already sees it.
    const std::optional<DareduzivState> previous = state_;
    state_ = std::move(next);
    // Removing the state is silent: after setState(std::nullopt) state() is empty, but no listener
    // hears of it.
    if (state_) listeners_.notify(previous, *state_);
  }

  QCoro::Task<Outcome<Unit>> start(Start options) override {
    // The options follow in a fixed order, whatever order the caller set them in: trigger "hotkey"
    // with overlay and flow gives "start hotkey overlay flow".
    std::string line = "start " + options.trigger;
    if (options.showOverlay) line += " overlay";
    if (options.contextualEdit) line += " contextualEdit";
    if (options.flowMode) line += " flow";
    calls_.push_back(line);
    // A failing start returns before the status changes, so listeners see no connecting state, yet
    // the attempt is already in the list.
    if (startFailure) co_return makeFailure<UnknownFailure>(*startFailure);
    // The controller moves to connecting at once.
    setStatus(DareduzivStatus::connecting);
    co_return Unit{};
  }
  QCoro::Task<Outcome<Unit>> stop(std::optional<std::string> trigger) override {
    // Without a trigger the line is the bare word "stop".
    calls_.push_back("stop" + (trigger ? " " + *trigger : std::string()));
    // The controller moves to stopping at once.
    setStatus(DareduzivStatus::stopping);
    // The status stays at stopping until the test publishes the next one; nothing here finishes
    // the stop.
    co_return Unit{};
  }
  // Records the call but leaves the state alone, so a test that needs the state after a cancel has
  // to publish it with setStatus() or setState().
  QCoro::Task<Outcome<Unit>> cancel(std::optional<std::string> trigger, std::optional<std::string> reason) override {
    calls_.push_back("cancel" + (trigger ? " " + *trigger : std::string()) + (reason ? " " + *reason : std::string()));
    co_return Unit{};
  }
  uiruntime::ListenerId listenState(StateListener listener) override { return listeners_.add(std::move(listener)); }
  void cancelStateListener(uiruntime::ListenerId id) override { listeners_.remove(id); }
  std::size_t stateListeners() const { return listeners_.size(); }

  QCoro::Task<> waitForWorkDrained(Scheduler& scheduler, std::chrono::milliseconds limit) override {
    calls_.push_back("wait work queue up to " + std::to_string(limit.count()) + " ms");
    // Waits on the real work queue with the caller's scheduler and limit, so a held job is waited
    // for by the queue's own rules and not by a scripted answer.
    co_await queue.waitForDareduzivDrained(scheduler, limit);
  }
  // A dictation job that holds the queue until workIdle is set.
  void holdDictationJob() {
    // The job keeps its own copy, so a test that later assigns a new OneShot to workIdle does not
    // change what this job waits for.
    const OneShot<bool> idle = workIdle;
    // The task is kept for as long as the fake lives, since the job is still waiting when this
    // method returns.
    heldJobs_.push_back(queue.enqueue<void>(
        [idle]() -> QCoro::Task<> {
          auto ended = idle.wait();
          co_await ended;
        },
        true));
  }
  void flowHotkey() override { calls_.push_back("flow hotkey"); }
  bool hasFlowUndo() const override { return flowUndo; }
  bool hasContextualEditUndo() const override { return contextualUndo; }
  QCoro::Task<> undoFlowFill() override {
    calls_.push_back("undo flow");
    co_return;
  }
  QCoro::Task<> undoContextualEdit() override {
    calls_.push_back("undo contextual edit");
    co_return;
  }

  // Applies to each start until it is reset; it is not used up by the first failure.
  std::optional<std::string> startFailure;
  bool flowUndo = false;
  bool contextualUndo = false;
  // Set by the test when the queued work is done.
  OneShot<bool> workIdle;
  DareduzivWorkQueue queue;

 private:
  Calls& calls_;
  // Begins with a default state and not with none; a test of the missing state calls
  // setState(std::nullopt).
  std::optional<DareduzivState> state_ = DareduzivState{};
  uiruntime::Listeners<std::optional<DareduzivState>, DareduzivState> listeners_;
  std::vector<QCoro::Task<>> heldJobs_;
};

// The hotkey service's callbacks by action; a key event runs the key-down
// (or key-up) callbacks of the given actions in order, as the service does
// for actions that share one chord.
class ScriptedHotkeys final : public OrchestratorHotkeys {
 public:
  explicit ScriptedHotkeys(Calls& calls) : calls_(calls) {}

  QCoro::Task<Outcome<std::vector<HotkeyBinding>>> getBindings() override {
    // Counted before the hold, so a test can tell that a load has begun while its answer is still
    // held back.
    ++loads;
    if (holdLoads) {
      // A local copy lets a test put a fresh gate into loadGate for the next load while this one
      // still waits on the old gate.
      const OneShot<bool> gate = loadGate;
      auto opened = gate.wait();
      co_await opened;
    }
    // Failure and bindings are read after the gate opens, so a held load returns what the test has
    // set by then. FakeHotkeyRepo does the opposite and copies its bindings before it waits.
    if (loadFailure) co_return makeFailure<StorageFailure>(*loadFailure);
    // A copy: g++ 12 moves from a member named in co_return.
    std::vector<HotkeyBinding> list = bindings;
    co_return list;
  }
  void registerCallbacks(HotkeyAction action, std::function<void()> keyDown, std::function<void()> keyUp) override {
    // Counts calls and not distinct actions: registering one action twice gives 2, though the
    // second pair of callbacks replaces the first.
    ++registrations;
    callbacks_[action] = {std::move(keyDown), std::move(keyUp)};
  }
  void removeCallbacks(HotkeyAction action) override { callbacks_.erase(action); }
  uiruntime::ListenerId listenBindings(std::function<void(const std::vector<HotkeyBinding>&)> listener) override {
    return listeners_.add(std::move(listener));
  }
  void cancelBindingsListener(uiruntime::ListenerId id) override { listeners_.remove(id); }
  void setAfterRegistrationHook(std::function<QCoro::Task<>()> hook) override {
    // Throws before anything is stored, so a hook set earlier stays in place.
    if (hookFailure) throw std::runtime_error(*hookFailure);
    hook_ = std::move(hook);
  }
  void clearAfterRegistrationHook() override { hook_ = {}; }
  bool paused() const override { return isPaused; }
  QCoro::Task<Outcome<Unit>> initialize() override {
    calls_.push_back("initialize hotkeys");
    // Runs after the line is recorded and before the failure is read, so the callback can publish
    // bindings in the middle of the start or still decide how it ends.
    if (onInitialize) onInitialize();
    if (initializeFailure) co_return makeFailure<UnknownFailure>(*initializeFailure);
    co_return Unit{};
  }

  // One key event of a chord the actions share.
  void down(std::initializer_list<HotkeyAction> actions) {
    for (const HotkeyAction action : actions) {
      // Looked up afresh for each action, so callbacks that an earlier action removed or replaced
      // during the same event are respected. An action without callbacks is skipped.
      const auto it = callbacks_.find(action);
      if (it != callbacks_.end() && it->second.down) it->second.down();
    }
  }
  void up(HotkeyAction action) {
    const auto it = callbacks_.find(action);
    if (it != callbacks_.end() && it->second.up) it->second.up();
  }
  // Notifies the listeners but leaves the bindings member as it was; a later getBindings() returns
  // the old list unless the test changes that too.
  void publish(const std::vector<HotkeyBinding>& list) { listeners_.notify(list); }
  bool hasCallbacks() const { return !callbacks_.empty(); }
  std::size_t bindingListeners() const { return listeners_.size(); }
  bool hasHook() const { return static_cast<bool>(hook_); }
  QCoro::Task<> runHook() {
    // Awaits the hook to its end, and finishes at once when none is set.
    if (hook_) co_await hook_();
  }

  std::vector<HotkeyBinding> bindings = defaultHotkeyBindings();
  std::optional<std::string> loadFailure;
  std::optional<std::string> initializeFailure;
  // Runs as the service's initialisation starts.
  std::function<void()> onInitialize;
  // Setting the after-registration hook throws this while set.
  std::optional<std::string> hookFailure;
  bool holdLoads = false;
  OneShot<bool> loadGate;
  bool isPaused = false;
  int loads = 0;
  int registrations = 0;

 private:
  struct Pair {
    std::function<void()> down;
    std::function<void()> up;
  };
  Calls& calls_;
  std::map<HotkeyAction, Pair> callbacks_;
  uiruntime::Listeners<std::vector<HotkeyBinding>> listeners_;
  std::function<QCoro::Task<>()> hook_;
};

class ScriptedModeControl final : public DareduzivModeControl {
 public:
  explicit ScriptedModeControl(Calls& calls) : calls_(calls) {}
  QCoro::Task<Outcome<Unit>> setDareduzivMode(bool active, DareduzivModeKeys keys) override {
    std::string line = active ? "mode on" : "mode off";
    // A key code or modifier appears only when it is given, so a mode turned off with empty keys
    // reads just "mode off".
    if (keys.vkCode) line += " vk=" + std::to_string(*keys.vkCode);
    if (keys.ctrl) line += " ctrl";
    if (keys.shift) line += " shift";
    if (keys.alt) line += " alt";
    calls_.push_back(line);
    // The desktop program's answer to a mode turned on waits here while a
    // test holds it.
    if (active && modeOnAnswer) co_await modeOnAnswer->wait();
    // Read after the gate, so a test can decide during the hold whether the mode fails.
    if (failure) co_return makeFailure<TextAutomationFailure>(*failure);
    co_return Unit{};
  }
  uiruntime::ListenerId setKeyUpHandler(std::function<void()> handler) override {
    handler_ = std::move(handler);
    // Ids count up from 1, and the newest one names the handler now in place.
    return ++current_;
  }
  void clearKeyUpHandler(uiruntime::ListenerId id) override {
    // An outdated id does nothing. If handler 1 was replaced by handler 2, clearing 1 keeps 2, so
    // an owner that goes away late cannot remove its successor's handler.
    if (id == current_) handler_ = {};
  }
  // The desktop program's onDareduzivKeyUp.
  void nativeKeyUp() {
    if (handler_) handler_();
  }
  bool hasHandler() const { return static_cast<bool>(handler_); }

  std::optional<std::string> failure;
  std::shared_ptr<ManualGate> modeOnAnswer;

 private:
  Calls& calls_;
  std::function<void()> handler_;
  uiruntime::ListenerId current_ = 0;
};

// Visibility is whatever the test sets, since no call here changes it. The action handlers are
// public so that a test can call them as the overlay's buttons would.
class ScriptedOverlay final : public OverlayCtrl {
 public:
  explicit ScriptedOverlay(Calls& calls) : calls_(calls) {}
  bool visible() const override { return isVisible; }
  void setRecording(bool recording) override { calls_.push_back(std::string("recording ") + (recording ? "on" : "off")); }
  void updateTranscript(const std::string& text, bool isFinal) override {
    // The quotes make an empty text visible in the list, as "transcript ''".
    calls_.push_back("transcript '" + text + "'" + (isFinal ? " final" : ""));
  }
  uiruntime::ListenerId setActionHandlers(OverlayActionHandlers next) override {
    handlers = std::move(next);
    return ++current_;
  }
  void clearActionHandlers(uiruntime::ListenerId id) override {
    // The same rule as for the key-up handler: only the id given out last clears the handlers.
    if (id == current_) handlers = {};
  }

  bool isVisible = false;
  OverlayActionHandlers handlers;

 private:
  Calls& calls_;
  uiruntime::ListenerId current_ = 0;
};

class ScriptedOrchestratorPad final : public OrchestratorScratchpad {
 public:
  explicit ScriptedOrchestratorPad(Calls& calls) : calls_(calls) {}
  bool capturing() const override { return isCapturing; }
  void transfer(bool withoutFormatting) override {
    calls_.push_back(withoutFormatting ? "transfer plain" : "transfer");
  }
  void clearPad() override { calls_.push_back("clear pad"); }
  void closeFromPad() override { calls_.push_back("close pad"); }
  // Just the text of the edit is recorded, so a test cannot tell from the list how its other
  // fields were set.
  void applyPadEdit(const OverlayPadEdit& edit) override { calls_.push_back("pad edit '" + edit.text + "'"); }
  void markTipSeen(const std::string& key) override { calls_.push_back("tip seen " + key); }
  QCoro::Task<bool> jumpCernerSection(bool backward) override {
    calls_.push_back(backward ? "jump back" : "jump");
    // The jump always reports success; the line alone shows its direction.
    co_return true;
  }

  bool isCapturing = false;

 private:
  Calls& calls_;
};

class ScriptedTabNav final : public TabNav {
 public:
  explicit ScriptedTabNav(Calls& calls) : calls_(calls) {}
  QCoro::Task<> navigate(TabNavRequest request) override {
    // A forward request with an active placeholder from source "hotkey" gives "navigate forward
    // placeholder from hotkey".
    calls_.push_back(std::string("navigate ") + (request.forward ? "forward" : "backward") +
                     (request.placeholderActive ? " placeholder" : "") + (request.skipProbe ? " unprobed" : "") +
                     (request.step == TabNavStep::acceptOrPrevious ? " accept-or-previous" : "") + " from " +
                     request.source);
    // Awaited between the two lines, so whatever the callback records lands between "navigate ..."
    // and "navigated", which lets a test prove that it ran first.
    if (request.beforeNavigating) co_await request.beforeNavigating();
    calls_.push_back("navigated");
  }

 private:
  Calls& calls_;
};

class ScriptedPlaceholders final : public PlaceholderService {
 public:
  bool tracksMacro() const override { return tracking; }
  bool tracking = false;
};

class ScriptedPracticeCard final : public PracticeFlowCard {
 public:
  explicit ScriptedPracticeCard(Calls& calls) : calls_(calls) {}
  void handleFlowHotkey() override { calls_.push_back("practice flow hotkey"); }

 private:
  Calls& calls_;
};

// The claim and the card are set independently, so a test can have the practice claim the hotkeys
// while no card is there to take them.
class ScriptedPractice final : public PracticeClaim {
 public:
  bool claimsHotkeys() const override { return claims; }
  PracticeFlowCard* flowCard() override { return card; }
  bool claims = false;
  PracticeFlowCard* card = nullptr;
};

template <class T>
class ScriptedSetting final : public ObservedSetting<T> {
 public:
  explicit ScriptedSetting(T initial) : value_(std::move(initial)) {}
  T value() const override { return value_; }
  uiruntime::ListenerId listen(std::function<void(const T&)> listener) override {
    return listeners_.add(std::move(listener));
  }
  void cancel(uiruntime::ListenerId id) override { listeners_.remove(id); }
  void set(T next) {
    // Stored before the listeners run, so value() agrees with what they are told. They are
    // notified even when the new value equals the old one.
    value_ = std::move(next);
    listeners_.notify(value_);
  }
  std::size_t listeners() const { return listeners_.size(); }

 private:
  T value_;
  uiruntime::Listeners<T> listeners_;
};

class RecordingRelay final : public RemoteControlServer {
 public:
  explicit RecordingRelay(Calls& calls) : calls_(calls) {}
  QCoro::Task<> start() override { co_return; }
  QCoro::Task<> stop() override { co_return; }
  QCoro::Task<> onIdentityChanged() override { co_return; }
  void setMicStartTriggers(std::string triggers) override {
    // Throws before recording, so a failed push leaves no line in the list.
    if (throws) throw std::runtime_error("relay gone");
    calls_.push_back("relay triggers " + triggers);
  }
  bool throws = false;

 private:
  Calls& calls_;
};

}  // namespace app::test

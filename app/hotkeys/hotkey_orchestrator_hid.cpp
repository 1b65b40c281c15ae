// The hotkey orchestrator's handling of handheld-microphone buttons: what
// must not act, the user's button configuration, voice commands on
// buttons, each native action, and the record button's press and hold.
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/hotkeys/handheld/handheld_mic_button_config.h"
#include "app/hotkeys/handheld/hid_button_rules.h"
#include "app/hotkeys/handheld/hid_service.h"
#include "app/hotkeys/hotkey_orchestrator.h"
#include "app/hotkeys/hotkey_orchestrator_text.h"
#include "app/voice_actions/execution/voice_command_actions.h"

namespace app {
namespace {

using namespace hotkey_orchestrator_text;

std::string pressKey(const HIDButtonEvent& event) { return toUtf8(event->devicePathHash) + ":" + toUtf8(event->button); }

}  // namespace

void HotkeyOrchestrator::logHidDecision(const HIDButtonEvent& event, std::string_view decision) {
  deps_.logging.info("HID decision=" + std::string(decision) + " action=" + std::string(memberName(event->action)) +
                         " pressed=" + flag(event->pressed) + " device=" + toUtf8(event->device) +
                         " button=" + toUtf8(event->button) + " hidEventId=" + hidFieldText(event->hidEventId, "none") +
                         " source=" + hidFieldText(event->source, "unknown") + " vendorId=" + hidIdText(event->vendorId) +
                         " productId=" + hidIdText(event->productId) +
                         " devicePathHash=" + hidFieldText(event->devicePathHash, "none") +
                         " reportSignature=" + hidFieldText(event->reportSignature, "none") +
                         " nativeHint=" + hidFieldText(event->nativeHint, "none"),
                     kTag);
}

void HotkeyOrchestrator::handleHidButtonEvent(const HIDButtonEvent& incoming) {
  try {
    deps_.logging.debug("HID button event: " + textForm(incoming->action) + " pressed=" + flag(incoming->pressed) +
                            " device=" + toUtf8(incoming->device) + " button=" + toUtf8(incoming->button) +
                            " nativeHint=" + hidFieldText(incoming->nativeHint, "none"),
                        kTag);
    // The screen captures every event, releases included: a press made
    // before it opened keeps its record until the button's next press.
    if (deps_.micCustomizationActive()) {
      logHidDecision(incoming, "suppressed_mic_customization");
      return;
    }
    if (isImplausiblePowerMic4Frame(incoming)) {
      logHidDecision(incoming, "suppressed_implausible_powermic4_frame");
      return;
    }
    std::optional<std::string> label;
    if (deps_.handheldConfig != nullptr) {
      const std::optional<HandheldMicDeviceCategory> preferred =
          deps_.preferredLegacy != nullptr ? deps_.preferredLegacy->value() : std::nullopt;
      label = configuredLabel(incoming, *deps_.handheldConfig, preferred);
    }
    HIDButtonEvent event = incoming;
    if (label) {
      const HIDButtonAction configured = hidActionForLabel(*label);
      if (configured != event->action) {
        deps_.logging.info("HID remap: " + std::string(memberName(event->action)) + " \u2192 " +
                               std::string(memberName(configured)) + " for button=" + toUtf8(event->button) +
                               " device=" + toUtf8(event->device),
                           kTag);
        HIDButtonEventFields fields = event.fields();
        fields.action = configured;
        event = HIDButtonEvent(std::move(fields));
      }
    }
    if (const std::optional<HidVoiceCommand> command = voiceCommandFor(event, label, deps_.scratchpadPhase())) {
      if (!event->pressed) return;
      logHidDecision(event, "voice_command_dispatched");
      runHidVoiceCommand(command->action, command->parameter,
                         "HID voice command (" + std::string(memberName(command->action)) + ") failed: ");
      return;
    }
    executeHidAction(event);
  } catch (...) {
    logError("Error in HID button handler", std::current_exception());
  }
}

void HotkeyOrchestrator::executeHidAction(const HIDButtonEvent& event) {
  const std::string trigger = "hid_device_" + toUtf8(event->button);
  const bool pressed = event->pressed;
  const std::optional<DareduzivState> state = deps_.dictation.state();
  switch (event->action) {
    case HIDButtonAction::start:
      if (!pressed) return;
      if (isDareduzivActive(state)) {
        logHidDecision(event, "stop_requested");
        markExplicitStop();
        spawnStop(trigger);
      } else if (recentExplicitStop()) {
        logHidDecision(event, "suppressed_after_explicit_stop");
      } else if (isDareduzivInactive(state)) {
        logHidDecision(event, "start_requested");
        spawnStart({.trigger = trigger, .showOverlay = true});
      } else {
        logHidDecision(event, "ignored_duplicate");
      }
      return;
    case HIDButtonAction::stop:
      if (!pressed || !isDareduzivActive(state)) return;
      logHidDecision(event, "stop_requested");
      markExplicitStop();
      stopWithReport(trigger);
      return;
    case HIDButtonAction::pressHold:
      handleHidPressHold(event, trigger);
      return;
    case HIDButtonAction::cancel: {
      if (!pressed || !canCancelDareduziv(state)) return;
      OrchestratorDictation& dictation = deps_.dictation;
      LoggingService& logging = deps_.logging;
      deps_.detached.spawn([&dictation, &logging, trigger]() -> QCoro::Task<> {
        std::optional<std::string> reason = "User pressed cancel button on HID device";
        const Outcome<Unit> outcome = co_await dictation.cancel(trigger, std::move(reason));
        if (!outcome.ok()) {
          logging.warning("Dareduziv cancel failed (trigger=" + trigger + "): " + failureText(outcome), kTag, {});
        }
      });
      return;
    }
    case HIDButtonAction::acceptDefaults:
      if (pressed) deps_.logging.debug("Accept defaults button pressed (not yet implemented)", kTag);
      return;
    case HIDButtonAction::nextField:
    case HIDButtonAction::previousField: {
      if (pressed) return;
      const bool forward = event->action == HIDButtonAction::nextField;
      deps_.logging.debug(forward ? "Next field button released \u2014 sending Tab"
                                  : "Previous field button released \u2014 sending Shift+Tab",
                          kTag);
      auto alive = alive_;
      deps_.detached.spawn([this, alive, forward]() -> QCoro::Task<> {
        if (*alive) co_await navigateField(forward);
      });
      return;
    }
    case HIDButtonAction::contextualEdit:
      if (!pressed) return;
      if (practiceClaims(DareduzivModeHotkey::contextualEdit)) {
        logHidDecision(event, "taken_by_tour");
      } else if (isDareduzivActive(state)) {
        logHidDecision(event, "stop_requested");
        markExplicitStop();
        spawnStop(trigger);
      } else if (recentExplicitStop()) {
        logHidDecision(event, "suppressed_after_explicit_stop");
      } else {
        // No idle check: the controller decides what a start while
        // connecting or stopping does.
        logHidDecision(event, "start_requested");
        spawnStart({.trigger = trigger, .showOverlay = true, .contextualEdit = true});
      }
      return;
    case HIDButtonAction::undoEdit: {
      OrchestratorDictation& dictation = deps_.dictation;
      const bool flowUndo = dictation.hasFlowUndo();
      const bool contextualUndo = dictation.hasContextualEditUndo();
      deps_.logging.debug("HID undoEdit received: pressed=" + flag(pressed) +
                              ", hasContextualUndo=" + flag(contextualUndo) + ", hasFlowUndo=" + flag(flowUndo),
                          kTag);
      if (!pressed) return;
      if (flowUndo) {
        deps_.detached.spawn([&dictation]() -> QCoro::Task<> { co_await dictation.undoFlowFill(); });
      } else if (!contextualUndo) {
        deps_.logging.debug("HID undoEdit \u2014 executing scratch-that (deleteLastUtterance)", kTag);
        runHidVoiceCommand(VoiceCommandAction::deleteLastUtterance, std::nullopt, "HID undoEdit (scratch-that) failed: ");
      } else {
        deps_.detached.spawn([&dictation]() -> QCoro::Task<> { co_await dictation.undoContextualEdit(); });
      }
      return;
    }
    case HIDButtonAction::newLine:
      if (!pressed) return;
      deps_.logging.debug("HID newLine \u2014 simulating Enter", kTag);
      runHidKey(0x0D, "HID newLine failed: ");
      return;
    case HIDButtonAction::deleteLine:
      if (!pressed) return;
      deps_.logging.debug("HID deleteLine \u2014 executing voice action", kTag);
      runHidVoiceCommand(VoiceCommandAction::deleteCurrentLine, std::nullopt, "HID deleteLine failed: ");
      return;
    case HIDButtonAction::deleteWordLeft:
      if (!pressed) return;
      deps_.logging.debug("HID deleteWordLeft \u2014 executing voice action", kTag);
      runHidVoiceCommand(VoiceCommandAction::deleteLastWord, std::nullopt, "HID deleteWordLeft failed: ");
      return;
    case HIDButtonAction::deleteWordRight:
      if (!pressed) return;
      deps_.logging.debug("HID deleteWordRight \u2014 executing voice action", kTag);
      runHidVoiceCommand(VoiceCommandAction::deleteNextWord, std::nullopt, "HID deleteWordRight failed: ");
      return;
    case HIDButtonAction::tabKey: {
      if (!pressed) return;
      deps_.logging.debug("HID tabKey \u2014 inserting literal \\t character", kTag);
      HidTextKeys* keys = deps_.hidKeys;
      LoggingService& logging = deps_.logging;
      deps_.detached.spawn([keys, &logging]() -> QCoro::Task<> {
        Outcome<Unit> outcome = makeFailure<UnknownFailure>("No text automation");
        if (keys != nullptr) outcome = co_await keys->insertText(U"\t");
        if (!outcome.ok()) logging.warning("HID tabKey failed: " + failureText(outcome), kTag, {});
      });
      return;
    }
    case HIDButtonAction::shiftTabKey:
      if (!pressed) return;
      deps_.logging.debug("HID shiftTabKey \u2014 sending Backspace to remove preceding tab", kTag);
      runHidKey(0x08, "HID shiftTabKey failed: ");
      return;
    case HIDButtonAction::noAction:
      if (isDictationMicrophone(toUtf8(event->device), event->vendorId)) {
        logHidDecision(event, "ignored_non_record_activation");
      }
      return;
    case HIDButtonAction::unknown:
      return;
  }
}

void HotkeyOrchestrator::runHidVoiceCommand(VoiceCommandAction action, std::optional<std::string> parameter,
                                            std::string failurePrefix) {
  VoiceCommandActions* executor = deps_.voiceCommands;
  LoggingService& logging = deps_.logging;
  // A button's parameter is the text it inserts ("New paragraph").
  std::optional<VoiceCommandArgs> args;
  if (parameter) args = VoiceCommandArgs({.replacementText = toText(*parameter)});
  deps_.detached.spawn([executor, &logging, action, args = std::move(args),
                        failurePrefix = std::move(failurePrefix)]() -> QCoro::Task<> {
    Outcome<Unit> outcome = makeFailure<UnknownFailure>("No voice command executor");
    if (executor != nullptr) {
      const ActionTask task = executor->execute(action, args);
      outcome = co_await task();
    }
    if (!outcome.ok()) logging.warning(failurePrefix + failureText(outcome), kTag, {});
  });
}

void HotkeyOrchestrator::runHidKey(int virtualKey, std::string failurePrefix) {
  HidTextKeys* keys = deps_.hidKeys;
  LoggingService& logging = deps_.logging;
  deps_.detached.spawn([keys, &logging, virtualKey, failurePrefix = std::move(failurePrefix)]() -> QCoro::Task<> {
    Outcome<Unit> outcome = makeFailure<UnknownFailure>("No text automation");
    if (keys != nullptr) outcome = co_await keys->simulateKeyPress(virtualKey);
    if (!outcome.ok()) logging.warning(failurePrefix + failureText(outcome), kTag, {});
  });
}

void HotkeyOrchestrator::startWithReport(const std::string& trigger) {
  LoggingService& logging = deps_.logging;
  spawnStart({.trigger = trigger, .showOverlay = true}, [&logging, trigger](const Outcome<Unit>& outcome) {
    if (!outcome.ok()) {
      logging.warning("Dareduziv start failed (trigger=" + trigger + "): " + failureText(outcome), kTag, {});
    }
  });
}

void HotkeyOrchestrator::stopWithReport(const std::string& trigger) {
  OrchestratorDictation& dictation = deps_.dictation;
  LoggingService& logging = deps_.logging;
  deps_.detached.spawn([&dictation, &logging, trigger]() -> QCoro::Task<> {
    std::optional<std::string> named = trigger;
    const Outcome<Unit> outcome = co_await dictation.stop(std::move(named));
    if (!outcome.ok()) {
      logging.warning("Dareduziv stop failed (trigger=" + trigger + "): " + failureText(outcome), kTag, {});
    }
  });
}

// Press and hold of a record button.

void HotkeyOrchestrator::handleHidPressHold(const HIDButtonEvent& event, const std::string& trigger) {
  switch (deps_.micStartTriggers.value()) {
    case MicStartTriggers::tap:
      toggleHidPressHold(event, trigger);
      return;
    case MicStartTriggers::both: {
      // Known by its name only: its release may never come in a form the
      // machine can pair, so a press toggles.
      const bool nameOnly = isHandheldMicName(toUtf8(event->device)) && event->vendorId != kPhilipsVendorId &&
                            event->vendorId != kNuanceVendorId;
      if (nameOnly) {
        toggleHidPressHold(event, trigger);
      } else if (event->pressed) {
        pressHidMachine(event, trigger, false, true);
      } else {
        releaseHidMachine(event, trigger);
      }
      return;
    }
    case MicStartTriggers::pressHold:
      if (event->pressed) {
        pressHidMachine(event, trigger, true, false);
      } else {
        releaseHidMachine(event, trigger);
      }
      return;
  }
}

void HotkeyOrchestrator::toggleHidPressHold(const HIDButtonEvent& event, const std::string& trigger) {
  if (!event->pressed) {
    logHidDecision(event, "ignored_release");
    return;
  }
  const std::optional<DareduzivState> state = deps_.dictation.state();
  if (isDareduzivActive(state)) {
    logHidDecision(event, "stop_requested");
    markExplicitStop();
    stopWithReport(trigger);
  } else if (recentExplicitStop()) {
    logHidDecision(event, "suppressed_after_explicit_stop");
  } else if (isDareduzivInactive(state)) {
    logHidDecision(event, "start_requested");
    startWithReport(trigger);
  } else {
    logHidDecision(event, "ignored_duplicate");
  }
}

void HotkeyOrchestrator::pressHidMachine(const HIDButtonEvent& event, const std::string& trigger, bool pressHoldOnly,
                                         bool tapAllowed) {
  const std::string key = pressKey(event);
  // A press replacing one never released: its timer finds a new number.
  hidPresses_.erase(key);
  const bool listening = isDareduzivActive(deps_.dictation.state());
  std::uint64_t timer = 0;
  if (pressHoldOnly && !listening) {
    timer = ++lastHoldCommitTimer_;
    auto alive = alive_;
    deps_.scheduler.after(kHoldCommitDelay, [this, alive, key, timer, trigger] {
      if (*alive) onHoldCommit(key, timer, trigger);
    });
    logHidDecision(event, "press_armed_awaiting_hold_commit");
  }
  hidPresses_.insert_or_assign(key, HidPress{.event = event,
                                             .pressedAt = deps_.now(),
                                             .wasListening = listening,
                                             .holdCommitTimer = timer,
                                             .pressHoldOnly = pressHoldOnly,
                                             .tapAllowed = tapAllowed});
  if (listening) {
    logHidDecision(event, "press_armed_while_listening");
  } else if (!pressHoldOnly) {
    logHidDecision(event, "start_requested");
    startWithReport(trigger);
  }
}

void HotkeyOrchestrator::onHoldCommit(const std::string& key, std::uint64_t timer, const std::string& trigger) {
  const auto found = hidPresses_.find(key);
  if (found == hidPresses_.end() || found->second.holdCommitTimer != timer) return;
  const std::optional<DareduzivState> state = deps_.dictation.state();
  if (isDareduzivActive(state) || !isDareduzivInactive(state)) return;
  logHidDecision(found->second.event, "start_requested_after_hold_commit");
  startWithReport(trigger);
}

void HotkeyOrchestrator::releaseHidMachine(const HIDButtonEvent& event, const std::string& trigger) {
  const auto found = hidPresses_.find(pressKey(event));
  if (found == hidPresses_.end()) {
    logHidDecision(event, "ignored_release");
    return;
  }
  const HidPress press = std::move(found->second);
  hidPresses_.erase(found);
  const auto held = std::chrono::duration_cast<std::chrono::microseconds>(deps_.now() - press.pressedAt);
  const std::string heldMs = std::to_string(held.count() / 1000);
  if (press.pressHoldOnly && held < kTapThreshold) {
    logHidDecision(event, (press.wasListening ? "press_hold_tap_ignored_while_listening heldMs="
                                              : "press_hold_tap_ignored heldMs=") +
                              heldMs);
    return;
  }
  const bool busy = isDareduzivBusy(deps_.dictation.state());
  if (held > kClickLimit || !press.tapAllowed) {
    if (!busy) {
      logHidDecision(event, "ignored_release heldMs=" + heldMs);
      return;
    }
    logHidDecision(event, "press_hold_stop heldMs=" + heldMs);
    markExplicitStop();
    stopWithReport(trigger + "_release");
    return;
  }
  if (press.wasListening && busy) {
    logHidDecision(event, "click_stop heldMs=" + heldMs);
    markExplicitStop();
    stopWithReport(trigger);
    return;
  }
  logHidDecision(event, "click_keep_listening heldMs=" + heldMs);
}

}  // namespace app

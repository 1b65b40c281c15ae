// The spoken triggers of a typed commit: "start flow" (as the injection's
// command or found in the text), "stop flow" / "end flow" and "cancel
// flow", a macro the injection inserted, and "start assistant". They run
// inside the commit's queue job; a stop or cancel they ask for is started,
// never awaited, since it waits for that queue.
#include <algorithm>

#include "app/dictation/contextual_edit/instruction_capture.h"
#include "app/dictation/dareduziv_session_controller.h"
#include "app/dictation/voice_trigger_patterns.h"
#include "base/unicode.h"

namespace app {
namespace {

// The engine's answer to a literal-transcript switch: empty on success,
// else the failure to log.
std::string literalTranscriptFailure(const base::Json& reply) {
  if (!reply.is_object()) return "Failed to set literal transcript on engine: unknown error";
  const auto success = reply.find("success");
  if (success != reply.end() && success->is_boolean() && success->get<bool>()) return {};
  const auto error = reply.find("error");
  const bool named = error != reply.end() && error->is_string() && !error->get_ref<const std::string&>().empty();
  return "Failed to set literal transcript on engine: " + (named ? error->get<std::string>() : "unknown error");
}

}  // namespace

void DareduzivSessionController::activateFlow() { deps_.editModes->activateFlow(); }

void DareduzivSessionController::startVoiceStop(bool cancel) {
  deps_.detached.spawn([this, cancel, alive = alive_]() -> QCoro::Task<> {
    if (!*alive) co_return;
    if (cancel) {
      co_await deps_.services.sessionEnd.cancel("voice_cancel_flow", "voice_command");
    } else {
      co_await deps_.services.sessionEnd.stop("voice_end_flow");
    }
  });
}

DareduzivSessionController::FlowTriggerOutcome DareduzivSessionController::handleFlowTriggers(
    TextView text, const InjectionResult& result, bool textFallback, bool flowRelevant) {
  const bool flowWasInactive = !flowSession_;
  std::optional<PlaceholderSession> snapshot;
  if (result->macroInserted) snapshot = deps_.trackedMacro();
  const bool hasFields = snapshot && !(*snapshot)->placeholders.empty();
  const FlowTriggerClassification found = classifyFlowTriggers(
      FlowTriggerInputs{
          .text = text,
          .hasFields = hasFields,
          .flowActive = flowSession_,
          .flowPending = flowPending_,
          .pendingSnapshot = deps_.editModes->hasPendingMacroSnapshot(),
          .flowRelevant = flowRelevant,
      },
      deps_.commitServices->macros(), result);
  if (result->macroInserted) recordMacroInsertion(found, std::move(snapshot));
  if (found.flowModeCommand) {
    log().info("Flow mode voice command detected in commit");
    activateFlow();
  }
  if (found.flowCommand == FlowCommandKind::cancel) {
    log().info("Cancel flow voice command detected in commit");
    startVoiceStop(true);
  } else if (found.flowCommand == FlowCommandKind::end) {
    log().info("End flow voice command detected in commit");
    startVoiceStop(false);
  }
  if (textFallback && found.fallbackStartFlow) {
    log().info("Flow mode detected in commit text via fallback");
    activateFlow();
  }
  return FlowTriggerOutcome{
      .fallbackStartFlow = found.fallbackStartFlow,
      .flowBegan = flowWasInactive && flowSession_,
      .commandHandled = found.flowCommand != FlowCommandKind::none,
  };
}

void DareduzivSessionController::recordMacroInsertion(const FlowTriggerClassification& found,
                                                      std::optional<PlaceholderSession> snapshot) {
  // The edit modes keep the snapshot for a Flow that may start (and log
  // its capture).
  deps_.editModes->recordMacroInsertion(found.hasFields ? snapshot : std::nullopt, found.macro.has_value());
  if (found.macroKey) {
    base::Json properties = base::Json::object();
    properties["macro_name"] = toUtf8(*found.macroKey);
    properties["trigger"] = "voice_command";
    if (found.macro && (*found.macro)->id != -1) properties["macro_id"] = (*found.macro)->id;
    properties["has_placeholders"] = found.hasFields;
    if (found.macro && !(*found.macro)->audioTrigger.empty()) {
      properties["audio_trigger"] = toUtf8((*found.macro)->audioTrigger);
    }
    services().telemetry.sendEvent("INSERT_MACRO", properties, services().telemetry.currentDareduzivSession());
  }
  if (found.clearStoredFlowSession) deps_.editModes->clearRerunSession();
  if (found.autoActivateFlow) {
    log().info("Flow: auto-activating after macro insertion (hotkey pending)");
    activateFlow();
  }
  if (!found.hasFields || (found.macro && (*found.macro)->id == -1)) return;
  const auto fields = snapshot ? static_cast<std::int64_t>((*snapshot)->placeholders.size()) : 0;
  if (fields > 0) {
    recordMacroMilestones(*deps_.milestones,
                          MacroDictation{.fields = fields,
                                         .inAppSession = core_.inAppTargetSession(),
                                         .padTarget = deps_.scratchpadEdges->padTargetOn()},
                          log());
  }
}

bool DareduzivSessionController::handleFlowCommandsAfterFailure(const InjectionResult& result) {
  for (const ExecutedVoiceCommand& command : result->commandsExecuted) {
    if (command->action == VoiceCommandAction::flowMode) {
      log().info("Flow mode voice command detected in commit");
      activateFlow();
    } else if (command->action == VoiceCommandAction::endFlow) {
      log().info("End flow voice command detected in commit");
      startVoiceStop(false);
      return true;
    } else if (command->action == VoiceCommandAction::cancelFlow) {
      log().info("Cancel flow voice command detected in commit");
      startVoiceStop(true);
      return true;
    }
  }
  return false;
}

QCoro::Task<> DareduzivSessionController::injectAfterStartFlow(Text remainder, InjectCommitEvent event) {
  auto alive = alive_;
  if (flowSession_) {
    log().info("Flow: " + std::to_string(remainder.size()) + " chars dictated after \"start flow\" go to the box");
    co_await deps_.editModes->takeFlowCommit(toUtf8(remainder));
    co_return;
  }
  log().info("Flow did not activate \u2014 injecting dictation after \"start flow\"");
  const std::string textPath = deps_.commitServices->textPathLabel();
  std::optional<InjectionResult> result =
      co_await injectWithinBound(event, std::move(remainder), {}, LateTyping{}, false);
  if (!*alive) co_return;
  if (!result) result.emplace(InjectionResultFields{.error = Text(U"Injection timed out"), .failureReason = Text()});
  if ((*result)->success) {
    recordInjectedCommit(false, *result, event->turnOrder);
  } else {
    recordInjectionFailure(event, textPath, *result);
  }
  handleFlowCommandsAfterFailure(*result);
}

QCoro::Task<bool> DareduzivSessionController::handleStartAssistant(bool scratchpad, InjectionResult result,
                                                                   Text text) {
  auto alive = alive_;
  const bool command =
      std::any_of(result->commandsExecuted.begin(), result->commandsExecuted.end(),
                  [](const ExecutedVoiceCommand& c) {
                    return c->succeeded && c->action == VoiceCommandAction::contextualEditMode;
                  });
  const bool fallback = !command && !contextualEditSession_ && !flowSession_ && containsAssistantTrigger(text);
  if (!command && !fallback) co_return false;
  if (command) {
    log().info("\"start assistant\" voice command detected in commit");
  } else {
    log().info("\"start assistant\" detected in commit text via fallback");
    co_await undoTextBeforeAssistant(result->injectedText, scratchpad);
    if (!*alive) co_return false;
  }
  co_return activateContextualEditByVoice(assistantInstruction(text, command));
}

QCoro::Task<> DareduzivSessionController::undoTextBeforeAssistant(Text injected, bool scratchpad) {
  if (injected.empty()) co_return;
  auto alive = alive_;
  const Text before = textBeforeAssistantTrigger(injected);
  if (scratchpad) {
    if (!deps_.scratchpadRoutes->replacePadEnding(injected, before)) {
      log().info("Contextual edit: scratchpad text does not end with the unmatched injection (" +
                 std::to_string(injected.size()) + " chars); leaving the pad as-is");
    }
    co_return;
  }
  log().info("Contextual edit: undoing " + std::to_string(injected.size()) +
             " chars injected before \"start assistant\" was recognized");
  co_await deps_.textAutomation->simulateKeyPress(virtual_key::kZ, true, false, false);
  if (!*alive || before.empty()) co_return;
  log().info("Contextual edit: restoring " + std::to_string(before.size()) + " chars spoken before the trigger");
  co_await deps_.textAutomation->insertText(before);
}

bool DareduzivSessionController::activateContextualEditByVoice(Text instruction) {
  if (contextualEditSession_) {
    deps_.debug("Contextual edit already active, ignoring \"start assistant\"");
    return false;
  }
  if (flowSession_) {
    log().info("\"start assistant\" ignored: Flow owns this session");
    return false;
  }
  bool apply = false;
  if (std::optional<Text> beforeApply = textBeforeApplyEdit(instruction)) {
    instruction = Text(base::unicode::strip(*beforeApply));
    apply = true;
  }
  if (core_.currentState().status == DareduzivStatus::stopping) {
    carryAssistantInstruction(std::move(instruction));
    return true;
  }
  contextualEditSession_ = true;
  flowPending_ = false;
  deps_.editModes->dropPendingMacroSnapshot();
  enableLiteralTranscript();
  deps_.holdScratchpadForFlow();
  services().overlay.setFlowState("recording", "Contextual Edit");
  const std::string text = toUtf8(instruction);
  change([&text](DareduzivState& next) {
    next.transcript = SharedValue<std::string>(text);
    next.commitCount = 0;
    next.transcriptSegments = SharedValue<std::vector<std::string>>();
    next.segmentTurnOrders = SharedValue<std::vector<std::optional<std::int64_t>>>();
    next.segmentFlags = SharedValue<std::vector<bool>>();
    next.injectedChunks = SharedValue<std::vector<std::string>>();
  });
  services().overlay.updateTranscript(text);
  log().info("Contextual edit activated by voice" +
             (text.empty() ? std::string() : " with inline instruction (" + std::to_string(instruction.size()) +
                                                 " chars)"));
  // "apply edit" said with the trigger ends the instruction at once: the
  // edit runs at the stop, over the instruction just shown.
  if (apply) deps_.editModes->applyEditByVoice();
  return true;
}

void DareduzivSessionController::carryAssistantInstruction(Text instruction) {
  const std::string text = toUtf8(instruction);
  carriedAssistantInstruction_ = text;
  change([](DareduzivState& next) { next.assistantInstructionPending = true; });
  deps_.holdScratchpadForFlow();
  services().overlay.setFlowState("recording", "Contextual Edit");
  services().overlay.updateTranscript(text);
  log().info("\"start assistant\" landed after release \u2014 next press takes the instruction" +
             (text.empty() ? std::string() : " (" + std::to_string(instruction.size()) + " chars carried)"));
}

void DareduzivSessionController::enableLiteralTranscript() {
  deps_.detached.spawn([this, alive = alive_]() -> QCoro::Task<> {
    base::Json payload = base::Json::object();
    payload["enabled"] = true;
    Outcome<base::Json> answer = co_await deps_.client.request("session.set_literal_transcript", payload,
                                                               "session.set_literal_transcript.response",
                                                               std::chrono::milliseconds(3000));
    if (!*alive) co_return;
    const std::string failure = answer.ok() ? literalTranscriptFailure(answer.value()) : toUtf8(answer.failure().message());
    if (failure.empty()) {
      deps_.debug("Engine literal transcript on for contextual edit");
    } else {
      log().warning("Could not switch the engine to literal transcript for contextual edit: " + failure);
    }
  });
}

}  // namespace app

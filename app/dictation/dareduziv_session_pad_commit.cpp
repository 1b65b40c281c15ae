// The scratchpad path of a commit: while the pad-target switch is on, a
// commit is typed into the scratchpad's pad instead of a field. Unlike a
// field commit, a commit whose typing into the pad failed is acknowledged
// too; its text only stays out of the transcript. A "start assistant" or a
// Flow end or cancel in the commit ends the path before the pad's own
// bookkeeping.
#include <exception>
#include <utility>

#include "app/dictation/dareduziv_session_controller.h"

namespace app {

QCoro::Task<> DareduzivSessionController::takePadCommit(InjectCommitEvent event, Text text) {
  auto alive = alive_;
  const std::string commitId = toUtf8(event->commitId);
  // Acknowledged whatever the typing does: one that lands late only adds
  // its text.
  std::optional<InjectionResult> typed = co_await injectWithinBound(event, text, event->commandPositions, LateTyping{});
  if (!*alive) co_return;
  // Typing still running at the bound counts as a failed one.
  const InjectionResult result =
      typed ? std::move(*typed)
            : InjectionResult(InjectionResultFields{.error = Text(U"Injection timed out"), .failureReason = Text()});
  inFlightCommitIds_.erase(commitId);
  try {
    deps_.commitServices->onScratchpadInjection(event, result);
  } catch (const std::exception& error) {
    log().warning(std::string("Passive learning onScratchpadInjection failed: ") + error.what());
  }
  if (!result->warnings.empty()) services().overlay.setWarningMessage(toUtf8(result->warnings[0]));

  const bool assistant = co_await handleStartAssistant(true, result, text);
  if (!*alive) co_return;
  if (assistant) {
    deps_.client.sendInjectAck(commitId);
    co_return;
  }
  ScratchpadCommitRoutes& pad = *deps_.scratchpadRoutes;
  if (pad.padHoldsText()) {
    co_await pad.openWithCapturedDareduziv();
    if (!*alive) co_return;
  }
  // An end or cancel spoken into the pad counts only while Flow is on or
  // asked for.
  const FlowTriggerOutcome flow = handleFlowTriggers(text, result, true, flowSession_ || flowPending_);
  if (!*alive) co_return;
  deps_.client.sendInjectAck(commitId);
  if (flow.commandHandled) co_return;
  if (result->success) recordInjectedCommit(flow.flowBegan, result, event->turnOrder);
  deps_.commitServices->afterPadCommit();
}

}  // namespace app

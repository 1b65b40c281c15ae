/*
 * Turns hotkey presses into calls on the session controller and the edit modes. The Flow key
 * chooses its action from the session's status and the scratchpad's capture. Both undo calls go
 * through one template and hand it their log lines, whether a record exists, how to undo it and
 * how to clear it; the record itself stays with the edit modes.
 */
#include "app/dictation/dictation_hotkey_calls.h"

#include <exception>
#include <string>

#include "app/dictation/dareduziv_session_controller.h"
#include "app/dictation/session_edit_modes.h"
#include "base/failure.h"

namespace app {
namespace {

bool isDareduzivActive(const DareduzivState& state) { return state.status == DareduzivStatus::active; }

}  // namespace

void DictationHotkeyCalls::onFlowHotkey() {
  DareduzivSessionController& controller = deps_.controller;
  const bool active = isDareduzivActive(controller.state());
  // The capture is asked about only while a session is active. When the status is connecting or
  // stopping, the press falls through to the last branch and asks for a start.
  if (active && deps_.scratchpadCapturing()) {
    deps_.editModes.markFlowPendingFromHotkey();
  } else if (active) {
    controller.stopDareduziv("hotkey");
  } else {
    const StartOptions options{.trigger = "hotkey", .showOverlay = true, .flowMode = true};
    deps_.detached.spawn([&controller, options]() -> QCoro::Task<> { co_await controller.start(options); });
  }
}

template <class Outcome>
QCoro::Task<> DictationHotkeyCalls::undoNewest(const UndoTexts& texts, bool held,
                                               std::function<QCoro::Task<Outcome>()> undo,
                                               std::function<void()> clear) {
  deps_.debug(texts.requested);
  // This check must come before the undo call: the callers' lambdas dereference the optional
  // record, which is undefined when it is empty.
  if (!held) {
    deps_.debug(texts.none);
    co_return;
  }
  std::exception_ptr thrown;
  try {
    const Outcome outcome = co_await undo();
    if (outcome == Outcome::success) {
      deps_.debug(texts.done);
      clear();
    } else if (outcome == Outcome::stale) {
      log().warning(texts.stale);
      clear();
    } else {
      // The record is not cleared here, nor when the undo throws, so the next press finds it again
      // and retries.
      log().warning(texts.transient);
    }
  } catch (...) {
    thrown = std::current_exception();
  }
  // A thrown failure ends in this log line and is not rethrown, so the awaiting caller sees a
  // normal completion.
  if (thrown) log().error(texts.threw + base::failure_message(thrown), "", {}, thrown);
}

QCoro::Task<> DictationHotkeyCalls::undoFlowFill() {
  DareduzivEditModes& modes = deps_.editModes;
  static constexpr UndoTexts kTexts{"Undo Flow fill requested", "No Flow fill to undo", "Flow fill undone",
                                    "Flow undo stale — clearing", "Flow undo failed (transient) — retainable",
                                    "Flow undo threw: "};
  co_await undoNewest<FlowUndoOutcome>(
      kTexts, modes.lastFlowFill().has_value(), [&modes] { return modes.filler().undo(*modes.lastFlowFill()); },
      [&modes] { modes.clearLastFlowFill(); });
}

QCoro::Task<> DictationHotkeyCalls::undoContextualEdit() {
  DareduzivEditModes& modes = deps_.editModes;
  static constexpr UndoTexts kTexts{"Undo contextual edit requested", "No contextual edit to undo",
                                    "Contextual edit undone", "Contextual edit undo stale — clearing",
                                    "Contextual edit undo failed (transient) — retainable",
                                    "Contextual edit undo threw: "};
  co_await undoNewest<UndoOutcome>(
      kTexts, modes.lastContextualEdit().has_value(),
      [&modes] { return modes.contextualEdit().undo(*modes.lastContextualEdit()); },
      [&modes] { modes.clearLastContextualEdit(); });
}

}  // namespace app

/*
 * Lets a session's text drive an edit instead of being typed: each commit is classified, what
 * remains is joined to the transcript, and the final text is handed to the Flow fill or the
 * contextual edit. A Flow macro waits in one of several optional slots until attach() moves it to
 * flowMacro_, from which runFlowCommand() takes it. bind() has to come first, because it builds
 * the objects that carry out both runs. Work that resumes late checks the shared bound_ flag, the
 * controller and often the session's generation before it touches anything.
 */
#include "app/dictation/session_edit_modes.h"

#include <utility>

#include "app/dictation/contextual_edit/instruction_capture.h"
#include "app/dictation/dareduziv_session_controller.h"
#include "app/dictation/flow/flow_commit_classifier.h"
#include "app/dictation/flow/flow_selection_macro.h"
#include "base/unicode.h"

namespace app {
namespace {

// No macro and a macro without placeholders both give 0, so callers need a single test for
// "nothing to fill".
std::size_t fieldCount(const std::optional<PlaceholderSession>& macro) {
  return macro ? macro.value()->placeholders.size() : 0;
}

}  // namespace

DareduzivEditModes::DareduzivEditModes(EditModesDeps deps) : deps_(std::move(deps)) {}

// Clears the shared flag, so that callbacks still waiting in the scheduler or in detached tasks
// find out that this object is gone.
DareduzivEditModes::~DareduzivEditModes() { unbind(); }

// The returned function owns copies of the sink and the tag, so it does not depend on the
// string_view passed in.
std::function<void(std::string_view)> DareduzivEditModes::debugLines(std::string_view tag) const {
  if (!deps_.debug) return {};
  return [lines = deps_.debug, tag = std::string(tag)](std::string_view line) { lines(tag, line); };
}

void DareduzivEditModes::bind(DareduzivSessionController& controller) {
  controller_ = &controller;
  *bound_ = true;
  // The filler and the edit service get the same queue, applier and scheduler, so their field
  // edits line up behind one another. Both must exist before the two runs below, which keep access
  // to them through `*filler_` and `*editService_`.
  const QueuedFieldEdits edits{controller.queue(), deps_.applier, deps_.scheduler};
  filler_ = std::make_unique<FlowFiller>(
      FlowFillerDeps{.automation = deps_.automation, .edits = edits, .logger = deps_.logger, .debug = debugLines("Flow")});
  editService_ = std::make_unique<ContextualEditService>(
      ContextualEditDeps{
          .automation = deps_.automation, .edits = edits, .logger = deps_.logger, .debug = debugLines("ContextualEdit")});
  // The runs reach the controller through these callbacks, which look it up at each call; after
  // unbind() they see alive() as false and a generation of -1.
  const EditRunHost host{
      .overlay = deps_.overlay,
      .scheduler = deps_.scheduler,
      .logger = deps_.logger,
      .debug = debugLines("Dareduziv"),
      .alive = [this] { return alive(); },
      .generation = [this] { return generation(); },
      .setError =
          [this](std::string error) {
            if (!alive()) return;
            controller_->updateState([&error](const DareduzivState& state) {
              DareduzivState next = state.copyWith();
              next.errorMessage = error;
              return next;
            });
          },
  };
  flowCommand_ = std::make_unique<FlowCommand>(FlowCommandDeps{
      .host = host,
      .filler = *filler_,
      .mapper = deps_.mapper,
      .storeFill = [this](FlowUndoInfo plan) { lastFlowFill_ = std::move(plan); },
  });
  editRun_ = std::make_unique<ContextualEditRun>(ContextualEditRunDeps{
      .host = host,
      .service = *editService_,
      .classifier = deps_.classifier,
      .storeUndo = [this](ContextualEditUndo undo) { lastContextualEdit_ = std::move(undo); },
  });
}

// The flag is shared and not a plain member because a waiting callback may outlive this object: it
// can still read its own copy of the pointer, whereas calling alive() would then touch freed
// memory.
void DareduzivEditModes::unbind() {
  controller_ = nullptr;
  *bound_ = false;
}

bool DareduzivEditModes::alive() const { return controller_ && !controller_->disposed(); }

bool DareduzivEditModes::hasPendingMacroSnapshot() const {
  return pendingSnapshot_.has_value();
}

std::int64_t DareduzivEditModes::generation() const { return controller_ ? controller_->core().startGeneration() : -1; }

// The flag is read first, as the other two tests need this object. A dismissal planned in
// generation 4 does nothing if generation 5 has begun within the 2.5 s, so it cannot clear the new
// session's overlay.
void DareduzivEditModes::scheduleFlowErrorDismiss(std::function<void()> callback) {
  const std::int64_t shownIn = generation();
  deps_.scheduler.after(kFlowErrorShown, [this, bound = bound_, shownIn, callback = std::move(callback)] {
    if (*bound && alive() && generation() == shownIn) callback();
  });
}

void DareduzivEditModes::spawnRefusable(std::function<QCoro::Task<Outcome<Unit>>()> makeTask,
                                        std::function<void(const std::string&)> onRefused) {
  if (!alive()) return;
  deps_.detached.spawn([this, bound = bound_, makeTask = std::move(makeTask), onRefused = std::move(onRefused)]()
                           -> QCoro::Task<> {
    // The controller may go while the task runs, so its refusal is reported only after the flag
    // and alive() are tested again. A success is silent.
    const Outcome<Unit> outcome = co_await makeTask();
    if (*bound && alive() && !outcome.ok()) onRefused(toUtf8(outcome.failure().message()));
  });
}

void DareduzivEditModes::runVoiceStop(std::string phrase, std::function<QCoro::Task<Outcome<Unit>>()> makeTask) {
  spawnRefusable(std::move(makeTask), [this, phrase = std::move(phrase)](const std::string& message) {
    log().warning("Voice \"" + phrase + "\" was refused: " + message);
  });
}

// Flow activation.

void DareduzivEditModes::attach(PlaceholderSession macro) {
  flowMacro_ = std::move(macro);
  controller_->setFlowSession(true);
  controller_->setFlowPending(false);
  controller_->setContextualEditSession(false);
}

bool DareduzivEditModes::isStartFlowAfterRelease() const {
  return alive() && controller_->state().status == DareduzivStatus::stopping &&
         controller_->fillOwnerMode() != PostSessionFill::flow;
}

void DareduzivEditModes::activateFlow() {
  if (!alive()) return;
  controller_->setFlowPending(false);
  // Tested before a source is chosen, so that a repeated activation does not use up the pending
  // snapshot.
  if (controller_->state().flowActive) {
    debug("Flow mode already active, ignoring duplicate activation");
    return;
  }
  std::optional<PlaceholderSession> chosen;
  std::string source = "none";
  // The snapshot is moved out and serves one activation; the re-run macro is copied and stays
  // available for later ones.
  if (pendingSnapshot_) {
    chosen = std::exchange(pendingSnapshot_, std::nullopt);
    source = "pendingSnapshot";
  } else if (rerun_) {
    chosen = rerun_;
    source = "flowSession";
  } else if ((chosen = deps_.trackedMacro())) {
    source = "placeholderService";
  }
  // Counted here because attach() takes the macro away before the last log line needs the number.
  const std::size_t fields = fieldCount(chosen);
  log().info("Flow activation: source=" + source + ", hasState=" + (chosen ? "true" : "false") +
             ", placeholders=" + std::to_string(fields));
  if (fields == 0) {
    log().info("Flow mode: no macro found (source=" + source + ") \u2014 showing error");
    deps_.overlay.setProcessing(true, "No fields available");
    deps_.overlay.setFlowState("error", "");
    // This error only clears the overlay; the session itself goes on, unlike the one in
    // activateFlowFromContext(), which cancels it.
    scheduleFlowErrorDismiss([this] {
      deps_.overlay.setFlowState("inactive", "");
      deps_.overlay.setProcessing(false, "");
    });
    return;
  }
  if (isStartFlowAfterRelease()) {
    pendingStartFlow_ = chosen;
    log().info("Flow: \"start flow\" landed after release \u2014 next press opens the box");
  }
  attach(*std::move(chosen));
  deps_.holdForFlow();
  deps_.overlay.setFlowState("recording", "Autofill");
  log().info("Flow mode activated with " + std::to_string(fields) + " fields");
  // Text and commit count start over, so that what was dictated before the activation does not
  // count towards the fill.
  controller_->updateState([](const DareduzivState& state) {
    DareduzivState next = state.copyWith();
    clearSessionText(next);
    next.commitCount = 0;
    return next;
  });
}

void DareduzivEditModes::attachAtStart(PlaceholderSession macro) {
  attach(std::move(macro));
  deps_.overlay.setFlowState("recording", "Autofill");
}

// Only the undo records go. The re-run macro and the one kept for the next press must survive, as
// the starting session is the one that asks for them.
void DareduzivEditModes::onSessionStartReset() {
  lastFlowFill_.reset();
  lastContextualEdit_.reset();
}

void DareduzivEditModes::resumeStartFlow(PlaceholderSession macro, std::string heard) {
  if (!alive()) return;
  attachAtStart(std::move(macro));
  // Appended after the macro is attached, so the words heard earlier join a session that already
  // belongs to Flow.
  if (!heard.empty()) appendFlowText(heard);
}

// Tries the re-run macro, then the selection, then the tracked macro. True means that Flow has
// dealt with the start, even if only by showing an error; false means that no macro was found or
// the controller is gone.
QCoro::Task<bool> DareduzivEditModes::activateFlowFromContext() {
  if (!alive()) co_return false;
  if (rerun_) {
    log().info("Flow: activated from stored session for re-run (" + std::to_string(fieldCount(rerun_)) +
               " fields, template=" + std::to_string(rerun_.value()->text.size()) + " chars)");
    attachAtStart(*rerun_);
    co_return true;
  }
  const std::optional<FocusedTextInfo> read = co_await deps_.automation.getFocusedTextInfo();
  // Reading the field suspends, and the controller may have been unbound or disposed of in the
  // meantime.
  if (!alive()) co_return false;
  // A bare caret, such as start 12 and end 12, is no selection and goes on to the tracked macro.
  if (read && read.value()->selectionStart != read.value()->selectionEnd) {
    if (std::optional<PlaceholderSession> macro = macroFromSelection(*read)) {
      log().info("Flow: activated from selection with " + std::to_string(fieldCount(macro)) +
                 " unfilled placeholders");
      attachAtStart(*std::move(macro));
      co_return true;
    }
    // Selected text without placeholders ends in an error and does not fall back to the tracked
    // macro, which the user did not select. A selection of blanks alone does fall through.
    if (!base::unicode::strip((*read)->selectedText()).empty()) {
      controller_->setFlowPending(false);
      log().info("Flow: selection has no placeholders \u2014 showing error");
      deps_.overlay.setProcessing(true, "No fields to fill");
      deps_.overlay.setFlowState("error", "");
      // The cancel waits until the message has been shown, and is dropped if another session has
      // started by then.
      scheduleFlowErrorDismiss([this] {
        spawnRefusable([this] { return controller_->cancelDareduziv("no_flow_fields", "no_placeholders"); },
                       [this](const std::string& message) {
                         log().warning("Auto-cancel after no-placeholders failed: " + message);
                       });
      });
      co_return true;
    }
  }
  std::optional<PlaceholderSession> tracked = deps_.trackedMacro();
  if (fieldCount(tracked) > 0) {
    log().info("Flow: activated from PlaceholderService (" + std::to_string(fieldCount(tracked)) + " fields)");
    attachAtStart(*std::move(tracked));
    co_return true;
  }
  co_return false;
}

void DareduzivEditModes::markFlowPendingFromHotkey() {
  if (!alive()) return;
  controller_->setFlowPending(true);
  std::optional<PlaceholderSession> tracked = deps_.trackedMacro();
  if (fieldCount(tracked) > 0) {
    // Put into the snapshot slot because activateFlow() looks there first: the macro in the
    // focused field thus wins over a re-run macro. Without a tracked field, Flow stays pending.
    pendingSnapshot_ = std::move(tracked);
    activateFlow();
    return;
  }
  deps_.overlay.setFlowState("pending", "Flow");
}

void DareduzivEditModes::clearFlowMacros() {
  flowMacro_.reset();
  pendingSnapshot_.reset();
  rerun_.reset();
  pendingStartFlow_.reset();
  lastFlowFill_.reset();
  lastContextualEdit_.reset();
}

void DareduzivEditModes::setPendingSnapshot(PlaceholderSession macro) {
  pendingSnapshot_ = std::move(macro);
}

void DareduzivEditModes::recordMacroInsertion(std::optional<PlaceholderSession> snapshot, bool matched) {
  // Noted before the field count is looked at, so a matched insertion counts for the re-run even
  // without a snapshot. A snapshot with no fields leaves an earlier one in place.
  if (matched) macroInsertedIn_ = generation();
  if (fieldCount(snapshot) == 0) return;
  log().info("Captured macro snapshot with " + std::to_string(fieldCount(snapshot)) + " fields for potential Flow");
  pendingSnapshot_ = std::move(snapshot);
}

void DareduzivEditModes::dropPendingMacroSnapshot() { pendingSnapshot_.reset(); }

// Flow commits and the fill.

void DareduzivEditModes::appendFlowText(const std::string& text) { controller_->events().appendTranscript(text); }

QCoro::Task<> DareduzivEditModes::takeFlowCommit(std::string text) {
  if (!alive()) co_return;
  const bool draining = controller_->fillOwnerMode() == PostSessionFill::flow;
  const std::int64_t session = generation();
  // The stop mark needs no reset between sessions: one left by generation 4 differs from
  // generation 5, and an empty one equals no generation.
  const FlowCommitDecision decision = classifyFlowCommit(toText(text), stopHeardIn_ == session, draining);
  if (decision.stopHeard) stopHeardIn_ = session;
  const std::string kept = toUtf8(decision.text);
  switch (decision.action) {
    case FlowCommitAction::append:
      appendFlowText(kept);
      break;
    case FlowCommitAction::stop:
      log().info("Stop flow voice command detected in flow commit (kept " + std::to_string(decision.text.size()) +
                 " chars before it)");
      // The words spoken before the command go in before the stop is started, so that the
      // transcript holds them when the stop runs.
      if (!kept.empty()) appendFlowText(kept);
      runVoiceStop("stop flow", [this] { return controller_->runStop("voice_end_flow"); });
      break;
    case FlowCommitAction::cancel:
      log().info("Cancel flow voice command detected in flow commit");
      runVoiceStop("cancel flow", [this] { return controller_->cancelDareduziv("voice_cancel_flow", "voice_command"); });
      break;
    // Flow's own stop is already under way here, so the cancel is passed to it as a request and no
    // second task is started.
    case FlowCommitAction::cancelWhileDraining:
      log().info("Cancel flow voice command detected in flow commit");
      controller_->requestFlowCancelDuringDrain();
      break;
    case FlowCommitAction::ignore:
      debug("Flow commit ignored: " + std::string(decision.ignoreReason));
      break;
  }
}

QCoro::Task<> DareduzivEditModes::runFlowCommand(std::string text, std::int64_t generation) {
  if (!alive()) co_return;
  // A stop without an attached macro fills nothing: the filler reports the
  // macro without placeholders.
  PlaceholderSession macro = std::exchange(flowMacro_, std::nullopt).value_or(PlaceholderSession(PlaceholderSessionFields{}));
  // Copied into the coroutine's frame, because bound_ itself cannot be read after the await if
  // this object has gone.
  auto bound = bound_;
  co_await flowCommand_->run(toText(text), macro, rerun_, generation);
  if (!*bound || !alive() || this->generation() != generation) co_return;
  // Kept for a re-run only when recordMacroInsertion() noted a matched macro in this same
  // generation; otherwise this line leaves rerun_ alone.
  if (macroInsertedIn_ == generation) rerun_ = std::move(macro);
}

void DareduzivEditModes::skipFlowFill(std::int64_t generation) {
  // A skip that arrives for an earlier session must not drop the macro or reset the overlay of the
  // current one.
  if (!alive() || this->generation() != generation) return;
  flowMacro_.reset();
  deps_.overlay.setFlowState("inactive", "");
  deps_.overlay.setRecording(false);
  deps_.overlay.setProcessing(false, "");
  // An open or flushing pad is shown again; otherwise the overlay is hidden, with 260 ms passed
  // along. The tasks hold the edges by shared pointer and do not need this object.
  if (deps_.scratchpad.isOpenOrFlushing()) {
    deps_.detached.spawn([edges = deps_.scratchpadEdges] { return edges->reshowPadAfterSession(); });
  } else {
    deps_.detached.spawn([edges = deps_.overlayEdges] { return edges->hideOverlay(std::chrono::milliseconds(260)); });
  }
}

// The contextual edit.

void DareduzivEditModes::appendEditInstruction(const std::string& text) {
  // While an instruction is carried, new words extend it and the state's transcript and commit
  // count stay as they are.
  if (const std::optional<std::string>& carried = controller_->carriedAssistantInstruction()) {
    const std::string joined = joinWithSmartSpace(*carried, text);
    controller_->setCarriedAssistantInstruction(joined);
    deps_.overlay.updateTranscript(joined);
    return;
  }
  controller_->updateState([&text](const DareduzivState& state) {
    DareduzivState next = state.copyWith();
    next.transcript = joinWithSmartSpace(state.transcript, text);
    ++next.commitCount;
    return next;
  });
  deps_.overlay.updateTranscript(controller_->state().transcript);
}

QCoro::Task<> DareduzivEditModes::takeInstructionCommit(std::string text) {
  if (!alive()) co_return;
  const CapturedInstruction captured = captureInstruction(toText(text));
  // A commit that is nothing but the activation phrase carries no instruction, so it ends here and
  // is not counted.
  if (captured.onlyActivation) {
    debug("Ignoring duplicate assistant activation in contextual edit commit");
    co_return;
  }
  if (captured.strippedActivation) debug("Stripped repeated \"start assistant\" from contextual edit commit");
  if (!captured.text.empty()) appendEditInstruction(toUtf8(captured.text));
  // Comes after the append, so that words spoken before "apply edit" belong to the instruction.
  // While an instruction is carried, the command starts no stop.
  if (captured.applyEdit && !controller_->carriedAssistantInstruction()) applyEditByVoice();
}

void DareduzivEditModes::applyEditByVoice() {
  if (!alive()) return;
  log().info("Apply-edit voice command detected in contextual edit");
  runVoiceStop("apply edit", [this] { return controller_->runStop("voice_apply_edit"); });
}

QCoro::Task<> DareduzivEditModes::runContextualEdit(std::string text, std::int64_t generation) {
  if (!alive()) co_return;
  // No member is used after this await, so no copy of bound_ is needed, unlike in
  // runFlowCommand().
  co_await editRun_->run(toText(text), generation);
}

}  // namespace app

// The scratchpad controller's capture: a session's start, arming and
// standing down with the focus, the focus watcher's callbacks and its
// time-out while the pad stays open, and closing the pad.
#include <memory>
#include <utility>

#include "app/scratchpad/focus_target.h"
#include "app/scratchpad/focus_watcher.h"
#include "app/scratchpad/scratchpad_controller.h"
#include "app/store/enums/enum_table.h"

namespace app {

namespace {

std::string orNone(const std::optional<Text>& text) { return text ? toUtf8(*text) : std::string("none"); }

}  // namespace

// Sets up the flags, pad state and focus watch for a new session. A bypassed or handed-off session
// leaves the pad disabled and marks the overlay as owned elsewhere, which makes openByVoice
// refuse. A pad that is already open keeps its transfer state and text.
void ScratchpadController::beginCapture(bool bypass, bool handoff) {
  bypass_ = bypass || handoff;
  overlayOwnedByFlowOrEdit_ = bypass || handoff;
  const bool everyDareduziv = deps_.capture.everyDareduziv();
  const bool enabled = (everyDareduziv || deps_.capture.padEnabled()) && !bypass && !handoff;
  const bool open = isOpenOrFlushing();
  if (!open) {
    // Read before resetTransferState, which clears ehrFieldMode_. Only an armed pad tied to the
    // EHR field goes back to idle here; one armed for quiet capture stays armed.
    const bool wasEhr = ehrFieldMode_ || running_.has_value();
    resetTransferState();
    if (wasEhr && state_->phase == ScratchpadPhase::armed) {
      updateState([](ScratchpadStateFields& next) { next.phase = ScratchpadPhase::idle; });
      deps_.pad.setPadTarget(false);
      deps_.buffer.clear();
    }
  }
  publishFlags(enabled, true);
  if (open) pushPadText();
  // An open pad keeps its focus watch even when the new session has the pad disabled.
  if (enabled || open) watchFocus(!open);
  if (enabled && everyDareduziv) {
    // The task carries its own copy of alive_, so it can tell that the controller is gone before
    // touching a member.
    deps_.detached.spawn([this, alive = alive_]() -> QCoro::Task<> {
      if (*alive) co_await requestOpenOverEhrField();
    });
  }
}

// Starts a watch with no anchor or focus key left from the previous one, so the first
// classification does not depend on an old field. The watcher is fetched once and reused; without
// one, no focus change arrives and the pad is not armed by this route.
void ScratchpadController::watchFocus(bool initialValue) {
  focusWatchTimer_.cancel();
  updateState([](ScratchpadStateFields& next) {
    next.anchor.reset();
    next.lastFocusKey.reset();
  });
  if (watcher_ == nullptr) watcher_ = deps_.capture.focusWatcher();
  if (watcher_ == nullptr) return;
  watcher_->start(
      initialValue, [this](const std::optional<FocusedSelectionInfo>& element) { return classifyFocus(element); },
      [this, alive = alive_](bool present) -> QCoro::Task<> {
        if (*alive) co_await onDareduzivTargetChanged(present);
      },
      [this] { return mayEvaluateFocus(); });
}

// Gate for the watcher's evaluation: focus matters only while a session captures or the pad is
// open, and not while a dictation job is pending.
bool ScratchpadController::mayEvaluateFocus() const {
  if (!state_->capturing && !isOpenOrFlushing()) return false;
  return !deps_.capture.dictationJobPending();
}

// More than a query: it stores the anchor and focus key it decided on, and the next call feeds
// that anchor back into decideFocusTarget. The result therefore depends on the order of the calls.
bool ScratchpadController::classifyFocus(const std::optional<FocusedSelectionInfo>& element) {
  const bool padOpen = isOpenOrFlushing();
  const FocusTargetDecision decision = decideFocusTarget(state_->anchor, element, padOpen);
  updateState([&](ScratchpadStateFields& next) {
    next.anchor = decision.anchor;
    next.lastFocusKey = decision.focusKey;
  });
  return decision.hasTarget;
}

QCoro::Task<> ScratchpadController::onDareduzivTargetChanged(bool regained) {
  std::string line = "Dareduziv target ";
  line += regained ? "regained" : "lost";
  line += " (capturing=";
  line += state_->capturing ? "true" : "false";
  line += " phase=";
  line += memberName(state_->phase);
  line += " enabled=";
  line += state_->enabled ? "true" : "false";
  line += " anchor=";
  line += orNone(state_->anchor);
  line += " focus=";
  line += orNone(state_->lastFocusKey);
  line += ")";
  log_.info(line);
  if (regained) {
    standDownIfArmed();
    co_return;
  }
  // In EHR field mode the pad may arm even when the pad setting is off. The remaining conditions
  // keep a pad that is already armed or open, a disabled session and an in-app target from being
  // overridden.
  const bool padAllowed = ehrFieldMode_ || deps_.capture.padEnabled();
  if (state_->phase == ScratchpadPhase::idle && state_->enabled && state_->capturing && padAllowed &&
      !deps_.capture.inAppTargetActive()) {
    armForQuietCapture();
  }
}

void ScratchpadController::armForQuietCapture() {
  if (state_->phase != ScratchpadPhase::idle) return;
  focusWatchTimer_.cancel();
  updateState([](ScratchpadStateFields& next) { next.phase = ScratchpadPhase::armed; });
  // Emptied before the pad becomes the target, so the quiet collection starts without text from an
  // earlier use.
  deps_.buffer.clear();
  deps_.pad.setPadTarget(true);
  log_.info(
      "Scratchpad armed \u2014 no focused or anchored field to put dictation in; collecting quietly until something is "
      "dictated");
}

void ScratchpadController::standDownIfArmed() {
  if (state_->phase != ScratchpadPhase::armed) return;
  // Standing down would reset the transfer state under a running copy or an outstanding hold. The
  // release of the last hold tries again once the session is over.
  if (running_ || holdCount_ > 0) {
    log_.info("Scratchpad kept armed \u2014 the EHR field is still being copied into it");
    return;
  }
  updateState([](ScratchpadStateFields& next) { next.phase = ScratchpadPhase::idle; });
  resetTransferState();
  deps_.pad.setPadTarget(false);
  deps_.buffer.clear();
  log_.info("Scratchpad stood down \u2014 a field was focused again before anything was dictated");
}

// Each call restarts the full wait. On expiry only the watcher stops; phase and buffer are left
// alone, so the open pad stays usable.
void ScratchpadController::armFocusWatchTimeout() {
  focusWatchTimer_.cancel();
  focusWatchTimer_ = deps_.clock.after(deps_.capture.focusWatchTimeout, [this, alive = alive_] {
    if (!*alive) return;
    focusWatchTimer_.cancel();
    if (!isOpenOrFlushing()) return;
    if (watcher_ != nullptr) watcher_->stop();
    log_.info("Scratchpad focus watch timed out \u2014 text kept in the pad");
  });
}

void ScratchpadController::stopFocusWatch() {
  focusWatchTimer_.cancel();
  if (watcher_ != nullptr) watcher_->stop();
}

// Keeps an armed pad from standing down until release is called. The hold belongs to the transfer
// generation it was taken in: if that was 7 and a reset moves on to 8, valid turns false and a
// late release leaves the new count untouched.
ScratchpadCommitRoutes::Hold ScratchpadController::takeOpenHold() {
  ++holdCount_;
  const std::int64_t generation = transferGeneration_;
  // Shared by all copies of the release callback, so that however many of them run, the hold is
  // counted down once.
  auto released = std::make_shared<bool>(false);
  return {.valid = [this, alive = alive_, generation] { return *alive && isCurrentTransfer(generation); },
          .release =
              [this, alive = alive_, generation, released] {
                if (std::exchange(*released, true) || !*alive || !isCurrentTransfer(generation)) return;
                --holdCount_;
                // Makes up for a stand-down that was refused while this hold counted. It applies
                // only when the session is neither enabled nor capturing and no run or other hold
                // remains.
                if (!state_->enabled && !state_->capturing && !running_ && holdCount_ == 0) standDownIfArmed();
              }};
}

QCoro::Task<> ScratchpadController::openByVoice() {
  if (overlayOwnedByFlowOrEdit_) {
    log_.info("Open scratchpad ignored \u2014 Flow or contextual edit owns the overlay");
    co_return;
  }
  if (transferInProgress_ || deps_.capture.inAppTargetActive()) co_return;
  // A spoken request turns the pad on for this session even if beginCapture left it disabled
  // because of the setting.
  if (!state_->enabled) updateState([](ScratchpadStateFields& next) { next.enabled = true; });
  co_await requestOpenOverEhrField(true);
}

void ScratchpadController::closeFromPad() {
  // A close while the Transfer runs is ignored, as a delete is: a paste
  // that then fails must find its text still in the pad.
  if (!isOpenOrFlushing() || transferInProgress_) return;
  std::string reason = "closed from the pad (";
  // Counted here because closePad empties the buffer before it writes the log line.
  reason += std::to_string(deps_.buffer.text().size());
  reason += " chars discarded)";
  closePad(reason);
}

void ScratchpadController::closePad(const std::string& reason) {
  focusWatchTimer_.cancel();
  updateState([](ScratchpadStateFields& next) {
    next.phase = ScratchpadPhase::idle;
    next.anchor.reset();
    next.lastFocusKey.reset();
    next.lastError.reset();
  });
  deps_.pad.abandonMacroTracking(reason);
  resetTransferState();
  deps_.pad.setPadTarget(false);
  deps_.buffer.clear();
  dismissPadSurface();
  // While a session still captures, the watcher goes on: with the phase back at idle, the next
  // lost target can arm the pad again.
  if (!state_->capturing && watcher_ != nullptr) watcher_->stop();
  std::string line = "Scratchpad closed \u2014 ";
  line += reason;
  log_.info(line);
}

// Unlike closeFromPad, this does not wait for a running transfer: the pad's text is dropped
// whatever is in progress. Capture and focus watch end too, on both paths.
void ScratchpadController::closeForAccountChange() {
  held_ = false;
  bypass_ = false;
  pushesSuspended_ = false;
  // An open still on its way finds its run stale.
  ++transferGeneration_;
  publishFlags(false, false);
  // Nothing to discard here, and closePad with its own generation step is not reached, so the
  // increment above is the one that makes a pending open stale.
  if (state_->phase == ScratchpadPhase::idle && !padHoldsText()) {
    stopFocusWatch();
    return;
  }
  std::string reason = "the signed-in account changed (";
  reason += std::to_string(deps_.buffer.text().size());
  reason += " chars discarded)";
  closePad(reason);
  stopFocusWatch();
}

// Empties the pad but leaves it open: phase, transfer generation, holds and focus watch are
// untouched. Only the import fields that link the text to its source and destination are reset,
// not the whole import_ as in resetTransferState. It is refused during a transfer, which still
// needs the text.
void ScratchpadController::clearPad() {
  if (!isOpenOrFlushing() || transferInProgress_) return;
  const std::size_t discarded = deps_.buffer.text().size();
  // The pad's part of a reset ends the destination tracking.
  import_.fieldDestinationTracking = false;
  import_.remoteDestinationTracking = false;
  deps_.pad.resetTransferState();
  clearRichTextState();
  import_.padImportedFromField = false;
  import_.importedAppExe.reset();
  import_.importedFieldKey.reset();
  deps_.buffer.clear();
  deps_.pad.abandonMacroTracking("cleared");
  updateState([](ScratchpadStateFields& next) { next.lastError.reset(); });
  // The lambdas capture the overlay object through this reference rather than `this`, so running
  // them reads no controller member.
  ScratchpadOverlay& overlay = deps_.overlay;
  runOverlayUpdate([&overlay] { return overlay.updateTranscript(PadTranscript{}); }, "clear scratchpad text");
  runOverlayUpdate([&overlay] { return overlay.setWarningMessage(std::string(), false); }, "clear scratchpad warning");
  log_.info("Scratchpad cleared (" + std::to_string(discarded) + " chars discarded)");
}

// Acts only on a pad past the armed phase; idle and armed are logged and ignored. Close and clear
// still apply their own checks, so either one spoken during a transfer changes nothing.
QCoro::Task<> ScratchpadController::handleSpokenCommand(ScratchpadCommand command) {
  const std::string name(memberName(command));
  if (state_->phase == ScratchpadPhase::idle) {
    log_.info("Scratchpad " + name + " heard with no pad armed \u2014 ignored");
    co_return;
  }
  if (state_->phase == ScratchpadPhase::armed) {
    log_.info("Scratchpad " + name + " heard before anything was dictated \u2014 nothing to do");
    co_return;
  }
  log_.info("Scratchpad " + name + " heard \u2014 acting on the pad");
  switch (command) {
    case ScratchpadCommand::close:
      closeFromPad();
      break;
    case ScratchpadCommand::clear:
      clearPad();
      break;
    case ScratchpadCommand::transfer: {
      QCoro::Task<> transferring = transfer(false, false);
      co_await std::move(transferring);
      break;
    }
  }
}

// Ends whatever belongs to the current transfer without touching phase, buffer or pad target,
// which callers handle themselves. The new generation and the zeroed hold count belong together: a
// release from before the reset must not lower a count that no longer includes it.
void ScratchpadController::resetTransferState() {
  ++transferGeneration_;
  holdCount_ = 0;
  ehrFieldMode_ = false;
  clearRichTextState();
  import_ = ScratchpadImportState{};
  deps_.pad.resetTransferState();
}

}  // namespace app

// The scratchpad's Transfer: which way the pad's text goes into the field
// (inserted at the caret, replacing the field it was copied from, or
// written back into its template), the refusals with the texts the user
// sees, the native guard around a transfer into a remembered editor, the
// check after a paste into a remote session, and the checks it asks
// first. The pad keeps its text on every path but success.
//
// The plain paste puts the pad text on the clipboard and leaves it there:
// the application may fetch it well after the key press. A formatted write
// gives back the clipboard it kept.
#include <exception>
#include <memory>
#include <utility>

#include "app/core/time/bounded_wait.h"
#include "app/dictation/dareduziv_work_queue.h"
#include "app/scratchpad/focus_target.h"
#include "app/scratchpad/focus_watcher.h"
#include "app/scratchpad/remote_field_probe.h"
#include "app/scratchpad/rich_transfer_session.h"
#include "app/scratchpad/richtext/text_edits.h"
#include "app/scratchpad/scratchpad_controller.h"
#include "base/ascii.h"
#include "base/failure.h"
#include "base/unicode.h"

namespace app {

namespace {

constexpr int kKeyA = 0x41;
constexpr int kKeyV = 0x56;

constexpr std::string_view kClickIntoField = "Click into a text field, then press Transfer";
constexpr std::string_view kCouldNotFocusNote = "Could not focus the original note \u2014 your text is still here";

std::optional<std::string> lowerCased(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  return base::ascii_lower(*name);
}

std::string failureMessage(const Outcome<Unit>& outcome) {
  return outcome.ok() ? std::string() : toUtf8(outcome.failure().message());
}

std::string failedPasteMessage(std::optional<RichTransferOutcome> outcome) {
  if (!outcome) return "Could not paste \u2014 your text is still here";
  switch (*outcome) {
    case RichTransferOutcome::interrupted:
      return "Transfer interrupted \u2014 your text is still here. Return to the original note and retry.";
    case RichTransferOutcome::timedOut:
      return "Transfer took too long \u2014 your text is still here. Return to the original note and retry.";
    case RichTransferOutcome::focusUnavailable:
      return std::string(kCouldNotFocusNote);
    case RichTransferOutcome::sourceChanged:
      return "The original note changed \u2014 your text is still here. Review the note before retrying.";
    case RichTransferOutcome::pasteUnconfirmed:
    case RichTransferOutcome::completed:
      break;
  }
  return "Could not confirm the transfer \u2014 your text is still here";
}

bool startsWithWhitespace(const Text& text) { return !text.empty() && base::unicode::is_whitespace(text.front()); }

}  // namespace

void ScratchpadController::requestTransferFromOverlay(bool withoutFormatting) {
  deps_.detached.spawn([this, alive = alive_, withoutFormatting]() -> QCoro::Task<> {
    if (*alive) co_await transferAsQueuedJob(withoutFormatting, true);
  });
}

QCoro::Task<> ScratchpadController::transferAsQueuedJob(bool withoutFormatting, bool waitForDareduziv) {
  DareduzivWorkQueue* queue = deps_.transfer.workQueue();
  if (queue == nullptr) {
    co_await transfer(withoutFormatting, waitForDareduziv);
    co_return;
  }
  std::function<QCoro::Task<>()> job = [this, alive = alive_, withoutFormatting,
                                        waitForDareduziv]() -> QCoro::Task<> {
    if (*alive) co_await transfer(withoutFormatting, waitForDareduziv);
  };
  co_await queue->enqueue<void>(std::move(job));
}

QCoro::Task<> ScratchpadController::transfer(bool withoutFormatting, bool waitForDareduziv) {
  if (!isOpenOrFlushing() || transferInProgress_) co_return;
  auto alive = alive_;
  transferInProgress_ = true;
  bool begun = false;
  std::exception_ptr error;
  try {
    co_await runTransfer(begun, withoutFormatting, waitForDareduziv);
  } catch (...) {
    error = std::current_exception();
  }
  if (!*alive) co_return;
  if (error) {
    std::exception_ptr handlingError;
    try {
      log_.warning("Scratchpad transfer interrupted \u2014 keeping the draft", std::nullopt, error);
      if (isOpenOrFlushing()) {
        keepTransferInPad("Could not complete Transfer \u2014 your text is still here", "scratchpad transfer interrupted");
      }
    } catch (...) {
      handlingError = std::current_exception();
    }
    if (handlingError) {
      // Nothing more is decided: the guard and the progress display go and
      // the next Transfer may run.
      transferInProgress_ = false;
      if (begun) deps_.detached.spawn([this] { return endNativeTransfer(); });
      ScratchpadOverlay& overlay = deps_.overlay;
      runOverlayUpdate([&overlay] { return overlay.setTransferring(false); }, "finish transfer progress");
      std::rethrow_exception(handlingError);
    }
  }
  co_await finishTransfer(begun);
}

QCoro::Task<> ScratchpadController::runTransfer(bool& begun, bool withoutFormatting, bool waitForDareduziv) {
  auto alive = alive_;
  co_await showTransferProgress(true);
  if (!*alive) co_return;
  focusWatchTimer_.cancel();
  if (waitForDareduziv) {
    co_await waitForDareduzivToSettle();
    if (!*alive) co_return;
  }
  if (deps_.buffer.text().empty() && !import_.padImportedFromField) {
    log_.info("Transfer requested with an empty scratchpad");
    co_return;
  }
  co_await releasePadKeyboard();
  if (!*alive) co_return;

  const bool nonEditable = co_await isNonEditableTargetFocused();
  if (!*alive) co_return;
  if (nonEditable) {
    log_.warning("Transfer requested with a non-editable element focused \u2014 keeping the scratchpad");
    refuseTransfer(std::string(kClickIntoField), "no transfer target");
    co_return;
  }
  const ScratchpadDestination destination = co_await resolveTransferDestination();
  if (!*alive) co_return;
  if (destination == ScratchpadDestination::changed) {
    refuseTransfer("The destination changed \u2014 click the field, then press Transfer", "chosen destination changed");
    co_return;
  }
  const bool isCurrent = destination == ScratchpadDestination::current;
  if (import_.remoteDestinationTracking && !isCurrent) {
    const bool occupied = co_await isRemoteFieldOccupied();
    if (!*alive) co_return;
    if (occupied) {
      log_.warning(
          "Transfer requested with no field chosen and the remote keyboard in a field that already holds text \u2014 "
          "keeping the scratchpad");
      refuseTransfer(std::string(kClickIntoField), "unchosen remote field");
      co_return;
    }
  }
  bool replace = false;
  if (!isCurrent && import_.padImportedFromField) {
    replace = co_await isSameSourceField();
    if (!*alive) co_return;
  }
  if (replace && destination == ScratchpadDestination::unavailable &&
      (import_.templateText || import_.importedTextAwaitingFormatting)) {
    refuseTransfer("Could not determine the transfer destination \u2014 your text is still here",
                   "destination tracking unavailable");
    co_return;
  }
  if (replace && withoutFormatting && (!import_.formattedTransferSupported || import_.templateUnparseable)) {
    const std::optional<Text> expected = import_.templateText ? import_.templateText : import_.importedText;
    if (!expected) {
      refuseTransfer("Click the original field, then press Transfer", "plain transfer target", true);
      co_return;
    }
    const std::optional<Text> copy = co_await deps_.pad.copyFocusedFieldText(*expected);
    if (!*alive) co_return;
    if (!copy || normalizeLineEndings(*copy) != *expected) {
      refuseTransfer("Could not verify the original field \u2014 your text is still here", "plain transfer source",
                     true);
      co_return;
    }
    // The field is as it was copied: a plain replace from here on.
    clearRichTextState();
  }
  if (replace && !import_.formattedTransferSupported) {
    refuseTransfer(
        "Automatic formatted transfer is not supported here. Click the original field, then choose Transfer without "
        "formatting. Template formatting will be lost.",
        "unsupported rich editor", true);
    co_return;
  }
  bool alreadyBegun = false;
  if (replace && import_.importedTextAwaitingFormatting) {
    // The template's rich text was not read at import: the editor is
    // brought back under the guard and copied once more.
    const Text pending = *import_.importedTextAwaitingFormatting;
    const bool guarded = co_await nativeCall(scratchpad_method::kBeginTransfer);
    if (!*alive) co_return;
    if (!guarded) {
      refuseTransfer(std::string(kCouldNotFocusNote), "template guard failed");
      co_return;
    }
    begun = true;
    ScratchpadNativeBridge* bridge = deps_.transfer.bridge();
    bool restored = false;
    std::string source = toUtf8(pending);
    if (bridge != nullptr) restored = co_await bridge->restoreEditor(std::move(source));
    if (!*alive || import_.importedTextAwaitingFormatting != pending) co_return;
    if (!restored) {
      refuseTransfer(std::string(kCouldNotFocusNote), "template focus failed");
      co_return;
    }
    co_await sleepFor(scheduler_, kEditorSettle);
    if (!*alive) co_return;
    const bool steady = co_await nativeCall(scratchpad_method::kCheckTransfer);
    if (!*alive || !steady) co_return;
    const std::optional<Text> copy = co_await deps_.pad.copyFocusedFieldText(pending);
    if (!*alive) co_return;
    if (!copy || import_.importedTextAwaitingFormatting) {
      refuseTransfer(
          "Could not read the original template\u2019s formatting \u2014 try Transfer again; your text is still here",
          "retry template formatting");
      co_return;
    }
    alreadyBegun = true;
  }
  if (replace && import_.templateUnparseable) {
    refuseTransfer(
        "Could not preserve this template\u2019s formatting. Click the original field to transfer without "
        "formatting, or keep editing here.",
        "rich-text transfer unavailable", true);
    co_return;
  }
  if (deps_.buffer.text().empty() && !replace) {
    log_.info("Transfer requested with an empty scratchpad");
    co_return;
  }
  if (isCurrent) {
    const bool chosen = co_await nativeCall(scratchpad_method::kBeginChosenTransfer);
    if (!*alive) co_return;
    if (!chosen) {
      refuseTransfer("Could not focus the chosen field \u2014 your text is still here", "chosen destination unavailable");
      co_return;
    }
    begun = true;
  }
  bool leadingSpace = false;
  if (!replace && !isCurrent) {
    leadingSpace = co_await needsLeadingSpace();
    if (!*alive) co_return;
  }

  // The commit point: dictation goes to the field from here on.
  updateState([](ScratchpadStateFields& next) {
    next.lastError.reset();
    next.phase = ScratchpadPhase::flushing;
  });
  deps_.pad.setPadTarget(false);
  const std::int64_t generation = transferGeneration_;
  const Text padText = deps_.buffer.text();
  Text text = padText;
  if (leadingSpace && !startsWithWhitespace(padText)) text.insert(text.begin(), U' ');

  const std::optional<std::int64_t> placeholder = deps_.pad.placeholderAtPadSelection();
  std::optional<std::int64_t> caret;
  if (placeholder) {
    caret = co_await readDestinationCaret();
    if (!*alive) co_return;
  }

  std::optional<RichTransferOutcome> outcome;
  bool pasted = false;
  if (replace && import_.templateText) {
    // The formatted write ends the guard itself.
    begun = false;
    outcome = co_await runFormattedTransfer(text, alreadyBegun);
    pasted = *outcome == RichTransferOutcome::completed;
  } else if (replace) {
    pasted = co_await selectWholeDestination();
    if (*alive && pasted && text.empty()) {
      pasted = co_await deleteDestinationSelection();
    } else if (*alive && pasted) {
      pasted = co_await pastePlainText(text, true);
    }
  } else {
    pasted = co_await pastePlainText(text);
  }
  if (!*alive) co_return;
  // Closed, cleared or stood down meanwhile: the pad is no longer this
  // transfer's to change.
  if (!isCurrentTransfer(generation)) co_return;

  if (pasted && import_.remoteDestinationTracking) {
    const bool took = co_await confirmRemoteFieldTookPaste();
    if (!*alive || !isCurrentTransfer(generation)) co_return;
    if (!took) {
      log_.warning(
          "Transfer pasted with no field found behind the remote window and no field took the text \u2014 keeping the "
          "scratchpad");
      keepTransferInPad(std::string(kClickIntoField), "no remote field took the paste");
      co_return;
    }
  }
  if (!pasted) {
    keepTransferInPad(failedPasteMessage(outcome), "scratchpad paste failed");
    co_return;
  }
  co_await completeTransfer(std::move(text), padText, placeholder, caret);
}

QCoro::Task<> ScratchpadController::completeTransfer(Text text, Text padText, std::optional<std::int64_t> placeholder,
                                                     std::optional<std::int64_t> caret) {
  auto alive = alive_;
  log_.info("Scratchpad transferred " + std::to_string(text.size()) + " chars into the focused field");
  const Text now = deps_.buffer.text();
  const bool editedMeanwhile = now != padText;
  if (editedMeanwhile) log_.warning("A pad edit arrived during the paste and is not in the field");
  updateState([editedMeanwhile](ScratchpadStateFields& next) {
    ++next.completedTransfers;
    next.anchor.reset();
    next.lastFocusKey.reset();
    next.lastError.reset();
    // What arrived during the paste stays in the open pad.
    next.phase = editedMeanwhile ? ScratchpadPhase::open : ScratchpadPhase::idle;
  });
  bool retained = false;
  if (placeholder && caret) {
    const auto shift = static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(padText.size());
    retained = co_await deps_.pad.retainTransferredMacro(*caret, shift, *placeholder);
    if (!*alive) co_return;
  }
  if (!retained) deps_.pad.abandonMacroTracking("transferred");
  resetTransferState();
  if (editedMeanwhile) {
    // Only the pasted text is in the field: the pad keeps what came after
    // it, or everything when the edit reached into the pasted part.
    const bool appended = now.size() >= padText.size() && now.compare(0, padText.size(), padText) == 0;
    deps_.buffer.loadText(appended ? now.substr(padText.size()) : now);
    deps_.pad.setPadTarget(true);
    pushPadText();
    co_return;
  }
  deps_.buffer.clear();
  dismissPadSurface();
  if (!state_->capturing && watcher_ != nullptr) watcher_->stop();
}

QCoro::Task<> ScratchpadController::showTransferProgress(bool active) {
  ScratchpadOverlay& overlay = deps_.overlay;
  return awaitOverlayUpdate([&overlay, active] { return overlay.setTransferring(active); },
                            active ? "show transfer progress" : "finish transfer progress");
}

QCoro::Task<> ScratchpadController::releasePadKeyboard() {
  ScratchpadOverlay& overlay = deps_.overlay;
  return awaitOverlayUpdate([&overlay] { return overlay.releaseKeyboardFocus(); }, "release scratchpad keyboard focus");
}

QCoro::Task<> ScratchpadController::finishTransfer(bool begun) {
  auto alive = alive_;
  if (begun) {
    co_await endNativeTransfer();
    if (!*alive) co_return;
  }
  co_await showTransferProgress(false);
  if (!*alive) co_return;
  transferInProgress_ = false;
  if (isOpenOrFlushing() && !state_->capturing) armFocusWatchTimeout();
}

QCoro::Task<> ScratchpadController::endNativeTransfer() {
  // Its reply is not used; a time-out has been logged by the bridge.
  try {
    [[maybe_unused]] const bool ended = co_await nativeCall(scratchpad_method::kEndTransfer);
  } catch (const ScratchpadCallTimeout&) {
  }
}

QCoro::Task<bool> ScratchpadController::nativeCall(std::string_view method) {
  ScratchpadNativeBridge* bridge = deps_.transfer.bridge();
  if (bridge == nullptr) co_return false;
  uiruntime::ChannelValue noArguments;
  co_return co_await bridge->invoke(method, std::move(noArguments));
}

void ScratchpadController::refuseTransfer(const std::string& message, std::string label,
                                          bool plainTextTransferAvailable) {
  updateState([&message](ScratchpadStateFields& next) { next.lastError = toText(message); });
  showTransferWarning(message, std::move(label), plainTextTransferAvailable);
}

void ScratchpadController::keepTransferInPad(const std::string& message, std::string label) {
  updateState([&message](ScratchpadStateFields& next) {
    next.lastError = toText(message);
    next.phase = ScratchpadPhase::open;
  });
  deps_.pad.setPadTarget(true);
  showTransferWarning(message, std::move(label), false);
}

void ScratchpadController::showTransferWarning(const std::string& message, std::string label,
                                               bool plainTextTransferAvailable) {
  ScratchpadOverlay& overlay = deps_.overlay;
  runOverlayUpdate([&overlay, message, plainTextTransferAvailable] {
    return overlay.setWarningMessage(message, plainTextTransferAvailable);
  },
                   std::move(label));
}

QCoro::Task<RichTransferOutcome> ScratchpadController::runFormattedTransfer(Text text, bool alreadyBegun) {
  auto alive = alive_;
  const std::int64_t generation = transferGeneration_;
  richTransferInterrupted_ = false;
  bool begun = alreadyBegun;
  std::optional<RichTransferOutcome> outcome;
  std::exception_ptr error;
  try {
    if (alreadyBegun) {
      const bool steady = co_await nativeCall(scratchpad_method::kCheckTransfer);
      if (!*alive) co_return RichTransferOutcome::interrupted;
      if (!steady) {
        const bool late = co_await nativeCall(scratchpad_method::kTransferTimedOut);
        outcome = late ? RichTransferOutcome::timedOut : RichTransferOutcome::interrupted;
      }
    } else {
      begun = co_await nativeCall(scratchpad_method::kBeginTransfer);
      if (!*alive) co_return RichTransferOutcome::interrupted;
      if (!begun) {
        outcome = RichTransferOutcome::focusUnavailable;
      } else {
        ScratchpadNativeBridge* bridge = deps_.transfer.bridge();
        // The session's known text once one exists: what the field holds
        // after an earlier attempt's writes.
        std::string source = richSession_            ? toUtf8(richSession_->sourceText())
                             : import_.templateText ? toUtf8(*import_.templateText)
                                                    : std::string();
        bool restored = false;
        if (bridge != nullptr) restored = co_await bridge->restoreEditor(std::move(source));
        if (!*alive) co_return RichTransferOutcome::interrupted;
        if (!isCurrentTransfer(generation)) {
          outcome = RichTransferOutcome::interrupted;
        } else if (!restored) {
          outcome = RichTransferOutcome::focusUnavailable;
        } else {
          co_await sleepFor(scheduler_, kEditorSettle);
          if (!*alive) co_return RichTransferOutcome::interrupted;
        }
      }
    }
    if (!outcome) {
      std::optional<RichTransferOutcome> ran = co_await deps_.pad.runRichTransferSession(text, generation);
      if (!*alive) co_return RichTransferOutcome::interrupted;
      if (!ran) {
        co_await ensureRichTransferSession(generation);
        if (!*alive) co_return RichTransferOutcome::interrupted;
        // Held here too: a reset during the attempt drops only the
        // controller's reference.
        std::shared_ptr<RichTransferSession> session = richSession_;
        ran = co_await session->run(text);
        if (!*alive) co_return RichTransferOutcome::interrupted;
      }
      outcome = *ran;
      if (ran != RichTransferOutcome::completed) {
        const bool late = co_await nativeCall(scratchpad_method::kTransferTimedOut);
        if (late) outcome = RichTransferOutcome::timedOut;
      }
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (!*alive) co_return RichTransferOutcome::interrupted;
  if (error) {
    log_.warning("Rich-text transfer failed \u2014 keeping the draft", std::nullopt, error);
    bool timedOut = false;
    try {
      std::rethrow_exception(error);
    } catch (const ScratchpadCallTimeout&) {
      timedOut = true;
    } catch (...) {
    }
    if (!timedOut) {
      try {
        timedOut = co_await nativeCall(scratchpad_method::kTransferTimedOut);
      } catch (const ScratchpadCallTimeout&) {
        timedOut = true;
      }
      if (!*alive) co_return RichTransferOutcome::interrupted;
    }
    // Broken off on the native side, or a paste whose arrival was never
    // seen.
    outcome = timedOut                    ? RichTransferOutcome::timedOut
              : richTransferInterrupted_ ? RichTransferOutcome::interrupted
                                         : RichTransferOutcome::pasteUnconfirmed;
  }
  if (begun) co_await endNativeTransfer();
  co_return *outcome;
}

// The checks.

QCoro::Task<std::optional<FocusedSelectionInfo>> ScratchpadController::focusedSelection() {
  std::optional<FocusedSelectionInfo> info;
  if (!deps_.transfer.readFocusedSelection) co_return info;
  try {
    info = co_await deps_.transfer.readFocusedSelection();
  } catch (...) {
    // A failed read is no element.
  }
  co_return info;
}

QCoro::Task<std::optional<std::string>> ScratchpadController::foregroundAppExe() {
  ScratchpadNativeBridge* bridge = deps_.transfer.bridge();
  if (bridge == nullptr) co_return std::nullopt;
  co_return co_await bridge->readForegroundAppExe();
}

QCoro::Task<bool> ScratchpadController::isNonEditableTargetFocused() {
  auto alive = alive_;
  const bool ehrPad = import_.openedOverEhrField && deps_.pad.ehrScratchpadMode();
  const std::optional<FocusedSelectionInfo> info = co_await focusedSelection();
  if (defaultFocusClassify(info)) co_return false;
  if (!ehrPad) co_return true;
  // An EHR pad over a remote session: the remote field cannot be read.
  if (!info) co_return false;
  const std::optional<std::string> exe = co_await foregroundAppExe();
  if (!*alive) co_return true;
  co_return !isRemoteViewerExe(exe);
}

QCoro::Task<ScratchpadDestination> ScratchpadController::resolveTransferDestination() {
  if (!import_.fieldDestinationTracking && !import_.remoteDestinationTracking) {
    co_return ScratchpadDestination::unchosen;
  }
  ScratchpadNativeBridge* bridge = deps_.transfer.bridge();
  if (bridge == nullptr) co_return ScratchpadDestination::unavailable;
  co_return co_await bridge->queryTransferDestination();
}

QCoro::Task<bool> ScratchpadController::isRemoteFieldOccupied() {
  return probeRemoteFieldAfter(kRemoteOccupiedDelay, kRemoteOccupiedLimit);
}

QCoro::Task<bool> ScratchpadController::confirmRemoteFieldTookPaste() {
  return probeRemoteFieldAfter(kRemoteConfirmDelay, kRemoteConfirmLimit);
}

QCoro::Task<bool> ScratchpadController::probeRemoteFieldAfter(std::chrono::milliseconds delay,
                                                              std::chrono::milliseconds limit) {
  auto alive = alive_;
  co_await sleepFor(scheduler_, delay);
  if (!*alive) co_return false;
  std::function<bool()> live = [alive] { return *alive; };
  co_return co_await probeRemoteField(std::move(live), limit);
}

QCoro::Task<bool> ScratchpadController::probeRemoteField(std::function<bool()> live, std::chrono::milliseconds limit) {
  std::shared_ptr<TextAutomationSeam> keys = deps_.automation;
  const ScratchpadTransferDeps& transfer = deps_.transfer;
  Scheduler& scheduler = scheduler_;
  RemoteFieldProbeOps ops{
      .sendKey = [keys](int key, bool ctrl, bool shift, int count) -> QCoro::Task<bool> {
        if (count > 1) {
          const Outcome<Unit> pressed = co_await keys->simulateKeyPressBatch(key, count, shift, ctrl);
          co_return pressed.ok();
        }
        const Outcome<Unit> pressed = co_await keys->simulateKeyPress(key, ctrl, shift, false);
        co_return pressed.ok();
      },
      .readClipboard = [read = transfer.readClipboard]() -> QCoro::Task<std::optional<Text>> {
        if (!read) co_return std::nullopt;
        co_return co_await read();
      },
      .writeClipboard = [write = transfer.writeClipboard](Text text) -> QCoro::Task<> {
        if (write) co_await write(std::move(text));
      },
      .delay = [&scheduler](std::chrono::milliseconds delay) { return sleepFor(scheduler, delay); }};
  RemoteFieldProbe probe(std::move(ops), deps_.logger);
  co_return co_await probe.probe(std::move(live), limit);
}

QCoro::Task<bool> ScratchpadController::isSameSourceField() {
  auto alive = alive_;
  if (!import_.importedAppExe) co_return false;
  const std::optional<std::string> foreground = co_await foregroundAppExe();
  const std::optional<std::string> exe = lowerCased(foreground);
  if (exe != import_.importedAppExe) {
    log_.warning("Scratchpad transfer moved to another app \u2014 inserting at the caret instead of replacing the field");
    co_return false;
  }
  if (!import_.importedFieldKey || !*alive) co_return true;
  const std::optional<FocusedSelectionInfo> info = co_await focusedSelection();
  // A read that names no field says nothing about a move.
  if (info && !(*info)->focusKey.empty() && (*info)->focusKey != *import_.importedFieldKey) {
    log_.warning(
        "Scratchpad transfer moved to another field \u2014 inserting at the caret instead of replacing the field");
    co_return false;
  }
  co_return true;
}

QCoro::Task<bool> ScratchpadController::needsLeadingSpace() {
  if (!import_.openedOverEhrField && !deps_.pad.ehrScratchpadMode()) co_return true;
  if (import_.importedFieldEmpty) co_return false;
  const std::optional<FocusedTextInfo> info = co_await deps_.automation->getFocusedTextInfo();
  co_return app::needsLeadingSpace(info);
}

QCoro::Task<std::optional<std::int64_t>> ScratchpadController::readDestinationCaret() {
  auto alive = alive_;
  const std::optional<FocusedTextInfo> info = co_await deps_.automation->getFocusedTextInfo();
  if (!*alive) co_return std::nullopt;
  if (!info) {
    log_.warning("Scratchpad transfer could not read the caret: the focused field could not be read");
    co_return std::nullopt;
  }
  co_return caretDocumentOffset(*info);
}

QCoro::Task<> ScratchpadController::waitForDareduzivToSettle() {
  auto alive = alive_;
  const auto deadline = deps_.clock.monotonicNow() + kSettleLimit;
  while (deps_.clock.monotonicNow() < deadline) {
    co_await sleepFor(scheduler_, kSettleStep);
    if (!*alive) co_return;
    const auto now = deps_.clock.monotonicNow();
    const auto quiet = lastDictationAt_ ? now - *lastDictationAt_ : std::chrono::steady_clock::duration(std::chrono::hours(24));
    if (!deps_.transfer.editsRunning() && quiet > kSettleQuiet) co_return;
  }
}

// The paste helpers.

QCoro::Task<bool> ScratchpadController::pastePlainText(Text text, bool replacing) {
  auto alive = alive_;
  if (TransferDelivery deliver = transferDelivery_) {
    std::string failure;
    try {
      const Outcome<Unit> delivered = co_await deliver(std::move(text), replacing);
      if (!*alive) co_return false;
      if (delivered.ok()) co_return true;
      failure = failureMessage(delivered);
    } catch (...) {
      failure = base::failure_message(std::current_exception());
    }
    if (!*alive) co_return false;
    log_.warning("Scratchpad transfer was not confirmed: " + failure);
    co_return false;
  }
  std::optional<std::string> refused;
  std::exception_ptr error;
  try {
    if (deps_.transfer.writeClipboard) co_await deps_.transfer.writeClipboard(text);
    co_await sleepFor(scheduler_, kPasteSettle);
    if (!*alive) co_return false;
    const Outcome<Unit> pressed = co_await deps_.automation->simulateKeyPress(kKeyV, true, false, false);
    if (!*alive) co_return false;
    if (!pressed.ok()) refused = failureMessage(pressed);
  } catch (...) {
    error = std::current_exception();
  }
  if (!*alive) co_return false;
  if (error || refused) {
    if (error) {
      log_.warning("Scratchpad paste threw \u2014 keeping the text in the pad", std::nullopt, error);
    } else {
      log_.warning("Scratchpad paste failed: " + *refused + " \u2014 keeping the text in the pad");
    }
    co_return false;
  }
  // The pad's text stays on the clipboard: the application may fetch it
  // well after the key press.
  co_return true;
}

QCoro::Task<bool> ScratchpadController::selectWholeDestination() {
  const Outcome<Unit> pressed = co_await deps_.automation->simulateKeyPress(kKeyA, true, false, false);
  if (pressed.ok()) co_return true;
  log_.warning("EHR scratchpad could not select the destination field: " + failureMessage(pressed));
  co_return false;
}

QCoro::Task<bool> ScratchpadController::deleteDestinationSelection() {
  const Outcome<Unit> pressed = co_await deps_.automation->simulateKeyPress(virtual_key::kDelete, false, false, false);
  if (pressed.ok()) co_return true;
  log_.warning("EHR scratchpad could not clear the destination field: " + failureMessage(pressed));
  co_return false;
}

void ScratchpadController::clearRichTextState() {
  const std::optional<Text> kept = richSession_ ? richSession_->takeKeptClipboard() : std::nullopt;
  if (kept && deps_.transfer.writeClipboard) {
    // A formatted write that could not give the user's clipboard back: it
    // goes back now, before the session that kept it is gone.
    deps_.detached.spawn([write = deps_.transfer.writeClipboard, saved = *kept, log = log_]() -> QCoro::Task<> {
      try {
        co_await write(saved);
      } catch (...) {
        log.warning("Scratchpad could not give the clipboard back", std::nullopt, std::current_exception());
      }
    });
  }
  richSession_.reset();
  import_.importedTextAwaitingFormatting.reset();
  import_.templateText.reset();
  import_.templateRtf.reset();
  import_.templateUnparseable = false;
  import_.formattedTransferSupported = true;
}

namespace {

// Every step of a formatted write ends within this: a desktop program or
// a clipboard that stops answering ends the transfer as timed out.
constexpr std::chrono::seconds kRichStepLimit{10};
constexpr const char* kTransferInterrupted = "Scratchpad transfer interrupted";
constexpr const char* kTransferGone = "Scratchpad transfer ended with the scratchpad";

QCoro::Task<> boundedStep(Scheduler& scheduler, std::function<QCoro::Task<>()> step, std::string what) {
  const BoundedResult bounded = co_await awaitWithin(std::move(step), scheduler, kRichStepLimit);
  if (bounded.timedOut) throw ScratchpadCallTimeout(what + " timed out");
  if (bounded.error) std::rethrow_exception(bounded.error);
}

template <typename T>
QCoro::Task<T> boundedValue(Scheduler& scheduler, std::function<QCoro::Task<T>()> step, std::string what) {
  // Outlives this frame when the step answers after the limit.
  auto result = std::make_shared<std::optional<T>>();
  std::function<QCoro::Task<>()> stored = [step = std::move(step), result]() -> QCoro::Task<> {
    T value = co_await step();
    *result = std::move(value);
  };
  co_await boundedStep(scheduler, std::move(stored), std::move(what));
  co_return std::move(**result);
}

}  // namespace

QCoro::Task<> ScratchpadController::ensureRichTransferSession(std::int64_t generation) {
  if (richSession_) co_return;
  auto alive = alive_;
  bool sequenced = false;
  if (ScratchpadNativeBridge* bridge = deps_.transfer.bridge(); bridge != nullptr) {
    // Bounded like the session's steps: a sequence number that does not
    // come in time is one the session cannot go by.
    try {
      std::function<QCoro::Task<std::optional<std::int64_t>>()> probe =
          [bridge]() -> QCoro::Task<std::optional<std::int64_t>> { co_return co_await bridge->clipboardSequence(); };
      // Named before the await: g++ 12 destroys a temporary argument of an
      // awaited call twice.
      QCoro::Task<std::optional<std::int64_t>> probing =
          boundedValue(scheduler_, std::move(probe), std::string("the clipboard sequence read"));
      const std::optional<std::int64_t> sequence = co_await std::move(probing);
      sequenced = sequence.has_value();
    } catch (...) {
    }
    if (!*alive) co_return;
  }
  if (richSession_) co_return;
  richSession_ = std::make_shared<RichTransferSession>(import_.templateText.value_or(Text()), import_.templateRtf,
                                                       richTransferOps(generation, sequenced));
}

RichTransferOps ScratchpadController::richTransferOps(std::int64_t generation, bool sequenced) {
  auto alive = alive_;
  const auto active = [this, alive, generation] {
    return *alive && isCurrentTransfer(generation) && !richTransferInterrupted_;
  };
  // The clipboard steps run only while the desktop program still holds
  // the transfer's guard; a broken guard interrupts the transfer.
  std::function<QCoro::Task<>()> guard = [this, alive]() -> QCoro::Task<> {
    if (!*alive) throw std::runtime_error(kTransferGone);
    const bool steady = co_await nativeCall(scratchpad_method::kCheckTransfer);
    if (steady) co_return;
    if (*alive) richTransferInterrupted_ = true;
    throw std::runtime_error(kTransferInterrupted);
  };
  const auto bridge = [this] { return deps_.transfer.bridge(); };
  // The field's clipboard text through the desktop program, else the
  // toolkit's clipboard.
  const auto readText = [this, alive, guard, bridge](bool fast) -> std::function<QCoro::Task<std::optional<Text>>()> {
    return [this, alive, guard, bridge, fast]() -> QCoro::Task<std::optional<Text>> {
      std::function<QCoro::Task<std::optional<Text>>()> step = [this, alive, guard, bridge,
                                                                fast]() -> QCoro::Task<std::optional<Text>> {
        co_await guard();
        if (!*alive) co_return std::nullopt;
        bool served = false;
        std::optional<Text> read;
        if (ScratchpadNativeBridge* native = bridge(); native != nullptr) {
          std::function<QCoro::Task<>()> once = [native, fast, &served, &read]() -> QCoro::Task<> {
            std::optional<Text> got = co_await native->readFieldText(fast, &served);
            read = std::move(got);
          };
          co_await native->withClipboardRetry(std::move(once));
          if (!*alive) co_return std::nullopt;
        }
        if (!served && deps_.transfer.readClipboard) {
          std::optional<Text> got = co_await deps_.transfer.readClipboard();
          read = std::move(got);
        }
        co_return read;
      };
      if (!*alive) throw std::runtime_error(kTransferGone);
      co_return co_await boundedValue(scheduler_, std::move(step), "the clipboard read");
    };
  };
  RichTransferOps ops{
      .sendKey = [this, alive, generation](int key, bool ctrl, bool shift, int count) -> QCoro::Task<bool> {
        if (!*alive || !isCurrentTransfer(generation)) co_return false;
        std::shared_ptr<TextAutomationSeam> keys = deps_.automation;
        std::function<QCoro::Task<bool>()> step = [keys, key, ctrl, shift, count]() -> QCoro::Task<bool> {
          if (count > 1) {
            const Outcome<Unit> pressed = co_await keys->simulateKeyPressBatch(key, count, shift, ctrl);
            co_return pressed.ok();
          }
          const Outcome<Unit> pressed = co_await keys->simulateKeyPress(key, ctrl, shift, false);
          co_return pressed.ok();
        };
        const bool pressed = co_await boundedValue(scheduler_, std::move(step), "a key press");
        if (!*alive) co_return false;
        if (!pressed) richTransferInterrupted_ = true;
        co_return pressed;
      },
      .delay = [this, alive](std::chrono::milliseconds delay) -> QCoro::Task<> {
        if (*alive) co_await sleepFor(scheduler_, delay);
      },
      .now = [&clock = deps_.clock] { return clock.monotonicNow(); },
      .isActive = active,
      .log = [log = log_](const std::string& message) {
        std::string out = "Scratchpad rich transfer: ";
        out += message;
        log.info(out);
      },
      .writeRichText = [this, alive, guard, bridge](std::string rtf, Text text) -> QCoro::Task<bool> {
        std::function<QCoro::Task<bool>()> step = [this, alive, guard, bridge, rtf = std::move(rtf),
                                                   text = std::move(text)]() -> QCoro::Task<bool> {
          co_await guard();
          ScratchpadNativeBridge* native = *alive ? bridge() : nullptr;
          if (native == nullptr) co_return false;
          bool written = false;
          std::function<QCoro::Task<>()> write = [native, &written, &rtf, &text]() -> QCoro::Task<> {
            written = co_await native->writeRtf(rtf, text);
          };
          co_await native->withClipboardRetry(std::move(write));
          co_return written;
        };
        if (!*alive) throw std::runtime_error(kTransferGone);
        co_return co_await boundedValue(scheduler_, std::move(step), "the rich-text write");
      },
      .readRichText = [this, alive, guard, bridge]() -> QCoro::Task<std::optional<std::string>> {
        std::function<QCoro::Task<std::optional<std::string>>()> step =
            [alive, guard, bridge]() -> QCoro::Task<std::optional<std::string>> {
          co_await guard();
          ScratchpadNativeBridge* native = *alive ? bridge() : nullptr;
          if (native == nullptr) co_return std::nullopt;
          std::optional<std::string> read;
          std::function<QCoro::Task<>()> once = [native, &read]() -> QCoro::Task<> { read = co_await native->readRtf(); };
          co_await native->withClipboardRetry(std::move(once));
          co_return read;
        };
        if (!*alive) throw std::runtime_error(kTransferGone);
        co_return co_await boundedValue(scheduler_, std::move(step), "the rich-text read");
      },
      .readClipboardFull = readText(false),
      .readClipboardFast = readText(true),
      .writeClipboard = [this, alive, guard](Text text) -> QCoro::Task<> {
        std::function<QCoro::Task<>()> step = [this, alive, guard, text = std::move(text)]() -> QCoro::Task<> {
          co_await guard();
          if (*alive && deps_.transfer.writeClipboard) co_await deps_.transfer.writeClipboard(text);
        };
        if (!*alive) throw std::runtime_error(kTransferGone);
        co_await boundedStep(scheduler_, std::move(step), "the clipboard write");
      },
      .clipboardSequence = {}};
  if (sequenced) {
    // The channel call has no limit of its own; in the session it has the
    // step's, so a desktop program that stops answering ends the transfer
    // as timed out instead of holding it.
    ops.clipboardSequence = [this, alive, bridge]() -> QCoro::Task<std::optional<std::int64_t>> {
      std::function<QCoro::Task<std::optional<std::int64_t>>()> step =
          [alive, bridge]() -> QCoro::Task<std::optional<std::int64_t>> {
        ScratchpadNativeBridge* native = *alive ? bridge() : nullptr;
        if (native == nullptr) co_return std::nullopt;
        co_return co_await native->clipboardSequence();
      };
      if (!*alive) throw std::runtime_error(kTransferGone);
      co_return co_await boundedValue(scheduler_, std::move(step), "the clipboard sequence read");
    };
  }
  return ops;
}

}  // namespace app

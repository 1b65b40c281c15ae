/*
 * Drives the overlay from the main program: shows and hides it, and sends it the transcript, flow
 * state, recording, processing and notices as method calls to the overlay engine. Most updates are
 * dropped while the overlay is not visible, so a show has to succeed before they have any effect.
 * Work that waits before acting takes a number from `generation_` and gives up if the number has
 * moved on, which lets a newer request overrule an older one. The time of the last non-empty
 * transcript is shared as well, so that processing does not cover text too soon. Failures are
 * turned into outcomes or log lines here rather than thrown at callers.
 */
#include "app/overlay/overlay_ctrl.h"

#include <utility>

#include "app/core/time/bounded_wait.h"
#include "app/store/enums/enum_table.h"
#include "base/failure.h"

namespace app {

using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using namespace std::chrono_literals;

namespace {

// An absent value becomes an explicit null in the message, so its key is still present for the
// receiver.
ChannelValue optionalString(const std::optional<std::string>& text) {
  return text ? ChannelValue(*text) : ChannelValue();
}

ChannelValue optionalInteger(const std::optional<std::int64_t>& value) {
  return value ? ChannelValue(*value) : ChannelValue();
}

}  // namespace

// `log_` takes the logger from `deps_`, because the argument has already been moved from. This
// needs `deps_` to be declared before `log_`.
DesktopOverlayCtrl::DesktopOverlayCtrl(OverlayCtrlDeps deps) : deps_(std::move(deps)), log_(deps_.logger, "OverlayCtrl") {}

// Logs the message and returns the same text as the failure, so callers that use this need not log
// again. It is meant for catch blocks, which pass the current exception.
Outcome<Unit> DesktopOverlayCtrl::fail(std::string_view prefix, const std::exception_ptr& error) {
  const std::string message = std::string(prefix) + base::failure_message(error);
  log_.warning(message);
  return makeFailure<UnknownFailure>(message);
}

// Lets exceptions through; each caller catches them and decides whether to report, log or abandon
// its work. Macro ranges are sent as an empty list, and absent selection ends or revision as null.
QCoro::Task<> DesktopOverlayCtrl::sendTranscript(OverlayTranscript transcript, bool isFinal) {
  ChannelList runs;
  for (const OverlayFormatRun& run : transcript.formatRuns) {
    runs.emplace_back(ChannelMap{{"start", run.start}, {"end", run.end}, {"style", run.style}});
  }
  ChannelMap map{{"text", transcript.text},
                 {"isFinal", isFinal},
                 {"macroRanges", ChannelList()},
                 {"selectionStart", optionalInteger(transcript.selectionStart)},
                 {"selectionEnd", optionalInteger(transcript.selectionEnd)},
                 {"bufferRevision", optionalInteger(transcript.bufferRevision)},
                 {"formatRuns", std::move(runs)}};
  QCoro::Task<> awaited = deps_.engine.push("updateOverlayTranscript", std::move(map));
  co_await std::move(awaited);
}

// Skips the visibility check and leaves `generation_` alone, unlike setFlowState. showOverlay
// relies on this, as it sends the inactive state before the overlay counts as visible.
void DesktopOverlayCtrl::sendFlowState(FlowOverlayState state, const OverlayFlowOptions& options) {
  flowState_ = state;
  ChannelMap map{{"flowState", std::string(memberName(state))}};
  // Options that were not given are left out of the map altogether, not sent as null. With only a
  // header label set, the message holds just `flowState` and `headerLabel`.
  if (options.headerLabel) map.set("headerLabel", *options.headerLabel);
  if (options.ehrScratchpad) map.set("ehrScratchpad", *options.ehrScratchpad);
  if (options.noFieldNoticeSeen) map.set("noFieldNoticeSeen", *options.noFieldNoticeSeen);
  if (options.openedOverField) map.set("openedOverField", *options.openedOverField);
  if (options.resizeHintSeen) map.set("resizeHintSeen", *options.resizeHintSeen);
  // Not awaited by the caller; what the desktop program refused is not
  // logged, a push nothing took is.
  tasks_.spawn([this, map = std::move(map)]() mutable -> QCoro::Task<> {
    try {
      QCoro::Task<> pushing = deps_.engine.push("setOverlayFlowState", std::move(map));
      co_await std::move(pushing);
    } catch (...) {
      log_.warning("Error setting overlay flow state: " + base::failure_message(std::current_exception()));
    }
  });
}

// Gives false, after logging, when any step fails. With `keepTranscript` the text and flow state
// already in the overlay are left as they are.
QCoro::Task<bool> DesktopOverlayCtrl::showOverlay(bool keepTranscript) {
  // Overrules a delayed hide or a pending switch to processing that started earlier.
  ++generation_;
  try {
    deps_.engine.resetMinimizedState();
    if (!keepTranscript) {
      {
        // Old text is cleared before the window appears, so it is not seen for a moment. If this
        // push fails the show is abandoned.
        QCoro::Task<> awaited = sendTranscript(OverlayTranscript{}, false);
        co_await std::move(awaited);
      }
      sendFlowState(FlowOverlayState::inactive, {});
    }
    co_await deps_.engine.show();
    // Set only once the engine has shown the window, because the update methods use this flag to
    // decide whether to send.
    state_.setVisible(true);
    co_return true;
  } catch (...) {
    log_.warning("Failed to show overlay: " + base::failure_message(std::current_exception()));
    co_return false;
  }
}

// Resets the display first and hides the window only if the main window is in use and nothing
// newer has happened. Success therefore does not prove that the overlay is gone.
QCoro::Task<Outcome<Unit>> DesktopOverlayCtrl::hideOverlay(std::chrono::milliseconds delay) {
  // Taking a new number also cancels earlier waits. For example, a delayed hide holds 6; a show
  // during the delay makes it 7, and the hide then ends without touching the window.
  const std::int64_t generation = ++generation_;
  try {
    if (deps_.mainWindowMinimized() || !deps_.mainWindowFocused()) {
      // The overlay stays up while the user works in another window, as
      // an idle pill: left as it was, it went on showing a recording that
      // had ended.
      co_await resetDisplay();
      co_return Unit{};
    }
    co_await resetDisplay();
    if (delay > 0ms) co_await sleepFor(deps_.scheduler, delay);
    // A show or another hide made during the waits owns the display now.
    if (generation != generation_) co_return Unit{};
    co_await deps_.engine.hide();
    state_.setVisible(false);
    co_return Unit{};
  } catch (...) {
    // After a failure the overlay counts as not visible, so the updates that check visibility send
    // nothing until a later show succeeds.
    state_.setVisible(false);
    co_return fail("Error hiding overlay: ", std::current_exception());
  }
}

// Hides whatever the state of the main window and without a delay, where hideOverlay might leave
// an idle pill on screen.
QCoro::Task<Outcome<Unit>> DesktopOverlayCtrl::forceHide() {
  try {
    co_await resetDisplay();
    co_await deps_.engine.hide();
    state_.setVisible(false);
    co_return Unit{};
  } catch (...) {
    state_.setVisible(false);
    co_return fail("Failed to force-hide overlay: ", std::current_exception());
  }
}

// Removes what the previous account left in the overlay, without hiding or showing it. Notices are
// ended even when no overlay engine exists; the rest needs an engine and runs in the background.
void DesktopOverlayCtrl::clearForAccountChange() {
  deps_.engine.endNoticesForAccountChange();
  if (!deps_.engine.engineCreated()) return;
  tasks_.spawn([this]() -> QCoro::Task<> {
    // The pad's close first: while the overlay is in the pad's view it
    // keeps its transcript through an update without a selection, so the
    // reset's empty one would leave the pad's text in the hidden card.
    co_await closePadView();
    co_await resetDisplay();
    struct Step {
      const char* name;
      const char* method;
      ChannelMap arguments;
    };
    // These three are the messages resetDisplay does not touch, so they are cleared separately
    // here.
    const Step steps[] = {
        {"warning", "setOverlayWarning", ChannelMap{{"message", ChannelValue()}, {"plainTextTransferAvailable", false}}},
        {"error", "setOverlayError", ChannelMap{{"message", ChannelValue()}}},
        {"scratchpad tip", "setOverlayScratchpadTip", ChannelMap{{"message", ChannelValue()}}},
    };
    for (const Step& step : steps) {
      // Each step has its own try block, so one refused call does not keep the remaining messages
      // from being cleared.
      try {
        co_await deps_.engine.call(step.method, step.arguments);
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        log_.warning(std::string("Failed to reset overlay ") + step.name + ": " + base::failure_message(error), {},
                     error);
      }
    }
  });
}

// Sends the inactive state together with the "Scratchpad" header, which the flow state step in
// resetDisplay leaves out. Errors are logged and swallowed so that the reset after it still runs.
QCoro::Task<> DesktopOverlayCtrl::closePadView() {
  try {
    ChannelMap arguments{{"flowState", std::string(memberName(FlowOverlayState::inactive))},
                         {"headerLabel", std::string("Scratchpad")}};
    co_await deps_.engine.call("setOverlayFlowState", std::move(arguments));
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    log_.warning("Failed to reset overlay pad: " + base::failure_message(error), {}, error);
  }
}

// Puts the overlay back to idle by awaiting six calls one after another. A failed step is logged
// and the next one still runs, so callers cannot tell from this whether all of them worked. It
// calls the engine directly without checking visible(), which lets it clean a hidden overlay too.
QCoro::Task<> DesktopOverlayCtrl::resetDisplay() {
  struct Step {
    const char* name;
    const char* method;
    ChannelValue arguments;
  };
  // Carries the same keys as the map in sendTranscript, with nulls for the selection and revision.
  const ChannelMap emptyTranscript{{"text", ""},
                                   {"isFinal", false},
                                   {"macroRanges", ChannelList()},
                                   {"selectionStart", ChannelValue()},
                                   {"selectionEnd", ChannelValue()},
                                   {"bufferRevision", ChannelValue()},
                                   {"formatRuns", ChannelList()}};
  const std::vector<Step> steps = {
      {"recording", "setOverlayRecording", ChannelMap{{"recording", false}}},
      {"amplitude", "updateOverlayAmplitude", ChannelMap{{"amplitude", 0.0}}},
      {"processing", "setOverlayProcessing", ChannelMap{{"processing", false}}},
      {"transcript", "updateOverlayTranscript", emptyTranscript},
      {"flow state", "setOverlayFlowState", ChannelMap{{"flowState", std::string(memberName(FlowOverlayState::inactive))}}},
      {"processing label", "setProcessingLabel", ChannelMap{{"label", ChannelValue()}}},
  };
  for (const Step& step : steps) {
    try {
      std::string method = step.method;
      ChannelValue arguments = step.arguments;
      co_await deps_.engine.call(std::move(method), std::move(arguments));
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      log_.warning(std::string("Failed to reset overlay ") + step.name + ": " + base::failure_message(error), {},
                   error);
    }
  }
}

// Sends the transcript as final and reports the result to the caller. While the overlay is not
// visible it succeeds without sending.
QCoro::Task<Outcome<Unit>> DesktopOverlayCtrl::updateTranscript(OverlayTranscript transcript) {
  if (!visible()) co_return Unit{};
  // Empty text does not count: showProcessingAfterTranscript measures from this time, and clearing
  // the text leaves nothing to read.
  if (!transcript.text.empty()) lastTranscriptAt_ = deps_.now();
  try {
    co_await sendTranscript(std::move(transcript), true);
  } catch (...) {
    co_return fail("Error sending overlay transcript: ", std::current_exception());
  }
  co_return Unit{};
}

void DesktopOverlayCtrl::setFlowState(FlowOverlayState state, OverlayFlowOptions options) {
  if (!visible()) return;
  // A state other than processing replaces whatever was planned, so delayed hides and pending
  // processing switches are cancelled. Processing leaves them in force.
  if (state != FlowOverlayState::processing) ++generation_;
  sendFlowState(state, options);
}

// Without a label the key is omitted, so the message says nothing about the label rather than
// clearing it.
QCoro::Task<Outcome<Unit>> DesktopOverlayCtrl::setProcessing(bool processing, std::optional<std::string> label) {
  if (!visible()) co_return Unit{};
  ChannelMap map{{"processing", processing}};
  if (label) map.set("label", *label);
  try {
    {
      QCoro::Task<> awaited = deps_.engine.call("setOverlayProcessing", std::move(map));
      co_await std::move(awaited);
    }
    co_return Unit{};
  } catch (...) {
    co_return fail("Error setting overlay processing state: ", std::current_exception());
  }
}

// Uses send, which is not awaited, so the caller gets no word of a failure. updateAmplitude does
// the same.
void DesktopOverlayCtrl::setRecording(bool recording) {
  if (!visible()) return;
  deps_.engine.send("setOverlayRecording", ChannelMap{{"recording", recording}});
}

void DesktopOverlayCtrl::updateAmplitude(double amplitude) {
  if (!visible()) return;
  deps_.engine.send("updateOverlayAmplitude", ChannelMap{{"amplitude", amplitude}});
}

void DesktopOverlayCtrl::updateTranscript(const std::string& text, bool isFinal) {
  if (!visible()) return;
  if (!text.empty()) lastTranscriptAt_ = deps_.now();
  // The text is captured by copy because the caller's string may be gone before the task has
  // finished. With nobody waiting for the task, a failure can only be logged.
  tasks_.spawn([this, text, isFinal]() -> QCoro::Task<> {
    try {
      co_await sendTranscript(OverlayTranscript::of(text), isFinal);
    } catch (...) {
      log_.warning("Error sending overlay transcript: " + base::failure_message(std::current_exception()));
    }
  });
}

// An absent message is sent as null, the same value clearForAccountChange uses to clear the
// warning.
QCoro::Task<Outcome<Unit>> DesktopOverlayCtrl::setWarningMessage(std::optional<std::string> message,
                                                                 bool plainTextTransferAvailable) {
  if (!visible()) co_return Unit{};
  try {
    {
      QCoro::Task<> awaited = deps_.engine.call("setOverlayWarning", ChannelMap{{"message", optionalString(message)}, {"plainTextTransferAvailable", plainTextTransferAvailable}});
      co_await std::move(awaited);
    }
    co_return Unit{};
  } catch (...) {
    co_return fail("Error setting overlay warning message: ", std::current_exception());
  }
}

QCoro::Task<Outcome<Unit>> DesktopOverlayCtrl::setError(std::optional<std::string> message) {
  if (!visible()) co_return Unit{};
  try {
    {
      QCoro::Task<> awaited = deps_.engine.call("setOverlayError", ChannelMap{{"message", optionalString(message)}});
      co_await std::move(awaited);
    }
    co_return Unit{};
  } catch (...) {
    co_return fail("Error setting overlay error message: ", std::current_exception());
  }
}

// Shows the overlay first if needed, since setError would otherwise drop the message without an
// error. An overlay that is already up keeps its current content and only gains the message.
QCoro::Task<Outcome<Unit>> DesktopOverlayCtrl::showRefusal(std::string message) {
  if (!visible()) {
    QCoro::Task<bool> showing = showOverlay();
    const bool shown = co_await std::move(showing);
    if (!shown) co_return makeFailure<UnknownFailure>("The overlay could not be shown");
    // The show clears just the transcript and flow state; this also clears recording, amplitude
    // and processing left from earlier use, before the error is set.
    co_await resetDisplay();
  }
  QCoro::Task<Outcome<Unit>> setting = setError(std::move(message));
  Outcome<Unit> set = co_await std::move(setting);
  co_return set;
}

QCoro::Task<Outcome<Unit>> DesktopOverlayCtrl::setScratchpadTip() {
  if (!visible()) co_return Unit{};
  try {
    {
      QCoro::Task<> awaited = deps_.engine.call("setOverlayScratchpadTip", ChannelMap{{"message", std::string(kScratchpadTip)}});
      co_await std::move(awaited);
    }
    co_return Unit{};
  } catch (...) {
    co_return fail("Error setting scratchpad tip: ", std::current_exception());
  }
}

// Sent whether or not the overlay is visible. A failure is returned to the caller without being
// logged here.
QCoro::Task<Outcome<Unit>> DesktopOverlayCtrl::setScratchpadTransferring(bool active) {
  try {
    {
      QCoro::Task<> awaited = deps_.engine.call("setScratchpadTransferring", ChannelMap{{"active", active}});
      co_await std::move(awaited);
    }
    co_return Unit{};
  } catch (...) {
    co_return makeFailure<UnknownFailure>("Could not update transfer progress: " +
                                          base::failure_message(std::current_exception()));
  }
}

// Also skips the visibility check, so focus can be released from an overlay that is not counted as
// visible.
QCoro::Task<Outcome<Unit>> DesktopOverlayCtrl::releaseKeyboardFocus() {
  try {
    QCoro::Task<> awaited = deps_.engine.push("releaseOverlayKeyboardFocus");
    co_await std::move(awaited);
  } catch (...) {
    co_return fail("Error releasing overlay keyboard focus: ", std::current_exception());
  }
  co_return Unit{};
}

// Stops the recording display at once, but holds back the processing display until the last text
// has been up for `kTranscriptReadable`. If something newer takes over meanwhile, it ends with
// success and shows nothing.
QCoro::Task<Outcome<Unit>> DesktopOverlayCtrl::showProcessingAfterTranscript(std::string label) {
  if (!visible()) co_return Unit{};
  const std::int64_t generation = ++generation_;
  setRecording(false);
  // Text sent 300 ms ago leaves `kTranscriptReadable` less 300 ms to wait. With no text so far, or
  // text older than the limit, the result is zero or negative and the loop is skipped.
  const auto remaining = [this]() -> std::chrono::milliseconds {
    if (!lastTranscriptAt_) return 0ms;
    return kTranscriptReadable - (deps_.now() - *lastTranscriptAt_);
  };
  // The remainder is worked out again after each sleep, because a transcript arriving during the
  // wait moves the time forward and does not change `generation_`. The newer text thus gets its
  // full reading time.
  for (std::chrono::milliseconds wait = remaining(); wait > 0ms; wait = remaining()) {
    co_await sleepFor(deps_.scheduler, wait);
    if (generation != generation_) co_return Unit{};
  }
  if (generation != generation_) co_return Unit{};
  setFlowState(FlowOverlayState::processing);
  QCoro::Task<Outcome<Unit>> showing = setProcessing(true, std::move(label));
  Outcome<Unit> shown = co_await std::move(showing);
  co_return shown;
}

// Shows the overlay, then copies the current dictation into it, since updates made while it was
// hidden were dropped. Only a failed show makes this fail; the copying steps log their errors and
// let the next one run.
QCoro::Task<Outcome<Unit>> DesktopOverlayCtrl::showOnMinimizeTask() {
  try {
    co_await deps_.engine.showOnMinimizeOrBlur();
    state_.setVisible(true);
  } catch (...) {
    co_return fail("Failed to show overlay on minimize: ", std::current_exception());
  }
  const std::optional<DareduzivState> current = deps_.dictationState();
  if (!current) co_return Unit{};
  // Connecting gives recording without processing. Active gives recording, unless the speech
  // upstream is reconnecting, which gives processing instead. In any other status both are false,
  // and both calls are still made to clear old values.
  const bool reconnecting = current->sttUpstream == SttUpstreamState::reconnecting;
  const bool recording = current->status == DareduzivStatus::connecting ||
                         (current->status == DareduzivStatus::active && !reconnecting);
  const bool processing = current->status == DareduzivStatus::active && reconnecting;
  try {
    {
      QCoro::Task<> awaited = deps_.engine.call("setOverlayRecording", ChannelMap{{"recording", recording}});
      co_await std::move(awaited);
    }
  } catch (...) {
    log_.warning("Sync: setRecordingState failed: " + base::failure_message(std::current_exception()));
  }
  try {
    ChannelMap map{{"processing", processing}};
    if (processing) map.set("label", "Reconnecting...");
    {
      QCoro::Task<> awaited = deps_.engine.call("setOverlayProcessing", std::move(map));
      co_await std::move(awaited);
    }
  } catch (...) {
    log_.warning("Sync: setProcessingState failed: " + base::failure_message(std::current_exception()));
  }
  const std::string& committed = current->transcript.get();
  // With no committed text the call is skipped, so the overlay's transcript stays as it was.
  if (!committed.empty()) {
    try {
      {
        QCoro::Task<> awaited = deps_.engine.call("updateOverlayTranscript", ChannelMap{{"text", committed}, {"isFinal", false}, {"macroRanges", ChannelList()}, {"selectionStart", ChannelValue()}, {"selectionEnd", ChannelValue()}, {"bufferRevision", ChannelValue()}, {"formatRuns", ChannelList()}});
        co_await std::move(awaited);
      }
    } catch (...) {
      log_.warning("Sync: sendTranscript failed: " + base::failure_message(std::current_exception()));
    }
  }
  co_return Unit{};
}

// Cancels pending waits, then hides without the full reset: only recording and amplitude are
// cleared, and neither of those sends is awaited before the hide.
QCoro::Task<Outcome<Unit>> DesktopOverlayCtrl::hideOnRestoreTask() {
  ++generation_;
  try {
    deps_.engine.send("setOverlayRecording", ChannelMap{{"recording", false}});
    deps_.engine.send("updateOverlayAmplitude", ChannelMap{{"amplitude", 0.0}});
    co_await deps_.engine.hide();
    state_.setVisible(false);
    co_return Unit{};
  } catch (...) {
    state_.setVisible(false);
    co_return fail("Failed to hide overlay on restore: ", std::current_exception());
  }
}

// The outcome can be ignored here because a failure has already been logged by `fail`.
// hideOnRestore relies on the same.
void DesktopOverlayCtrl::showOnMinimize() {
  tasks_.spawn([this]() -> QCoro::Task<> { [[maybe_unused]] const Outcome<Unit> done = co_await showOnMinimizeTask(); });
}

void DesktopOverlayCtrl::hideOnRestore() {
  tasks_.spawn([this]() -> QCoro::Task<> { [[maybe_unused]] const Outcome<Unit> done = co_await hideOnRestoreTask(); });
}

// Callers that arrive while a notice is showing join it and get the same result, so two quick
// calls give one flash instead of a second one starting over the first.
QCoro::Task<Outcome<Unit>> DesktopOverlayCtrl::flashSignedOutNotice() {
  if (!pendingSignedOutFlash_) {
    OneShot<Outcome<Unit>> done;
    // Stored before the task is spawned, so that the task's own reset always comes after it.
    pendingSignedOutFlash_ = done;
    tasks_.spawn([this, done]() -> QCoro::Task<> {
      Outcome<Unit> result = co_await runSignedOutFlash();
      // Cleared before the result is given out: a waiter that resumes and asks again then starts a
      // new flash rather than joining the finished one.
      pendingSignedOutFlash_.reset();
      done.set(std::move(result));
    });
    auto waiter = done.wait();
    Outcome<Unit> result = co_await waiter;
    co_return result;
  }
  // A copy is needed because the task empties the optional while this call is still waiting.
  const OneShot<Outcome<Unit>> running = *pendingSignedOutFlash_;
  auto waiter = running.wait();
  Outcome<Unit> result = co_await waiter;
  co_return result;
}

// Shows the overlay if needed, puts up the notice for `kSignedOutFlash`, clears it and hides.
// Failures in between are logged, and the outcome is that of the final hide.
QCoro::Task<Outcome<Unit>> DesktopOverlayCtrl::runSignedOutFlash() {
  if (!visible()) co_await showOverlay();
  co_await resetDisplay();
  try {
    {
      // Calls the engine directly instead of through setError, which sends nothing when the
      // overlay is not marked visible.
      QCoro::Task<> awaited = deps_.engine.call("setOverlayError", ChannelMap{{"message", std::string(kSignedOutMessage)}});
      co_await std::move(awaited);
    }
  } catch (...) {
    log_.warning("Failed to show signed-out notice: " + base::failure_message(std::current_exception()));
  }
  co_await sleepFor(deps_.scheduler, kSignedOutFlash);
  try {
    {
      // The message is cleared before hiding so that it is not still there at the next show.
      QCoro::Task<> awaited = deps_.engine.call("setOverlayError", ChannelMap{{"message", ChannelValue()}});
      co_await std::move(awaited);
    }
  } catch (...) {
    log_.warning("Failed to clear signed-out notice: " + base::failure_message(std::current_exception()));
  }
  // forceHide is used because hideOverlay would keep the pill up if the main window were minimized
  // or unfocused.
  QCoro::Task<Outcome<Unit>> hiding = forceHide();
  Outcome<Unit> hidden = co_await std::move(hiding);
  co_return hidden;
}

// Replaces all eight slots, whoever set them before, and returns an id that stands for this set of
// handlers.
uiruntime::ListenerId DesktopOverlayCtrl::setActionHandlers(OverlayActionHandlers handlers) {
  OverlayEngineSlots& engineSlots = deps_.engine.handlerSlots();
  engineSlots.onStartDareduziv = std::move(handlers.start);
  engineSlots.onStopDareduziv = std::move(handlers.stop);
  engineSlots.onScratchpadTransfer = std::move(handlers.transfer);
  engineSlots.onScratchpadTransferPlain = std::move(handlers.transferWithoutFormatting);
  engineSlots.onScratchpadDelete = std::move(handlers.deletePad);
  engineSlots.onScratchpadClose = std::move(handlers.close);
  engineSlots.onScratchpadTipSeen = std::move(handlers.tipSeen);
  // Translates the engine's edit into the type the handler expects. The slot is filled even when
  // no handler was given, so the check for an empty one has to happen at call time.
  engineSlots.onScratchpadEdit = [padEdit = std::move(handlers.padEdit)](const OverlayScratchpadEdit& edit) {
    if (!padEdit) return;
    padEdit(OverlayPadEdit{.text = edit.text,
                           .selectionStart = edit.selectionStart,
                           .selectionEnd = edit.selectionEnd,
                           .baseRevision = edit.baseRevision,
                           .baseText = edit.baseText});
  };
  return ++handlersId_;
}

void DesktopOverlayCtrl::clearActionHandlers(uiruntime::ListenerId id) {
  // Only the latest id may clear. If one owner got 1 and a second got 2, clearing with 1 does
  // nothing, so a late cleanup by the first cannot remove the second's handlers.
  if (id != handlersId_) return;
  OverlayEngineSlots& engineSlots = deps_.engine.handlerSlots();
  engineSlots.onStartDareduziv = {};
  engineSlots.onStopDareduziv = {};
  engineSlots.onScratchpadTransfer = {};
  engineSlots.onScratchpadTransferPlain = {};
  engineSlots.onScratchpadDelete = {};
  engineSlots.onScratchpadClose = {};
  engineSlots.onScratchpadTipSeen = {};
  engineSlots.onScratchpadEdit = {};
}

}  // namespace app

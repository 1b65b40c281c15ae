#include "app/scratchpad/scratchpad_controller.h"

#include <utility>

#include <QTimer>

#include "app/core/time/bounded_wait.h"
#include "app/scratchpad/focus_watcher.h"
#include "app/scratchpad/scratchpad_native_bridge.h"

namespace app {

std::vector<PadFormatRun> padFormatRuns(const std::vector<std::int32_t>& styles) {
  std::vector<PadFormatRun> runs;
  std::size_t start = 0;
  while (start < styles.size()) {
    std::size_t end = start + 1;
    while (end < styles.size() && styles[end] == styles[start]) ++end;
    if (styles[start] != 0) {
      runs.push_back({static_cast<std::int64_t>(start), static_cast<std::int64_t>(end), styles[start]});
    }
    start = end;
  }
  return runs;
}

ScratchpadController::ScratchpadController(ScratchpadControllerDeps deps)
    : deps_(std::move(deps)), scheduler_(deps_.clock), log_(deps_.logger, "Scratchpad") {
  padListener_ = deps_.buffer.listenChanged([this] { padTextChanged(); });
}

// Nothing of it may have started: no listener, no timer, no watcher.
ScratchpadController::~ScratchpadController() {
  *alive_ = false;
  focusWatchTimer_.cancel();
  if (padListener_ != 0) deps_.buffer.stopListeningChanged(std::exchange(padListener_, 0));
  if (FocusWatcher* watcher = watcher_ != nullptr ? watcher_ : deps_.capture.focusWatcher()) watcher->stop();
  // The transfer's destination tracking and any other the desktop program
  // still holds end with one call, whose answer nothing waits for.
  if (ScratchpadNativeBridge* bridge = deps_.transfer.bridge()) {
    bridge->sendWithoutAnswer(scratchpad_method::kEndDestinationTracking);
  }
}

// Any number of changes in one turn of the event loop make one push.
void ScratchpadController::padTextChanged() {
  if (!isOpenOrFlushing() || pushScheduled_) return;
  pushScheduled_ = true;
  QTimer::singleShot(0, [this, alive = alive_] {
    if (!*alive) return;
    pushScheduled_ = false;
    if (isOpenOrFlushing()) pushPadText();
  });
}

void ScratchpadController::updateState(const std::function<void(ScratchpadStateFields&)>& change) {
  ScratchpadStateFields fields = state_.fields();
  change(fields);
  state_ = ScratchpadState(std::move(fields));
  listeners_.notify(state_);
}

uiruntime::ListenerId ScratchpadController::listen(std::function<void(const ScratchpadState&)> onChange) {
  return listeners_.add(std::move(onChange));
}

bool ScratchpadController::isOpenOrFlushing() const {
  return state_->phase == ScratchpadPhase::open || state_->phase == ScratchpadPhase::flushing;
}

void ScratchpadController::publishFlags(bool enabled, bool capturing) {
  updateState([&](ScratchpadStateFields& next) {
    next.enabled = enabled;
    next.capturing = capturing;
  });
}

void ScratchpadController::holdForFlow() {
  held_ = true;
  pushesSuspended_ = true;
}

void ScratchpadController::onSessionStopped() {
  updateState([](ScratchpadStateFields& next) { next.capturing = false; });
  if (!isOpenOrFlushing()) return;
  std::string line = "Session stopped with the scratchpad open (";
  line += std::to_string(deps_.buffer.text().size());
  line += " chars) \u2014 waiting for Transfer or Delete";
  log_.info(line);
  armFocusWatchTimeout();
}

void ScratchpadController::endSessionCapture() {
  held_ = false;
  bypass_ = false;
  publishFlags(false, false);
  standDownIfArmed();
  if (!isOpenOrFlushing()) stopFocusWatch();
}

void ScratchpadController::discardOnCancel() {
  held_ = false;
  pushesSuspended_ = false;
  stopFocusWatch();
  resetTransferState();
  if (state_->phase == ScratchpadPhase::idle) {
    publishFlags(false, false);
    return;
  }
  const bool wasOpen = isOpenOrFlushing();
  updateState([](ScratchpadStateFields& next) {
    next.enabled = false;
    next.capturing = false;
    next.phase = ScratchpadPhase::idle;
    next.lastError.reset();
  });
  deps_.pad.abandonMacroTracking("cancelled");
  deps_.pad.setPadTarget(false);
  deps_.buffer.clear();
  if (wasOpen) log_.info("Scratchpad discarded \u2014 dictation cancelled");
}

void ScratchpadController::pushPadText() {
  if (pushesSuspended_) return;
  PadTranscript transcript{.text = deps_.buffer.text(),
                           .selectionStart = deps_.buffer.selectionStart(),
                           .selectionEnd = deps_.buffer.selectionEnd(),
                           .revision = deps_.buffer.revision(),
                           .runs = {}};
  if (richText_) {
    richText_ = richText_->rebaseOnto(transcript.text);
    transcript.runs = padFormatRuns(richText_->styles());
  }
  ScratchpadOverlay& overlay = deps_.overlay;
  runOverlayUpdate([&overlay, transcript = std::move(transcript)] { return overlay.updateTranscript(transcript); },
                   "push scratchpad text");
}

void ScratchpadController::runOverlayUpdate(std::function<QCoro::Task<Outcome<Unit>>()> task, std::string label) {
  deps_.detached.spawn([this, alive = alive_, task = std::move(task), label = std::move(label)]() -> QCoro::Task<> {
    if (!*alive) co_return;
    // Named before the wait: g++ 12 destroys a temporary argument of a
    // co_await expression twice.
    QCoro::Task<> update = awaitOverlayUpdate(task, label);
    co_await std::move(update);
  });
}

QCoro::Task<> ScratchpadController::awaitOverlayUpdate(std::function<QCoro::Task<Outcome<Unit>>()> task,
                                                       std::string label) {
  auto alive = alive_;
  auto failure = std::make_shared<std::optional<std::string>>();
  // Named before the wait: g++ 12 destroys a temporary argument of a
  // co_await expression twice.
  std::function<QCoro::Task<>()> work = [task = std::move(task), failure]() -> QCoro::Task<> {
    QCoro::Task<Outcome<Unit>> running = task();
    const Outcome<Unit> outcome = co_await std::move(running);
    if (!outcome.ok()) *failure = toUtf8(outcome.failure().message());
  };
  const BoundedResult bounded = co_await awaitWithin(std::move(work), scheduler_, kOverlayUpdateLimit);
  if (!*alive) co_return;
  if (!bounded.ok()) {
    log_.warning("Overlay update did not complete (" + label + ")");
  } else if (*failure) {
    log_.warning("Overlay update failed (" + label + "): " + **failure);
  }
}

std::optional<ScratchpadController::OpenRun> ScratchpadController::runningOpen() const {
  if (!running_) return std::nullopt;
  return running_->run;
}

QCoro::Task<> ScratchpadController::requestOpenOverEhrField(bool flagA, bool flagB) {
  auto alive = alive_;
  // The request's generation is the pad's transfer generation: a
  // transfer, close or clear since an open began makes that open stale.
  const std::int64_t generation = transferGeneration_;
  while (running_ && running_->run.generation != transferGeneration_) {
    // An older generation's open: once it ends, ask again while this
    // request's generation is still the current one.
    OneShot<std::exception_ptr> older = running_->done;
    auto ended = older.wait();
    co_await ended;
    if (!*alive || transferGeneration_ != generation) co_return;
  }
  const bool start = !running_;
  if (start) running_ = RunningOpen{.run = {.generation = transferGeneration_}, .done = {}};
  running_->run.generation = transferGeneration_;
  if (flagA) running_->run.flagA = true;
  if (flagA || flagB) running_->run.flagB = true;
  OneShot<std::exception_ptr> done = running_->done;
  if (start) {
    deps_.detached.spawn(
        [this, generation = transferGeneration_, flagA, done] { return runOpen(generation, flagA, done); });
  }
  auto ended = done.wait();
  const std::exception_ptr error = co_await ended;
  if (error) std::rethrow_exception(error);
}

QCoro::Task<> ScratchpadController::runOpen(std::int64_t generation, bool flagA, OneShot<std::exception_ptr> done) {
  auto alive = alive_;
  std::exception_ptr error;
  try {
    co_await deps_.pad.openOverEhrField(generation, flagA);
  } catch (...) {
    error = std::current_exception();
  }
  if (*alive && running_ && running_->done.sameAs(done)) running_.reset();
  done.set(error);
  // An import that armed the pad for a session already over.
  if (*alive && !state_->enabled && !state_->capturing && !running_) standDownIfArmed();
}

QCoro::Task<> ScratchpadController::reshowPadAfterSession() {
  pushesSuspended_ = false;
  if (!isOpenOrFlushing()) co_return;
  deps_.overlay.setRecording(state_->capturing);
  ScratchpadOverlay& overlay = deps_.overlay;
  runOverlayUpdate([&overlay] { return overlay.setProcessing(false); }, "clear spinner for the pad");
  co_await resendPadToOverlay();
}

QCoro::Task<> ScratchpadController::resendPadToOverlay() {
  auto alive = alive_;
  for (const std::chrono::milliseconds delay : kResendDelays) {
    if (delay.count() > 0) co_await sleepFor(scheduler_, delay);
    if (!*alive || !isOpenOrFlushing() || pushesSuspended_) co_return;
    deps_.pad.setOverlayFlowState("recording");
    pushPadText();
  }
}

QCoro::Task<> ScratchpadController::openOverEhrFieldForStart() {
  if (!deps_.pad.ehrScratchpadSetting()) co_return;
  auto alive = alive_;
  const bool wasEnabled = state_->enabled;
  const bool wasSuspended = pushesSuspended_;
  const bool wasOpen = isOpenOrFlushing();
  updateState([](ScratchpadStateFields& next) { next.enabled = true; });
  pushesSuspended_ = false;
  std::exception_ptr error;
  try {
    co_await requestOpenOverEhrField(true, false);
    if (*alive && wasOpen && isOpenOrFlushing()) co_await resendPadToOverlay();
  } catch (...) {
    error = std::current_exception();
  }
  if (*alive) {
    updateState([wasEnabled](ScratchpadStateFields& next) { next.enabled = wasEnabled; });
    pushesSuspended_ = wasSuspended;
  }
  if (error) std::rethrow_exception(error);
}

QCoro::Task<bool> ScratchpadController::runChartCommand(ChartCommand command) {
  auto alive = alive_;
  if (!deps_.pad.chartDemoOn()) co_return false;
  const bool mayMove = co_await deps_.pad.yieldForChartNavigation();
  if (!*alive || !mayMove) co_return false;

  TextAutomationSeam& keys = *deps_.automation;
  const auto press = [&keys](int key, bool ctrl = false, bool shift = false) {
    return keys.simulateKeyPress(key, ctrl, shift, false);
  };
  std::optional<Outcome<Unit>> last;
  switch (command) {
    case ChartCommand::previousBox:
      last = co_await press(virtual_key::kTab, false, true);
      break;
    case ChartCommand::nextBox:
      last = co_await press(virtual_key::kTab);
      break;
    case ChartCommand::goToAssessmentAndPlan:
      last = co_await keys.simulateKeyPressBatch(virtual_key::kTab, kAssessmentAndPlanTabs, false, false);
      if (!*alive) co_return false;
      if (last->ok()) last = co_await press(virtual_key::kEnd, true);
      break;
    case ChartCommand::openNote:
      last = co_await press(virtual_key::kTab);
      if (!*alive) co_return false;
      if (last->ok()) last = co_await press(virtual_key::kEnter);
      break;
  }
  if (!*alive) co_return false;
  if (last && last->ok()) co_return true;
  co_return reportChartNavigationFailure(last ? toUtf8(last->failure().message()) : std::string());
}

QCoro::Task<bool> ScratchpadController::jumpCernerSection(bool backward) {
  auto alive = alive_;
  try {
    if (!deps_.pad.chartDemoOn()) co_return false;
    const bool mayMove = co_await deps_.pad.yieldForChartNavigation();
    if (!*alive || !mayMove) co_return false;
    TextAutomationSeam& keys = *deps_.automation;
    Outcome<Unit> last = co_await keys.simulateKeyPressBatch(virtual_key::kTab, kSectionJumpPresses, backward, false);
    if (!*alive) co_return false;
    if (!last.ok()) last = co_await keys.simulateKeyPress(virtual_key::kEnd, true, false, false);
    if (!*alive) co_return false;
    if (last.ok()) co_return true;
    co_return reportChartNavigationFailure(
        toUtf8(last.failure().message()), "Cerner demo section navigation failed: ",
        backward ? "Could not move to the previous section" : "Could not move to the next section",
        "Cerner navigation failed");
  } catch (...) {
    if (*alive) log_.warning("Cerner demo section navigation failed: " + errorText(std::current_exception()));
  }
  co_return false;
}

QCoro::Task<> ScratchpadController::navigateChartSection(std::string text, bool forwards) {
  if (isOpenOrFlushing()) {
    navigateToSection(toText(text));
    co_return;
  }
  co_await jumpCernerSection(!forwards);
}

bool ScratchpadController::navigateToSection(TextView phrase) {
  if (!deps_.pad.chartDemoOn() || !isOpenOrFlushing()) return false;
  const std::optional<std::int64_t> target =
      sectionTargetFor(deps_.buffer.text(), deps_.buffer.selectionStart(), phrase);
  if (target) {
    deps_.buffer.setCaret(*target);
    pushPadText();
    return true;
  }
  log_.info("Cerner scratchpad demo could not find a section in the copied field");
  ScratchpadOverlay& overlay = deps_.overlay;
  runOverlayUpdate([&overlay] { return overlay.setWarningMessage("Could not find that section in the scratchpad", false); },
                   "Cerner copied-section navigation failed");
  return false;
}

bool ScratchpadController::reportChartNavigationFailure(const std::string& message, std::string_view logPrefix,
                                                        std::string warning, std::string label) {
  std::string line(logPrefix);
  line += message.empty() ? std::string_view("no result") : std::string_view(message);
  log_.warning(line);
  ScratchpadOverlay& overlay = deps_.overlay;
  runOverlayUpdate([&overlay, warning = std::move(warning)] { return overlay.setWarningMessage(warning, false); },
                   std::move(label));
  return false;
}

void ScratchpadController::afterPadCommit() {
  lastDictationAt_ = deps_.clock.monotonicNow();
  if (pushesSuspended_) {
    pushesSuspended_ = false;
    if (isOpenOrFlushing()) deps_.detached.spawn([this] { return reshowPadAfterSession(); });
  }
  if (padHoldsText()) deps_.detached.spawn([this] { return deps_.pad.openWithCapturedDareduziv(); });
  pushPadText();
}

void ScratchpadController::applyPadEdit(const Text& text, std::int64_t selectionStart, std::int64_t selectionEnd,
                                        std::optional<std::int64_t> baseRevision, std::optional<Text> baseText) {
  if (!isOpenOrFlushing()) return;
  deps_.buffer.applyPadEdit(text, selectionStart, selectionEnd, baseRevision, std::move(baseText));
  if (state_->lastError) updateState([](ScratchpadStateFields& next) { next.lastError.reset(); });
}

// Not held back while a Flow or contextual edit last owned the overlay:
// that mark stays until the next capture starts, so a pad closed or
// transferred after such a dictation would stay drawn, words and all, on an
// overlay whose pad is gone.
void ScratchpadController::dismissPadSurface() {
  deps_.pad.setOverlayFlowState("inactive");
  ScratchpadOverlay& overlay = deps_.overlay;
  runOverlayUpdate([&overlay] { return overlay.updateTranscript(PadTranscript{}); }, "clear scratchpad text");
  runOverlayUpdate([&overlay] { return overlay.setWarningMessage(std::string(), false); }, "clear scratchpad warning");
  // Dictation still writing into the pad keeps the window up.
  if (!state_->capturing) runOverlayUpdate([&overlay] { return overlay.hideOverlay(); }, "hide the overlay");
}

bool ScratchpadController::padHoldsText() const { return !deps_.buffer.text().empty(); }

bool ScratchpadController::replacePadEnding(const Text& ending, const Text& replacement) {
  const Text text = deps_.buffer.text();
  if (text.size() < ending.size() || text.compare(text.size() - ending.size(), ending.size(), ending) != 0) {
    return false;
  }
  const auto end = static_cast<std::int64_t>(text.size());
  deps_.buffer.select(end - static_cast<std::int64_t>(ending.size()), end);
  deps_.buffer.replaceSelectedText(replacement);
  return true;
}

}  // namespace app

#include "app/scratchpad/scratchpad_pad_operations.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/core/time/bounded_wait.h"
#include "app/placeholders/placeholder_tokens.h"
#include "app/scratchpad/focus_target.h"
#include "app/scratchpad/richtext/rtf_template.h"
#include "app/scratchpad/richtext/scratchpad_rich_text.h"
#include "app/scratchpad/richtext/text_edits.h"
#include "base/ascii.h"

namespace app {

namespace {

// Trailing white space aside: an RTF document often ends its text with a
// paragraph mark the copied text does not have.
TextView withoutTrailingSpace(TextView text) {
  while (!text.empty() && (text.back() == U' ' || text.back() == U'\n' || text.back() == U'\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// A call without arguments; the empty value is named so that no temporary
// argument outlives the wait (g++ 12 destroys those twice).
QCoro::Task<bool> callWithoutArguments(ScratchpadNativeBridge& bridge, std::string_view method) {
  uiruntime::ChannelValue none;
  co_return co_await bridge.invoke(method, std::move(none));
}

}  // namespace

ScratchpadPadOperations::ScratchpadPadOperations(ScratchpadPadDeps deps)
    : deps_(std::move(deps)), scheduler_(deps_.clock), log_(deps_.logger, "Scratchpad") {}

ScratchpadPadOperations::~ScratchpadPadOperations() { *alive_ = false; }

void ScratchpadPadOperations::bind(ScratchpadController& controller, PadBuffer& buffer, ScratchpadOverlay& overlay) {
  controller_ = &controller;
  controllerAlive_ = controller.aliveFlag();
  buffer_ = &buffer;
  overlay_ = &overlay;
}

bool ScratchpadPadOperations::chartDemoOn() const {
  const ScratchpadSwitchInputs inputs = deps_.switches();
  return inputs.chartDemoSwitch && inputs.developerFlag;
}

bool ScratchpadPadOperations::current(std::int64_t generation) const {
  return *controllerAlive_ && controller_->isCurrentTransfer(generation);
}

bool ScratchpadPadOperations::stillOpening(std::int64_t generation) const {
  return current(generation) && controller_->importState().openedOverEhrField;
}

void ScratchpadPadOperations::resetTransferState() {
  if (!std::exchange(trackingBegun_, false)) return;
  ScratchpadNativeBridge* bridge = deps_.transfer.bridge();
  if (bridge == nullptr) return;
  deps_.detached.spawn([bridge, alive = alive_]() -> QCoro::Task<> {
    if (!*alive) co_return;
    [[maybe_unused]] const bool ended = co_await callWithoutArguments(*bridge, scratchpad_method::kEndDestinationTracking);
  });
}

QCoro::Task<> ScratchpadPadOperations::beginDestinationTracking() {
  ScratchpadNativeBridge* bridge = deps_.transfer.bridge();
  if (bridge == nullptr) co_return;
  trackingBegun_ = true;
  [[maybe_unused]] const bool begun = co_await callWithoutArguments(*bridge, scratchpad_method::kBeginDestinationTracking);
}

QCoro::Task<bool> ScratchpadPadOperations::press(int key, bool ctrl) {
  if (!deps_.fieldKeys) co_return false;
  const Outcome<Unit> pressed = co_await deps_.fieldKeys->simulateKeyPress(key, ctrl, false, false);
  co_return pressed.ok();
}

QCoro::Task<std::optional<Text>> ScratchpadPadOperations::readClipboard() {
  if (!deps_.transfer.readClipboard) co_return std::nullopt;
  co_return co_await deps_.transfer.readClipboard();
}

QCoro::Task<> ScratchpadPadOperations::writeClipboard(Text text) {
  if (deps_.transfer.writeClipboard) co_await deps_.transfer.writeClipboard(std::move(text));
}

QCoro::Task<> ScratchpadPadOperations::writeMarker() {
  Text marker = markers_.next();
  co_await writeClipboard(std::move(marker));
}

QCoro::Task<> ScratchpadPadOperations::restoreClipboard(std::optional<Text> saved) {
  Text text = saved.value_or(Text());
  try {
    co_await writeClipboard(std::move(text));
  } catch (...) {
    log_.warning("EHR scratchpad could not restore the clipboard", std::nullopt, std::current_exception());
  }
}

QCoro::Task<std::optional<std::string>> ScratchpadPadOperations::readRichText() {
  ScratchpadNativeBridge* bridge = deps_.transfer.bridge();
  if (bridge == nullptr) co_return std::nullopt;
  auto read = std::make_shared<std::optional<std::string>>();
  std::function<QCoro::Task<>()> step = [bridge, read]() -> QCoro::Task<> {
    std::function<QCoro::Task<>()> once = [bridge, read]() -> QCoro::Task<> { *read = co_await bridge->readRtf(); };
    co_await bridge->withClipboardRetry(std::move(once));
  };
  const BoundedResult bounded = co_await awaitWithin(std::move(step), scheduler_, kRichReadLimit);
  if (bounded.timedOut) throw ScratchpadCallTimeout("readScratchpadRtf timed out");
  if (bounded.error) std::rethrow_exception(bounded.error);
  co_return *read;
}

void ScratchpadPadOperations::adoptTemplate(const std::string& rtf, const Text& copied) {
  ScratchpadImportState& import = controller_->importState();
  const RtfVisibleMap map = buildRtfVisibleMap(rtf);
  const Text visible = normalizeLineEndings(map.visibleText());
  const bool matches = !map.fieldGroups.empty() && withoutTrailingSpace(visible) == withoutTrailingSpace(copied);
  if (matches) {
    import.templateText = visible;
    import.templateRtf = rtf;
    import.templateUnparseable = false;
  } else {
    import.templateText.reset();
    import.templateRtf.reset();
    import.templateUnparseable = true;
  }
  log_.info(std::string("Scratchpad TX template: formatting=") + (matches ? "true" : "false"));
}

QCoro::Task<std::optional<Text>> ScratchpadPadOperations::copyFocusedFieldText(Text expected) {
  if (controller_ == nullptr || !*controllerAlive_) co_return std::nullopt;
  std::optional<Text> expectation(std::move(expected));
  co_return co_await importFocusedField(controller_->transferGeneration(), true, std::move(expectation));
}

QCoro::Task<std::optional<Text>> ScratchpadPadOperations::importFocusedField(std::int64_t generation, bool slowTiming,
                                                                             std::optional<Text> expectedText) {
  std::optional<Text> saved;
  bool clipboardRead = false;
  bool selected = false;
  bool copiedKey = false;
  std::optional<Text> text;
  try {
    saved = co_await readClipboard();
    clipboardRead = true;
    if (!current(generation)) {
      co_await restoreClipboard(saved);
      co_return std::nullopt;
    }
    co_await writeMarker();
    co_await sleepFor(scheduler_, slowTiming ? kMarkerSettleSlow : kMarkerSettle);
    if (!current(generation)) {
      co_await restoreClipboard(saved);
      co_return std::nullopt;
    }
    selected = co_await press(kKeyA, true);
    if (!current(generation)) {
      co_await restoreClipboard(saved);
      co_return std::nullopt;
    }
    if (selected) {
      if (slowTiming) {
        co_await sleepFor(scheduler_, kSelectSettle);
        if (!current(generation)) {
          co_await restoreClipboard(saved);
          co_return std::nullopt;
        }
      }
      copiedKey = co_await press(kKeyC, true);
      if (copiedKey) {
        Text copy = co_await awaitCopiedText(generation);
        if (slowTiming && copy.empty()) {
          if (current(generation)) copy = co_await retryRemoteCopy(generation);
          if (current(generation)) {
            log_.info(copy.empty()
                          ? "EHR scratchpad remote clipboard returned no text after retry; field emptiness is unknown"
                          : "EHR scratchpad remote clipboard recovered after copy retry");
          }
        }
        text = std::move(copy);
      } else {
        log_.warning("EHR scratchpad could not copy the focused field");
      }
    } else {
      log_.warning("EHR scratchpad could not select the focused field");
    }
    if (text && !text->empty() && current(generation)) {
      const Text normalized = normalizeLineEndings(*text);
      if (expectedText && normalized != *expectedText) {
        text.reset();
      } else {
        ScratchpadImportState& import = controller_->importState();
        import.importedText = normalized;
        import.importedTextAwaitingFormatting = normalized;
        const std::optional<std::string> rtf = co_await readRichText();
        if (!current(generation)) {
          co_await restoreClipboard(saved);
          co_return std::nullopt;
        }
        import.importedTextAwaitingFormatting.reset();
        import.templateUnparseable = false;
        import.templateRtf.reset();
        if (rtf && rtf->find("\\txInfo") != std::string::npos) {
          co_await logClipboardFormats();
          if (!current(generation)) {
            co_await restoreClipboard(saved);
            co_return std::nullopt;
          }
          adoptTemplate(*rtf, normalized);
        }
      }
    }
  } catch (...) {
    log_.warning("EHR scratchpad field import failed", std::nullopt, std::current_exception());
  }
  if (clipboardRead) co_await restoreClipboard(saved);
  if (copiedKey && current(generation)) {
    const ScratchpadImportState& import = controller_->importState();
    const bool templated = import.templateText || import.importedTextAwaitingFormatting;
    const bool collapsed = co_await press(templated ? virtual_key::kHome : virtual_key::kEnd, true);
    if (!collapsed) log_.warning("Could not collapse imported field selection");
    ScratchpadNativeBridge* bridge = deps_.transfer.bridge();
    if (templated && current(generation) && bridge != nullptr) {
      const bool remembered = co_await callWithoutArguments(*bridge, scratchpad_method::kRememberEditor);
      if (current(generation)) controller_->importState().formattedTransferSupported = remembered;
    }
  } else if (selected && !copiedKey && current(generation)) {
    const bool collapsed = co_await press(virtual_key::kRight, false);
    if (!collapsed) log_.warning("Could not collapse failed import selection");
  }
  if (!copiedKey) co_return std::nullopt;
  co_return text;
}

QCoro::Task<Text> ScratchpadPadOperations::awaitCopiedText(std::int64_t generation, int attempts) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    co_await sleepFor(scheduler_, kCopyPoll);
    if (!current(generation)) break;
    const std::optional<Text> read = co_await readClipboard();
    if (read && !read->empty() && !carriesCopyMarker(*read)) co_return *read;
  }
  co_return Text();
}

QCoro::Task<Text> ScratchpadPadOperations::retryRemoteCopy(std::int64_t generation) {
  co_await writeMarker();
  co_await sleepFor(scheduler_, kMarkerSettleSlow);
  if (!current(generation)) co_return Text();
  const bool selected = co_await press(kKeyA, true);
  if (!selected) co_return Text();
  co_await sleepFor(scheduler_, kSelectSettle);
  if (!current(generation)) co_return Text();
  const bool copied = co_await press(kKeyC, true);
  if (!copied || !current(generation)) co_return Text();
  co_return co_await awaitCopiedText(generation, kRemoteRetryAttempts);
}

QCoro::Task<bool> ScratchpadPadOperations::searchRemoteTextField(std::int64_t generation) {
  const auto started = deps_.clock.monotonicNow();
  std::function<bool()> live = [this, alive = alive_, generation] { return *alive && current(generation); };
  const bool found = co_await controller_->probeRemoteField(std::move(live), kRemoteSearchLimit);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(deps_.clock.monotonicNow() - started);
  const std::string ms = std::to_string(elapsed.count());
  if (found) {
    log_.info("EHR scratchpad found a remote text field in " + ms + "ms");
  } else {
    log_.info("EHR scratchpad found no text in a remote field after " + ms +
              "ms \u2014 nothing selected, opening an empty scratchpad");
  }
  co_return found;
}

QCoro::Task<> ScratchpadPadOperations::logClipboardFormats() {
  ScratchpadNativeBridge* bridge = deps_.transfer.bridge();
  if (bridge == nullptr) co_return;
  auto formats = std::make_shared<std::vector<ClipboardFormat>>();
  std::function<QCoro::Task<>()> step = [bridge, formats]() -> QCoro::Task<> {
    std::function<QCoro::Task<>()> once = [bridge, formats]() -> QCoro::Task<> {
      *formats = co_await bridge->describeClipboard();
    };
    co_await bridge->withClipboardRetry(std::move(once));
  };
  const BoundedResult bounded = co_await awaitWithin(std::move(step), scheduler_, kRichReadLimit);
  if (!bounded.ok()) {
    log_.info("Scratchpad clipboard formats unavailable");
    co_return;
  }
  const std::string rendering = labelClipboardFormats(*formats);
  if (!rendering.empty()) log_.info("Scratchpad clipboard formats: " + rendering);
}

QCoro::Task<> ScratchpadPadOperations::openOverEhrField(std::int64_t generation, bool force) {
  if (controller_ == nullptr) co_return;
  std::shared_ptr<const bool> alive = controllerAlive_;
  ScratchpadController& pad = *controller_;
  // The run is current while no transfer, close or stand-down reset the
  // pad since the request's generation.
  if (!force && !ehrScratchpadMode()) co_return;
  if (!pad.state()->enabled || pad.transferInProgress()) co_return;
  if (deps_.inAppTargetActive()) co_return;
  if (pad.isOpenOrFlushing()) {
    setPadTarget(true);
    co_return;
  }
  if (pad.importState().openedOverEhrField && padTarget_) co_return;

  std::optional<std::string> exe;
  if (ScratchpadNativeBridge* bridge = deps_.transfer.bridge(); bridge != nullptr) {
    exe = co_await bridge->readForegroundAppExe();
  }
  if (!*alive || !current(generation)) co_return;
  if (!(pad.state()->enabled || pad.holdCount() > 0) || pad.transferInProgress()) co_return;
  const std::optional<ScratchpadController::OpenRun> run = pad.runningOpen();
  const bool forced = force || (run && run->flagA);
  if (!forced && !alwaysOn() && !isCitrixViewerExe(exe)) co_return;

  buffer_->clear();
  setPadTarget(true);
  pad.setEhrFieldMode(true);
  {
    ScratchpadImportState& import = pad.importState();
    import.openedOverEhrField = true;
    import.padImportedFromField = false;
    import.importedFieldEmpty = false;
    import.importedAppExe.reset();
  }
  if (!pad.isOpenOrFlushing()) {
    pad.updateState([](ScratchpadStateFields& next) {
      next.phase = ScratchpadPhase::armed;
      next.lastError.reset();
    });
  }

  std::optional<FocusedSelectionInfo> info;
  if (deps_.transfer.readFocusedSelection) {
    try {
      info = co_await deps_.transfer.readFocusedSelection();
    } catch (...) {
      // A failed read is no element.
    }
  }
  if (!*alive || !stillOpening(generation)) co_return;

  const bool remote = isRemoteViewerExe(exe);
  const bool browserPage = info && isBareDocument(*info);
  const bool noField = info ? !defaultFocusClassify(info) && !remote : alwaysOn() && !exe;
  std::optional<Text> copied;
  const std::optional<Text> noExpectation;
  if (browserPage || noField) {
    log_.info(browserPage ? "EHR scratchpad saw a browser page with no field focused \u2014 opening an empty scratchpad"
                          : "EHR scratchpad could not identify an editable field \u2014 opening an empty scratchpad");
  } else {
    bool saved = false;
    try {
      saved = co_await deps_.saveFocusedWindow();
    } catch (...) {
      saved = false;
    }
    if (!*alive || !stillOpening(generation)) co_return;
    if (saved && remote) {
      const bool found = co_await searchRemoteTextField(generation);
      if (found) {
        copied = co_await importFocusedField(generation, true, noExpectation);
      } else if (stillOpening(generation)) {
        pad.importState().remoteDestinationTracking = true;
        co_await beginDestinationTracking();
      }
    } else if (saved) {
      copied = co_await importFocusedField(generation, false, noExpectation);
    } else {
      log_.warning("EHR scratchpad could not capture the focused window \u2014 opening an empty scratchpad");
    }
  }
  if (!*alive || !stillOpening(generation)) co_return;
  pad.importState().importedFieldEmpty = copied && copied->empty() && !remote;

  Text padText;
  if (copied && !copied->empty()) {
    ScratchpadImportState& import = pad.importState();
    padText = import.templateText ? *import.templateText : normalizeLineEndings(*copied);
    import.padImportedFromField = true;
    import.importedAppExe = exe ? std::optional<std::string>(base::ascii_lower(*exe)) : std::nullopt;
    import.importedFieldKey = info ? std::optional<Text>((*info)->focusKey) : std::nullopt;
    import.fieldDestinationTracking = true;
    co_await beginDestinationTracking();
    if (!*alive || !current(generation)) co_return;
    buffer_->loadText(padText);
    const ScratchpadImportState& loaded = pad.importState();
    if (loaded.templateRtf) pad.setRichText(ScratchpadRichText::fromRtfMatching(*loaded.templateRtf, padText));
    const std::vector<PlaceholderMatch> markers = findPlaceholderMatches(padText);
    if (!markers.empty()) {
      buffer_->select(markers.front()->start, markers.front()->end);
      if (!stillOpening(generation)) co_return;
      if (deps_.adoptAutotextFields) {
        [[maybe_unused]] const bool adopted = co_await deps_.adoptAutotextFields(padText);
        if (!*alive || !stillOpening(generation)) co_return;
      }
    }
  }

  pad.updateState([](ScratchpadStateFields& next) { next.lastError.reset(); });
  if (pad.isOpenOrFlushing()) {
    pad.pushPadText();
  } else {
    const std::optional<ScratchpadController::OpenRun> now = pad.runningOpen();
    if (pad.importState().padImportedFromField || (now && now->flagB)) {
      co_await openWithCapturedDareduziv();
      if (!*alive) co_return;
    }
  }
  if (!pad.importState().padImportedFromField) {
    log_.info(pad.isOpenOrFlushing()
                  ? "EHR scratchpad opened empty; Transfer inserts at the caret"
                  : "EHR scratchpad armed over an empty field; opens with the first phrase, and Transfer inserts at "
                    "the caret");
  } else {
    log_.info("EHR scratchpad imported " + std::to_string(padText.size()) + " chars");
  }
}

QCoro::Task<> ScratchpadPadOperations::openWithCapturedDareduziv() {
  if (controller_ == nullptr) co_return;
  std::shared_ptr<const bool> alive = controllerAlive_;
  ScratchpadController& pad = *controller_;
  if (pad.isOpenOrFlushing()) co_return;
  pad.cancelFocusWatchTimeout();
  pad.updateState([](ScratchpadStateFields& next) { next.phase = ScratchpadPhase::open; });
  log_.info("Scratchpad opened \u2014 dictation captured with no field to put it in");
  if (!deps_.overlayShowing()) {
    const bool shown = co_await deps_.showOverlay();
    if (!*alive || !pad.isOpenOrFlushing()) co_return;
    if (shown) {
      overlay_->setRecording(pad.state()->capturing);
      ScratchpadOverlay& overlay = *overlay_;
      pad.runOverlayUpdate([&overlay] { return overlay.setProcessing(false); }, "clear spinner for the pad");
    }
  }
  co_await pad.resendPadToOverlay();
  if (*alive && pad.isOpenOrFlushing()) maybeShowOnboardingTip();
}

void ScratchpadPadOperations::maybeShowOnboardingTip() {
  const ScratchpadOnboardingTip& tip = deps_.onboardingTip;
  if (controller_ == nullptr || !*controllerAlive_ || !tip.milestones || !tip.guidedOnboarding()) return;
  try {
    if (tip.milestones->getValue(kScratchpadTipMilestone).value_or(0) != 0) return;
  } catch (const std::exception& error) {
    // Signed out meanwhile or the store closed: no one to show it to.
    log_.info(std::string("Scratchpad tip skipped: its milestone is unreadable: ") + error.what());
    return;
  }
  if (!tip.toursAllowTip()) return;
  ScratchpadOverlay& overlay = *overlay_;
  controller_->runOverlayUpdate([&overlay] { return overlay.showOnboardingTip(); }, "scratchpad onboarding tooltip");
  try {
    tip.milestones->setMilestone(kScratchpadTipMilestone, 1);
  } catch (const std::exception& error) {
    log_.warning(std::string("Failed to persist onboarding milestone ") + kScratchpadTipMilestone + ": " + error.what());
  }
}

std::optional<std::int64_t> ScratchpadPadOperations::placeholderAtPadSelection() const {
  if (buffer_ == nullptr) return std::nullopt;
  const std::optional<PlaceholderSession> macro = deps_.trackedMacro();
  const std::int64_t start = std::min(buffer_->selectionStart(), buffer_->selectionEnd());
  const std::int64_t end = std::max(buffer_->selectionStart(), buffer_->selectionEnd());
  if (!macro || (*macro)->anchorOffset < 0 || start == end) return std::nullopt;
  const std::int64_t anchor = (*macro)->anchorOffset;
  for (const Shared<Placeholder>& placeholder : (*macro)->placeholders) {
    if (anchor + (*placeholder)->start < end && start < anchor + (*placeholder)->end) return (*placeholder)->index;
  }
  return std::nullopt;
}

QCoro::Task<bool> ScratchpadPadOperations::retainTransferredMacro(std::int64_t caret, std::int64_t shift,
                                                                  std::int64_t placeholder) {
  const std::optional<PlaceholderSession> macro = deps_.trackedMacro();
  if (!macro || !deps_.retainScratchpadMacro || caret < 0 || shift < 0 || (*macro)->anchorOffset < 0) co_return false;
  const std::int64_t offset = caret + shift + (*macro)->anchorOffset;
  co_return co_await deps_.retainScratchpadMacro(offset, placeholder);
}

QCoro::Task<bool> ScratchpadPadOperations::yieldForChartNavigation() {
  if (controller_ == nullptr) co_return false;
  std::shared_ptr<const bool> alive = controllerAlive_;
  ScratchpadController& pad = *controller_;
  if (pad.isOpenOrFlushing()) {
    QCoro::Task<> transferring = pad.transfer(false, false);
    co_await std::move(transferring);
    co_return *alive && !pad.isOpenOrFlushing();
  }
  ScratchpadOverlay& overlay = *overlay_;
  QCoro::Task<> releasing = pad.awaitOverlayUpdate([&overlay] { return overlay.releaseKeyboardFocus(); },
                                                   "release keyboard focus for Cerner chart navigation");
  co_await std::move(releasing);
  co_return *alive;
}

}  // namespace app

#include "app/targets/citrix/citrix_text_datasource.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/core/time/scheduler.h"

namespace app {

namespace {

const char* flag(bool value) { return value ? "true" : "false"; }

}  // namespace

CitrixTextDatasource::CitrixTextDatasource(std::shared_ptr<TextDatasource> meditech,
                                           std::shared_ptr<TextDatasource> remote, CitrixRoutingLinks links,
                                           Scheduler& scheduler, DetachedTasks& tasks, LoggingService* logging)
    : meditech_(std::move(meditech)),
      remote_(std::move(remote)),
      links_(std::move(links)),
      scheduler_(scheduler),
      tasks_(tasks),
      logging_(logging) {
  if (links_.subscribeBridgeFocus) {
    subscriptions_.push_back(links_.subscribeBridgeFocus([this](const meditech::MeditechFocusEvent& notice) {
      probe_interval_ = kFirstProbeInterval;
      const bool focused = notice.focused && notice.controlId && !notice.controlId->empty();
      blur_suppresses_heal_ = !focused;
      if (focused != meditech_focused_) {
        setRouting(focused, "focus event (controlId=" + notice.controlId.value_or("none") + ")");
      }
    }));
  }
  if (links_.subscribeBridgeConnection) {
    subscriptions_.push_back(links_.subscribeBridgeConnection([this](bool connected) {
      probe_interval_ = kFirstProbeInterval;
      if (connected) {
        spawnProbe("connection event (connected=true)");
      } else {
        clearRouting("connection event (connected=false)");
      }
    }));
  }
  if (links_.subscribeSessionInfo) {
    subscriptions_.push_back(links_.subscribeSessionInfo([this](bool connected) {
      if (connected) {
        probe_interval_ = kFirstProbeInterval;
        spawnProbe("citrix (re)connect");
      } else {
        clearRouting("citrix connection info (connected=false)");
      }
    }));
  }
  if (links_.subscribeSessionLost) {
    subscriptions_.push_back(links_.subscribeSessionLost([this] { clearRouting("citrix connection lost"); }));
  }
}

CitrixTextDatasource::~CitrixTextDatasource() { *alive_ = false; }

void CitrixTextDatasource::start() { spawnProbe("startup"); }

void CitrixTextDatasource::spawnProbe(std::string trigger) {
  tasks_.spawn([this, trigger = std::move(trigger)]() -> QCoro::Task<> { co_await probeRouting(trigger); });
}

void CitrixTextDatasource::setRouting(bool meditechFocused, const std::string& trigger) {
  if (meditechFocused == meditech_focused_) return;
  meditech_focused_ = meditechFocused;
  if (logging_ == nullptr) return;
  const bool bridgeConnected = links_.bridgeConnected && links_.bridgeConnected();
  const bool reportsFocused = links_.bridgeReportsControlFocused && links_.bridgeReportsControlFocused();
  logging_->info(std::string("text routing -> ") + (meditech_focused_ ? "MSpeech (MEDITECH)" : "UIA (generic)") +
                     " [bridgeConnected=" + flag(bridgeConnected) + ", meditechFocused=" + flag(meditech_focused_) +
                     ", reportsControlFocused=" + flag(reportsFocused) +
                     ", suppressStickyHeal=" + flag(blur_suppresses_heal_) + "] on " + trigger,
                 kTag);
}

void CitrixTextDatasource::noteProbeAnswer(bool success) {
  probe_interval_ = success ? kFirstProbeInterval : std::min(probe_interval_ * 2, kLongestProbeInterval);
}

void CitrixTextDatasource::scheduleProbe() {
  const std::uint64_t generation = ++probe_generation_;
  std::weak_ptr<bool> alive = alive_;
  scheduler_.after(probe_interval_, [this, generation, alive] {
    const std::shared_ptr<bool> held = alive.lock();
    if (!held || !*held || generation != probe_generation_) return;
    spawnProbe("routing probe");
  });
}

QCoro::Task<> CitrixTextDatasource::probeRouting(std::string trigger) {
  if (probing_) co_return;
  if (!links_.sessionConnected || !links_.sessionConnected()) {
    clearRouting(trigger + " (transport down)");
    scheduleProbe();
    co_return;
  }
  probing_ = true;
  // A probe answered after the datasource is gone touches nothing of it.
  const std::shared_ptr<bool> alive = alive_;
  std::exception_ptr failure;
  try {
    if (links_.bridgeReportsControlFocused && links_.bridgeReportsControlFocused()) {
      blur_suppresses_heal_ = false;
      setRouting(true, trigger + " (reportsControlFocused=true)");
    } else if (blur_suppresses_heal_) {
      setRouting(false, trigger + " (blur suppresses sticky control heal)");
    } else if (!links_.bridgeConnected || !links_.bridgeConnected()) {
      clearRouting(trigger + " (extension not connected)");
    } else {
      QCoro::Task<std::optional<std::string>> asked = links_.currentControl();
      const std::optional<std::string> control = co_await std::move(asked);
      if (!*alive) co_return;
      const bool success = control && !control->empty();
      noteProbeAnswer(success);
      setRouting(success, trigger + " (controlId=" + control.value_or("none") + ")");
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  if (failure) {
    noteProbeAnswer(false);
    if (logging_ != nullptr) {
      LogDetails details;
      details.error = failure;
      logging_->warning("routing probe failed on " + trigger, kTag, std::move(details));
    }
  }
  probing_ = false;
  scheduleProbe();
}

QCoro::Task<bool> CitrixTextDatasource::simulateKeyPress(int vkCode, bool alt, bool ctrl, bool shift) {
  QCoro::Task<bool> forwarded = routed().simulateKeyPress(vkCode, alt, ctrl, shift);
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::simulateKeyPressBatch(int vkCode, int count, bool alt, bool ctrl, bool shift) {
  QCoro::Task<bool> forwarded = routed().simulateKeyPressBatch(vkCode, count, alt, ctrl, shift);
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::setTabInterceptActive(bool active) {
  QCoro::Task<bool> forwarded = routed().setTabInterceptActive(active);
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::setMacroMode(bool active) {
  QCoro::Task<bool> forwarded = routed().setMacroMode(active);
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::tabNavigate(bool forward) {
  QCoro::Task<bool> forwarded = routed().tabNavigate(forward);
  co_return co_await std::move(forwarded);
}

QCoro::Task<std::optional<FocusedTextInfo>> CitrixTextDatasource::getFocusedTextInfo(std::optional<std::int64_t> windowBeforeChars, std::optional<std::int64_t> windowAfterChars, bool preferLocalWindow) {
  QCoro::Task<std::optional<FocusedTextInfo>> forwarded = routed().getFocusedTextInfo(windowBeforeChars, windowAfterChars, preferLocalWindow);
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::setSelection(std::int64_t start, std::int64_t end, std::optional<Text> expectedText) {
  QCoro::Task<bool> forwarded = routed().setSelection(start, end, std::move(expectedText));
  co_return co_await std::move(forwarded);
}

QCoro::Task<SelectionByTextResult> CitrixTextDatasource::setSelectionByText(SelectionByTextQuery query) {
  QCoro::Task<SelectionByTextResult> forwarded = routed().setSelectionByText(std::move(query));
  co_return co_await std::move(forwarded);
}

QCoro::Task<std::optional<FocusedTextInfo>> CitrixTextDatasource::selectNearestPlaceholder(bool forward, int maxPasses, int windowAfterChars, int windowBeforeChars) {
  QCoro::Task<std::optional<FocusedTextInfo>> forwarded = routed().selectNearestPlaceholder(forward, maxPasses, windowAfterChars, windowBeforeChars);
  co_return co_await std::move(forwarded);
}

QCoro::Task<std::optional<FocusedSelectionInfo>> CitrixTextDatasource::getFocusedSelectionInfo() {
  QCoro::Task<std::optional<FocusedSelectionInfo>> forwarded = routed().getFocusedSelectionInfo();
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::replaceSelection(Text text) {
  QCoro::Task<bool> forwarded = routed().replaceSelection(std::move(text));
  co_return co_await std::move(forwarded);
}

QCoro::Task<std::optional<FocusedTextRead>> CitrixTextDatasource::readFocusedSnapshot(FocusedTextReadRequest request) {
  QCoro::Task<std::optional<FocusedTextRead>> forwarded = routed().readFocusedSnapshot(std::move(request));
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::moveCaretTo(std::int64_t position) {
  QCoro::Task<bool> forwarded = routed().moveCaretTo(position);
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::collapseSelectionToEnd() {
  QCoro::Task<bool> forwarded = routed().collapseSelectionToEnd();
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::applyShortPunctuationKeys(Text text) {
  QCoro::Task<bool> forwarded = routed().applyShortPunctuationKeys(std::move(text));
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::saveFocusedWindow() {
  QCoro::Task<bool> forwarded = remote_->saveFocusedWindow();
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::restoreFocusedWindow() {
  QCoro::Task<bool> forwarded = remote_->restoreFocusedWindow();
  co_return co_await std::move(forwarded);
}

QCoro::Task<> CitrixTextDatasource::startForegroundAppPolling() {
  QCoro::Task<> forwarded = remote_->startForegroundAppPolling();
  co_await std::move(forwarded);
}

QCoro::Task<std::map<std::string, std::int64_t>> CitrixTextDatasource::collectForegroundAppSamples() {
  QCoro::Task<std::map<std::string, std::int64_t>> forwarded = remote_->collectForegroundAppSamples();
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::insertText(Text text) {
  QCoro::Task<bool> forwarded = routed().insertText(std::move(text));
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::setDareduzivMode(bool active, bool alt, bool ctrl, bool shift, std::optional<int> vkCode) {
  QCoro::Task<bool> forwarded = remote_->setDareduzivMode(active, alt, ctrl, shift, vkCode);
  co_return co_await std::move(forwarded);
}

QCoro::Task<std::optional<FormatAttributes>> CitrixTextDatasource::getSelectionFormatAttributes() {
  QCoro::Task<std::optional<FormatAttributes>> forwarded = routed().getSelectionFormatAttributes();
  co_return co_await std::move(forwarded);
}

QCoro::Task<bool> CitrixTextDatasource::sendKeys(Text text) {
  QCoro::Task<bool> forwarded = routed().sendKeys(std::move(text));
  co_return co_await std::move(forwarded);
}

}  // namespace app

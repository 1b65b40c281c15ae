#include "app/targets/dareduziv_target.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <utility>

#include "app/core/time/scheduler.h"
#include "app/store/records/text.h"
#include "app/targets/citrix/citrix_availability_monitor.h"
#include "app/targets/citrix/citrix_channel.h"
#include "app/targets/system_check/connection_probes.h"
#include "base/failure.h"

namespace app {
namespace {

using Reason = MeditechForegroundDecisionReason;

constexpr std::array<std::string_view, 21> kBrowserProcesses = {
    "msedge.exe", "chrome.exe", "firefox.exe", "brave.exe", "opera.exe", "vivaldi.exe",
    "com.google.chrome", "com.microsoft.edgemac", "org.mozilla.firefox", "com.brave.browser",
    "com.operasoftware.opera", "com.vivaldi.vivaldi",
    // Linux executables.
    "chromium", "chrome", "google-chrome", "firefox", "firefox-esr", "brave", "msedge", "opera", "vivaldi-bin"};

LogDetails coded(std::string code, LogValues data) {
  LogDetails details;
  details.code = std::move(code);
  details.data = std::move(data);
  return details;
}

LogDetails failed(std::exception_ptr error) {
  LogDetails details;
  details.error = std::move(error);
  return details;
}

std::string flag(bool value) { return value ? "true" : "false"; }

std::optional<std::string> normalised(const std::optional<std::string>& text) { return normaliseForegroundText(text); }

}  // namespace

std::string_view textAutomationModeLabel(TextAutomationMode mode) {
  switch (mode) {
    case TextAutomationMode::local: return "local";
    case TextAutomationMode::citrix: return "citrix";
    case TextAutomationMode::meditechBridge: return "meditech_bridge";
  }
  return "local";
}

std::string_view textPathLabel(TextAutomationMode mode) {
  switch (mode) {
    case TextAutomationMode::meditechBridge: return "meditech";
    case TextAutomationMode::citrix: return "remote";
    case TextAutomationMode::local: return "uia";
  }
  return "unknown";
}

std::string textPathLabel(const std::function<TextAutomationModeState()>& readState) {
  if (!readState) return "unknown";
  try {
    return std::string(textPathLabel(readState()->mode));
  } catch (...) {
    return "unknown";
  }
}

std::string_view foregroundReasonLogForm(MeditechForegroundDecisionReason reason) {
  switch (reason) {
    case Reason::unknown: return "unknown";
    case Reason::focusAttached: return "focus_attached";
    case Reason::focusAttachedUnknown: return "focus_attached_unknown";
    case Reason::focusReleased: return "focus_released";
    case Reason::foregroundUnknownHeld: return "foreground_unknown_held";
    case Reason::foregroundAppLeft: return "foreground_app_left";
    case Reason::foregroundBrowserLeft: return "foreground_browser_left";
    case Reason::foregroundDocumentLeft: return "foreground_document_left";
    case Reason::foregroundDocumentRetitled: return "foreground_document_retitled";
    case Reason::foregroundMatched: return "foreground_matched";
    case Reason::pageHidden: return "page_hidden";
    case Reason::pageShown: return "page_shown";
    case Reason::foregroundBrowserAdopted: return "foreground_browser_adopted";
  }
  return "unknown";
}

bool isBrowserProcess(std::string_view normalisedExe) {
  return std::find(kBrowserProcesses.begin(), kBrowserProcesses.end(), normalisedExe) != kBrowserProcesses.end();
}

std::optional<std::string> normaliseForegroundText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  const auto first = std::find_if_not(text->begin(), text->end(), isSpace);
  const auto last = std::find_if_not(text->rbegin(), std::string::const_reverse_iterator(first), isSpace).base();
  std::string out(first, last);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  if (out.empty() || out == "unknown") return std::nullopt;
  return out;
}

TextAutomationModeState editedState(const TextAutomationModeState& state,
                                    const std::function<void(TextAutomationModeStateFields&)>& edit) {
  TextAutomationModeStateFields fields = state.fields();
  edit(fields);
  return TextAutomationModeState(std::move(fields));
}

std::string aimText(const MeditechForegroundState& state) {
  std::string out = state.browserExe.value_or("unidentified browser");
  if (!state.identityConfirmed) out += " (guessed)";
  out += ", ";
  out += state.documentKey.value_or("unidentified tab");
  return out;
}

void applyForegroundDecision(MeditechForegroundState& state, const std::optional<std::string>& exe,
                             const std::optional<std::string>& document, bool confirmed,
                             const std::optional<std::string>& window) {
  if (!exe) {
    state.reason = Reason::foregroundUnknownHeld;
    return;
  }
  if (!isBrowserProcess(*exe)) {
    state.inFront = false;
    state.reason = Reason::foregroundAppLeft;
    return;
  }
  if (state.browserExe && (*state.browserExe == *exe || state.identityConfirmed)) {
    if (*state.browserExe != *exe) {
      state.inFront = false;
      state.reason = Reason::foregroundBrowserLeft;
      return;
    }
    if (!state.documentKey) state.documentKey = document;
    if (!state.windowId) state.windowId = window;
    if (document && document != state.documentKey) {
      const bool retitledInPlace = state.visibilityReported && state.pageVisible && window && window == state.windowId;
      if (retitledInPlace) {
        state.documentKey = document;
        state.inFront = true;
        state.reason = Reason::foregroundDocumentRetitled;
      } else {
        state.inFront = false;
        state.reason = Reason::foregroundDocumentLeft;
      }
      return;
    }
    state.inFront = true;
    state.reason = Reason::foregroundMatched;
    return;
  }
  state.browserExe = exe;
  state.documentKey = document;
  state.windowId = window;
  state.identityConfirmed = confirmed;
  state.inFront = true;
  state.reason = confirmed ? Reason::focusAttached : Reason::foregroundBrowserAdopted;
}

ForegroundSource foregroundSourceOf(LocalTextDatasource& local) {
  LocalTextDatasource* held = &local;
  return ForegroundSource{
      .read = [held]() { return held->readForegroundApp(); },
      .setFocusWatchEnabled = [held](bool enabled) { return held->setFocusWatchEnabled(enabled); },
      .listenFocusChanges =
          [held](std::function<void()> listener) -> std::function<void()> {
        const uiruntime::ListenerId id = held->listenFocusChanges(std::move(listener));
        return [held, id] { held->cancelFocusChanges(id); };
      }};
}

// ---------------------------------------------------------------------------
// The resolver.

DareduzivTarget::DareduzivTarget(DareduzivTargetDeps deps)
    : deps_(std::move(deps)), followTimer_(deps_.scheduler) {
  tasks_.setFailureHook([this](const std::exception_ptr& error) {
    logWarning("Dareduziv target: a foreground check failed: " + base::failure_message(error),
               failed(error));
  });
}

DareduzivTarget::~DareduzivTarget() {
  *alive_ = false;
  dispose();
}

const TextAutomationModeState& DareduzivTarget::state() {
  start();
  return state_;
}

void DareduzivTarget::start() {
  if (started_) return;
  started_ = true;
  if (deps_.availability != nullptr) {
    CitrixAvailabilityMonitor* monitor = deps_.availability;
    const uiruntime::ListenerId id = monitor->listenAvailability([this](bool available) { onRemoteAvailability(available); });
    cancels_.push_back([monitor, id] { monitor->cancelAvailability(id); });
  }
  if (deps_.citrix != nullptr) {
    CitrixChannel* channel = deps_.citrix;
    const uiruntime::ListenerId info =
        channel->listenConnectionInfo([this](const CitrixConnectionInfo& next) { onConnectionInfo(next); });
    const uiruntime::ListenerId lost = channel->listenConnectionLost([this] { onConnectionLost(); });
    cancels_.push_back([channel, info, lost] {
      channel->cancelConnectionInfo(info);
      channel->cancelConnectionLost(lost);
    });
  }
  const MeditechTargetHooks& meditech = deps_.meditech;
  if (meditech.listenFocusStability) {
    cancels_.push_back(meditech.listenFocusStability(
        [this](MeditechFocusDebounceEvent event, std::string logForm) { onFocusStability(event, logForm); }));
  }
  if (meditech.listenSpeechUnavailable) {
    cancels_.push_back(meditech.listenSpeechUnavailable(
        [this](std::string fault, bool permanent) { onSpeechUnavailable(fault, permanent); }));
  }
  if (meditech.listenPageVisibility) {
    cancels_.push_back(meditech.listenPageVisibility([this](bool visible) { onPageVisibility(visible); }));
  }
  if (meditech.setUseBridgeQuestion) meditech.setUseBridgeQuestion([this] { return useBridge(); });
  if (meditech.listenFocus) {
    cancels_.push_back(meditech.listenFocus(
        [this](bool focused) { tasks_.spawn([this, focused] { return onMeditechFocus(focused); }); }));
  }
  if (deps_.availability != nullptr) deps_.availability->start();
  if (meditech.startTracker) meditech.startTracker();
  if (meditech.startHeartbeat) meditech.startHeartbeat([this] { return heartbeatSummary(); });
  setModeLabel(TextAutomationMode::local);
}

void DareduzivTarget::dispose() {
  if (!started_) return;
  started_ = false;
  for (const CancelListening& cancel : cancels_) {
    if (cancel) cancel();
  }
  cancels_.clear();
  const MeditechTargetHooks& meditech = deps_.meditech;
  if (meditech.setUseBridgeQuestion) meditech.setUseBridgeQuestion({});
  stopFollowingForeground();
  if (meditech.stopTracker) meditech.stopTracker();
  if (meditech.stopHeartbeat) meditech.stopHeartbeat();
}

void DareduzivTarget::replaceState(TextAutomationModeState next) {
  const TextAutomationMode previous = state_->mode;
  state_ = std::move(next);
  stateListeners_.notify(state_);
  if (state_->mode != previous) setModeLabel(state_->mode);
}

void DareduzivTarget::setModeLabel(TextAutomationMode mode) {
  if (!deps_.setCloudLabel) return;
  try {
    deps_.setCloudLabel(kModeLabelKey, textAutomationModeLabel(mode));
  } catch (...) {
    // The label is a convenience of the cloud log; it never fails a change.
  }
}

void DareduzivTarget::logInfo(const std::string& message) const {
  if (deps_.logging != nullptr) deps_.logging->info(message, kTag);
}

void DareduzivTarget::logWarning(const std::string& message, LogDetails details) const {
  if (deps_.logging != nullptr) deps_.logging->warning(message, kTag, std::move(details));
}

bool DareduzivTarget::isRemoteConnected() const {
  return state_->mode == TextAutomationMode::citrix && state_->connectionState == CitrixConnectionState::connected;
}

void DareduzivTarget::reevaluateRouting() {
  if (savedMode_) return;
  if (isRemoteConnected()) return;
  const TextAutomationMode wanted = useBridge() ? TextAutomationMode::meditechBridge : TextAutomationMode::local;
  const TextAutomationMode mode = state_->mode;
  if (wanted == mode) return;
  // This decision never moves a remote session to local.
  if (wanted == TextAutomationMode::local && mode != TextAutomationMode::meditechBridge) return;
  const std::string reason(foregroundReasonLogForm(foreground_.reason));
  if (wanted == TextAutomationMode::meditechBridge) {
    logInfo("Dareduziv target: MEDITECH bridge \u2014 in front of " + aimText(foreground_) + ", reason=" + reason);
  } else {
    logInfo("Dareduziv target: local \u2014 left " + aimText(foreground_) + ", reason=" + reason);
  }
  replaceState(editedState(state_, [wanted](TextAutomationModeStateFields& f) { f.mode = wanted; }));
}

QCoro::Task<> DareduzivTarget::onMeditechFocus(bool focused) {
  if (!focused) {
    logInfo("MEDITECH MSpeech focus lost");
    foreground_.attached = false;
    foreground_.reason = Reason::focusReleased;
    stopFollowingForeground();
    reevaluateRouting();
    co_return;
  }
  ForegroundAppRecord reading;
  const std::shared_ptr<bool> alive = alive_;
  if (deps_.foreground.read) reading = co_await deps_.foreground.read();
  if (!*alive) co_return;
  if (deps_.meditech.noteAttachment) deps_.meditech.noteAttachment(reading);
  foreground_.attached = true;
  foreground_.pageVisible = true;
  const std::optional<std::string> exe = normalised(reading.exe);
  if (!exe) {
    foreground_.reason = Reason::focusAttachedUnknown;
  } else {
    foreground_.browserExe.reset();
    foreground_.documentKey.reset();
    foreground_.windowId.reset();
    foreground_.identityConfirmed = false;
    applyForegroundDecision(foreground_, exe, normalised(reading.documentKey), true, normalised(reading.windowId));
  }
  const int held = deps_.meditech.suppressedBlurCount ? deps_.meditech.suppressedBlurCount() : 0;
  const std::string heldText = held > 0 ? ", " + std::to_string(held) + " transient blur(s) held so far" : "";
  logInfo("MEDITECH MSpeech control focused in " + aimText(foreground_) + heldText +
          ", reason=" + std::string(foregroundReasonLogForm(foreground_.reason)));
  startFollowingForeground();
  reevaluateRouting();
}

void DareduzivTarget::startFollowingForeground() {
  if (following_) return;
  following_ = true;
  if (deps_.foreground.setFocusWatchEnabled) {
    tasks_.spawn([watch = deps_.foreground.setFocusWatchEnabled] { return watch(true); });
  }
  if (deps_.foreground.listenFocusChanges) {
    focusChangesCancel_ =
        deps_.foreground.listenFocusChanges([this] { tasks_.spawn([this] { return checkForeground(); }); });
  }
  armFollowTimer();
}

void DareduzivTarget::armFollowTimer() {
  followTimer_.start(kForegroundPeriod, [this] {
    tasks_.spawn([this] { return checkForeground(); });
    armFollowTimer();
  });
}

void DareduzivTarget::stopFollowingForeground() {
  if (!following_) return;
  following_ = false;
  followTimer_.cancel();
  if (focusChangesCancel_) {
    std::function<void()> cancel = std::move(focusChangesCancel_);
    focusChangesCancel_ = nullptr;
    cancel();
    if (deps_.foreground.setFocusWatchEnabled) {
      tasks_.spawn([watch = deps_.foreground.setFocusWatchEnabled] { return watch(false); });
    }
  }
}

QCoro::Task<> DareduzivTarget::checkForeground() {
  if (checking_ || !foreground_.attached) co_return;
  checking_ = true;
  // Cleared on every way out, a failure included, while the target lives.
  const std::shared_ptr<bool> alive = alive_;
  struct ClearOnExit {
    bool& mark;
    const std::shared_ptr<bool>& alive;
    ~ClearOnExit() {
      if (*alive) mark = false;
    }
  } clear{checking_, alive};
  ForegroundAppRecord reading;
  if (deps_.foreground.read) reading = co_await deps_.foreground.read();
  if (!*alive) co_return;
  if (deps_.meditech.noteObservation) deps_.meditech.noteObservation(reading);
  // A focus event may have come while the read was out.
  if (foreground_.attached) {
    applyForegroundDecision(foreground_, normalised(reading.exe), normalised(reading.documentKey), false,
                            normalised(reading.windowId));
  }
  if (foreground_.reason == Reason::foregroundDocumentRetitled) {
    logInfo("MEDITECH tab re-titled in place; still following it");
  }
  reevaluateRouting();
}

void DareduzivTarget::onPageVisibility(bool visible) {
  foreground_.visibilityReported = true;
  if (visible == foreground_.pageVisible) return;
  foreground_.pageVisible = visible;
  if (foreground_.attached) {
    foreground_.reason = visible ? Reason::pageShown : Reason::pageHidden;
    logInfo(std::string("MEDITECH page ") + (visible ? "shown" : "hidden") + " while attached");
  }
  reevaluateRouting();
}

void DareduzivTarget::onSpeechUnavailable(const std::string& faultWireName, bool permanent) {
  if (!permanent) {
    logInfo("MEDITECH MSpeech not ready on a page yet (" + faultWireName + ")");
    return;
  }
  logWarning(
      "MEDITECH owns the MSpeech model on a page, so dictation there stays on UI Automation until the tab is "
      "reloaded",
      coded("meditech_speech_model_unavailable", {{"ehr", std::string("meditech")}, {"reason", faultWireName}}));
}

void DareduzivTarget::onFocusStability(MeditechFocusDebounceEvent event, const std::string& logForm) {
  using Event = MeditechFocusDebounceEvent;
  std::string suffix;
  const bool afterHold = event == Event::blurDebounceSuppressed || event == Event::blurDebounceCommitted ||
                         event == Event::blurReleaseVetoedByProbe || event == Event::userLeftField;
  // These events end a hold (or follow its end), so the line tells the
  // length of the hold that ended, not of one still running.
  if (afterHold && deps_.meditech.heldDuration) {
    if (const std::optional<std::chrono::milliseconds> held = deps_.meditech.heldDuration()) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*held).count();
      suffix = " after holding through the blur for " + std::to_string(seconds) + "s";
    }
  }
  logInfo("MEDITECH focus stability: " + logForm + suffix);
}

void DareduzivTarget::overrideForDiagnostics() {
  if (!savedMode_) savedMode_ = state_->mode;
  if (state_->mode != TextAutomationMode::meditechBridge) {
    replaceState(editedState(state_, [](TextAutomationModeStateFields& f) { f.mode = TextAutomationMode::meditechBridge; }));
  }
  logWarning("Dareduziv target overridden to " + std::string(textAutomationModeLabel(TextAutomationMode::meditechBridge)) +
                 " for a diagnostics run (was " + std::string(textAutomationModeLabel(*savedMode_)) + ")",
             coded("dareduziv_target_forced_override", {{"reason", std::string("diagnostics")}, {"phase", std::string("begin")}}));
}

void DareduzivTarget::releaseDiagnosticsOverride() {
  if (!savedMode_) return;
  const TextAutomationMode saved = *savedMode_;
  savedMode_.reset();
  if (saved != state_->mode) {
    replaceState(editedState(state_, [saved](TextAutomationModeStateFields& f) { f.mode = saved; }));
  }
  reevaluateRouting();
  logInfo("Dareduziv target override released \u2014 " + std::string(textAutomationModeLabel(state_->mode)));
}

std::string DareduzivTarget::heartbeatSummary() const {
  std::string hold;
  if (deps_.meditech.holdingBlurFor) {
    if (const std::optional<std::chrono::milliseconds> held = deps_.meditech.holdingBlurFor()) {
      hold = ", holding_blur_for=" +
             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(*held).count()) + "s";
    }
  }
  return "mode=" + std::string(textAutomationModeLabel(state_->mode)) + ", attached=" + flag(foreground_.attached) +
         ", useBridge=" + flag(useBridge()) + ", aim=" + aimText(foreground_) +
         ", reason=" + std::string(foregroundReasonLogForm(foreground_.reason)) + hold;
}

// ---------------------------------------------------------------------------
// The remote session.

void DareduzivTarget::onRemoteAvailability(bool available) {
  if (isRemoteConnected()) return;
  logInfo(std::string("Remote session ") + (available ? "detected" : "no longer available"));
  if (!available && state_->mode == TextAutomationMode::citrix) {
    logWarning("Remote connection lost, falling back to local", LogDetails{});
    fallBackToLocal();
    return;
  }
  replaceState(editedState(state_, [available](TextAutomationModeStateFields& f) { f.citrixAvailable = available; }));
}

void DareduzivTarget::onConnectionInfo(const CitrixConnectionInfo& info) {
  if (state_->mode != TextAutomationMode::citrix) return;
  replaceState(editedState(state_, [&info](TextAutomationModeStateFields& f) {
    f.connectionInfo = info;
    if (info->connected) {
      f.connectionState = CitrixConnectionState::connected;
      f.citrixAvailable = true;
    }
  }));
}

void DareduzivTarget::onConnectionLost() {
  if (state_->mode != TextAutomationMode::citrix) return;
  logWarning("Remote connection lost (native)",
             coded("citrix_bridge_connection_lost", {{"source", std::string("remote")}, {"reason", std::string("channel_lost")}}));
  fallBackToLocal();
}

void DareduzivTarget::fallBackToLocal() {
  if (deps_.availability != nullptr) deps_.availability->resume();
  replaceState(editedState(state_, [](TextAutomationModeStateFields& f) {
    f.mode = TextAutomationMode::local;
    f.connectionState = CitrixConnectionState::connectionLost;
    f.connectionInfo.reset();
  }));
}

QCoro::Task<bool> DareduzivTarget::connectRemoteSession() {
  if (isRemoteConnected()) co_return true;
  // An answer that comes after the target is gone touches nothing of it.
  const std::shared_ptr<bool> alive = alive_;
  std::exception_ptr failure;
  bool linked = false;
  std::optional<CitrixConnectionInfo> info;
  try {
    replaceState(editedState(state_, [](TextAutomationModeStateFields& f) {
      f.connectionState = CitrixConnectionState::connecting;
    }));
    logInfo("Attempting to connect to remote session...");
    if (deps_.citrix != nullptr) linked = co_await deps_.citrix->connectWithRetry();
    if (!*alive) co_return false;
    if (linked) {
      if (deps_.availability != nullptr) deps_.availability->pause();
      info = co_await deps_.citrix->getConnectionInfo();
      if (!*alive) co_return false;
      replaceState(editedState(state_, [&info](TextAutomationModeStateFields& f) {
        f.mode = TextAutomationMode::citrix;
        f.connectionState = CitrixConnectionState::connected;
        f.connectionInfo = info;
      }));
      logInfo("Connected to remote session successfully: " + (info ? info->toString() : std::string("null")));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return false;
  if (failure || !linked) {
    replaceState(editedState(state_, [](TextAutomationModeStateFields& f) {
      f.connectionState = CitrixConnectionState::failed;
    }));
  }
  if (failure) {
    if (deps_.logging != nullptr) {
      deps_.logging->error("Error connecting to remote session", kTag, failed(failure));
    }
    co_return false;
  }
  if (!linked) logWarning("Failed to connect to remote session", LogDetails{});
  co_return linked;
}

QCoro::Task<> DareduzivTarget::disconnectRemoteSession() {
  if (state_->mode != TextAutomationMode::citrix) co_return;
  logInfo("Disconnecting from remote session");
  const std::shared_ptr<bool> alive = alive_;
  if (deps_.citrix != nullptr) co_await deps_.citrix->disconnect();
  if (!*alive) co_return;
  if (deps_.availability != nullptr) deps_.availability->resume();
  replaceState(editedState(state_, [](TextAutomationModeStateFields& f) {
    f.mode = TextAutomationMode::local;
    f.connectionState = CitrixConnectionState::disconnected;
    f.connectionInfo.reset();
  }));
}

QCoro::Task<> DareduzivTarget::switchToLocalByPreference() {
  savedMode_.reset();
  const std::shared_ptr<bool> alive = alive_;
  if (state_->mode == TextAutomationMode::citrix) co_await disconnectRemoteSession();
  if (!*alive) co_return;
  replaceState(editedState(state_, [](TextAutomationModeStateFields& f) {
    f.mode = TextAutomationMode::local;
    f.connectionState = CitrixConnectionState::disconnected;
    f.userDismissedPrompt = true;
  }));
  logInfo("Switched to local mode (user preference)");
}

QCoro::Task<> DareduzivTarget::refreshRemoteAvailability() {
  if (deps_.availability == nullptr) co_return;
  [[maybe_unused]] const bool available = co_await deps_.availability->check();
}

// ---------------------------------------------------------------------------
// The system check's signals.

QCoro::Task<DiagnosticAvailabilitySignals> detectAvailabilitySignals(SystemCheckTargetContext context) {
  const TextAutomationModeState state = context.readState ? context.readState() : TextAutomationModeState();
  bool pipe = state->citrixAvailable;
  if (!pipe && context.citrix != nullptr) {
    try {
      pipe = co_await context.citrix->isAvailable();
    } catch (...) {
      // A channel that cannot be asked is no pipe.
      pipe = false;
    }
  }
  const bool remote =
      state->mode == TextAutomationMode::citrix && state->connectionState == CitrixConnectionState::connected;
  MeditechProbeBridge* bridge = remote || pipe ? context.sessionBridge : context.localBridge;
  const bool bridgeConnected = bridge != nullptr && bridge->connected();
  bool controlFocused = false;
  if (bridgeConnected) {
    const std::optional<Text> control = co_await bridge->currentControlId();
    controlFocused = control.has_value() && !control->empty();
  }
  co_return DiagnosticAvailabilitySignals({.citrixPipeAvailable = pipe,
                                           .citrixConnected = remote,
                                           .meditechBridgeConnected = bridgeConnected,
                                           .meditechControlFocused = controlFocused,
                                           .textAutomationModeLabel = toText(textAutomationModeLabel(state->mode))});
}

}  // namespace app

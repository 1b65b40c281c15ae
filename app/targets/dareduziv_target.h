#pragma once
// Where dictated text goes. The resolver keeps one observable state whose
// mode names the target kind: a field on this desktop (`local`), a field
// inside a remote session reached through the session's bridge (`citrix`),
// or a MEDITECH field reached through the browser extension (`meditech`
// bridge). It moves between `local` and the MEDITECH bridge by itself, from
// the MEDITECH focus signal, the foreground window and the page visibility
// the extension reports; it never leaves a connected remote session by
// itself. Connecting, disconnecting and losing the remote session are its
// operations too, and the system check can force the MEDITECH target for
// one run.
//
// The MEDITECH pieces (focus tracker, browser bridge, diagnostics,
// heartbeat) reach it through MeditechTargetHooks; every hook may be left
// empty, which reads as "nothing there". Everything runs on the UI thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/core/time/restartable_timer.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/store/enums/ehr_enums.h"
#include "app/store/enums/injection_enums.h"
#include "app/store/records/focused_text_records.h"
#include "app/store/records/system_check_records.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class CitrixAvailabilityMonitor;
class CitrixChannel;
class CitrixProbeChannel;
class LoggingService;
class MeditechProbeBridge;
class Scheduler;

// "local", "citrix", "meditech_bridge": log lines, the cloud-log label and
// the heartbeat.
std::string_view textAutomationModeLabel(TextAutomationMode mode);
// "meditech", "remote", "uia": the dictation's telemetry.
std::string_view textPathLabel(TextAutomationMode mode);
// The same from a state reader; "unknown" when the read fails or there is
// no reader.
std::string textPathLabel(const std::function<TextAutomationModeState()>& readState);

// "focus_attached", "foreground_unknown_held", ...
std::string_view foregroundReasonLogForm(MeditechForegroundDecisionReason reason);

// Whether a normalised executable is one of the browser processes a
// MEDITECH page can live in: the Windows and macOS names and the Linux
// executables.
bool isBrowserProcess(std::string_view normalisedExe);

// None stays none; otherwise trimmed and lower-cased, and an empty result
// or "unknown" is none.
std::optional<std::string> normaliseForegroundText(const std::optional<std::string>& text);

// The state with `edit` applied to a copy of its fields.
TextAutomationModeState editedState(const TextAutomationModeState& state,
                                    const std::function<void(TextAutomationModeStateFields&)>& edit);

// Where the MEDITECH page was last seen and whether it is in front.
struct MeditechForegroundState {
  // The extension reports a focused MSpeech control.
  bool attached = false;
  std::optional<std::string> browserExe{};
  std::optional<std::string> documentKey{};
  std::optional<std::string> windowId{};
  // Taken when the control gained focus (true) rather than adopted from a
  // later foreground reading (false: guessed).
  bool identityConfirmed = false;
  bool inFront = false;
  bool pageVisible = true;
  bool visibilityReported = false;
  MeditechForegroundDecisionReason reason = MeditechForegroundDecisionReason::unknown;

  bool useBridge() const { return attached && inFront && pageVisible; }
};

// "<browser or 'unidentified browser'>[ (guessed)], <tab or 'unidentified
// tab'>".
std::string aimText(const MeditechForegroundState& state);

// One foreground reading (already normalised) applied to the state: the
// first rule that matches sets `inFront` and `reason`, and may adopt the
// foreground's browser, document and window.
void applyForegroundDecision(MeditechForegroundState& state, const std::optional<std::string>& exe,
                             const std::optional<std::string>& document, bool confirmed,
                             const std::optional<std::string>& window);

// The foreground as the resolver follows it; the program's is the local
// datasource's (foregroundSourceOf). Empty parts: never known, no watch.
struct ForegroundSource {
  // A failed read gives a reading whose parts are all none.
  std::function<QCoro::Task<ForegroundAppRecord>()> read{};
  std::function<QCoro::Task<>(bool enabled)> setFocusWatchEnabled{};
  // Each native focus change to `listener` until the returned cancel runs.
  std::function<std::function<void()>(std::function<void()> listener)> listenFocusChanges{};
};
ForegroundSource foregroundSourceOf(LocalTextDatasource& local);

using CancelListening = std::function<void()>;

// The MEDITECH pieces as the resolver uses them.
struct MeditechTargetHooks {
  // The tracker's MEDITECH control focused (true) or not.
  std::function<CancelListening(std::function<void(bool focused)>)> listenFocus{};
  // The tracker's focus-stability events with their log forms.
  std::function<CancelListening(std::function<void(MeditechFocusDebounceEvent event, std::string logForm)>)>
      listenFocusStability{};
  // The browser bridge's page-visibility reports.
  std::function<CancelListening(std::function<void(bool visible)>)> listenPageVisibility{};
  // The browser bridge's "speech interface unavailable": the fault's wire
  // name and whether it lasts until the page reloads.
  std::function<CancelListening(std::function<void(std::string faultWireName, bool permanent)>)>
      listenSpeechUnavailable{};
  // Gives the tracker its question whether the MEDITECH page is on screen;
  // an empty question withdraws it.
  std::function<void(std::function<bool()> onScreen)> setUseBridgeQuestion{};
  std::function<void()> startTracker{};
  // The tracker's listeners and pending blur work end.
  std::function<void()> stopTracker{};
  // Blurs the tracker held through so far.
  std::function<int()> suppressedBlurCount{};
  // How long the tracker has been holding through a blur; none while it
  // holds none.
  std::function<std::optional<std::chrono::milliseconds>()> holdingBlurFor{};
  // How long the last hold through a blur lasted, once it ended; none
  // before any, and again from the next blur on.
  std::function<std::optional<std::chrono::milliseconds>()> heldDuration{};
  // A foreground reading for the MEDITECH diagnostics: taken when the
  // control gained focus (attachment), or by a later check (observation).
  std::function<void(const ForegroundAppRecord&)> noteAttachment{};
  std::function<void(const ForegroundAppRecord&)> noteObservation{};
  // The MEDITECH heartbeat with the resolver's part of its line.
  std::function<void(std::function<std::string()> targetSummary)> startHeartbeat{};
  std::function<void()> stopHeartbeat{};
};

struct DareduzivTargetDeps {
  Scheduler& scheduler;
  LoggingService* logging = nullptr;
  ForegroundSource foreground{};
  MeditechTargetHooks meditech{};
  // The remote-session link; none: no remote session on this machine.
  CitrixChannel* citrix = nullptr;
  CitrixAvailabilityMonitor* availability = nullptr;
  // Sets one cloud-logging label; none: no cloud logger. Its failures are
  // swallowed.
  std::function<void(std::string_view key, std::string_view value)> setCloudLabel{};
};

class DareduzivTarget {
 public:
  static constexpr std::string_view kTag = "DareduzivTarget";
  static constexpr std::string_view kModeLabelKey = "text_target_mode";
  static constexpr std::chrono::milliseconds kForegroundPeriod{2000};

  explicit DareduzivTarget(DareduzivTargetDeps deps);
  ~DareduzivTarget();
  DareduzivTarget(const DareduzivTarget&) = delete;
  DareduzivTarget& operator=(const DareduzivTarget&) = delete;

  // The current state; the first read starts the resolver.
  const TextAutomationModeState& state();
  // A state a screen puts in place (the remote-session banners' Dismiss).
  void putState(TextAutomationModeState next) { replaceState(std::move(next)); }
  // The current mode without starting anything (local before the start).
  TextAutomationMode mode() const { return state_->mode; }
  // Every replacement of the state, from the next one on.
  uiruntime::ListenerId listenState(std::function<void(const TextAutomationModeState&)> listener) {
    return stateListeners_.add(std::move(listener));
  }
  void cancelState(uiruntime::ListenerId id) { stateListeners_.remove(id); }

  // Registers the listeners, starts the availability monitor, the tracker
  // and the heartbeat; the first call only.
  void start();
  // Cancels every listener, withdraws the tracker's question, stops
  // following the foreground, the tracker and the heartbeat. Also at the
  // end of the resolver.
  void dispose();

  const MeditechForegroundState& meditechForeground() const { return foreground_; }
  bool useBridge() const { return foreground_.useBridge(); }
  bool followingForeground() const { return following_; }

  void overrideForDiagnostics();
  void releaseDiagnosticsOverride();
  std::string heartbeatSummary() const;
  bool isRemoteConnected() const;

  // The remote-session operations. One whose call is answered after the
  // target is gone ends there (a connect then answers false).
  QCoro::Task<bool> connectRemoteSession();
  QCoro::Task<> disconnectRemoteSession();
  QCoro::Task<> switchToLocalByPreference();
  QCoro::Task<> refreshRemoteAvailability();

  // The input signals' handlers (the listeners registered at start call
  // them).
  QCoro::Task<> onMeditechFocus(bool focused);
  // One foreground check while following; errors go on to the caller.
  QCoro::Task<> checkForeground();
  void onPageVisibility(bool visible);
  void onSpeechUnavailable(const std::string& faultWireName, bool permanent);
  void onFocusStability(MeditechFocusDebounceEvent event, const std::string& logForm);
  void onRemoteAvailability(bool available);
  void onConnectionInfo(const CitrixConnectionInfo& info);
  void onConnectionLost();

 private:
  void replaceState(TextAutomationModeState next);
  void reevaluateRouting();
  void startFollowingForeground();
  void stopFollowingForeground();
  void armFollowTimer();
  void fallBackToLocal();
  void setModeLabel(TextAutomationMode mode);
  void logInfo(const std::string& message) const;
  void logWarning(const std::string& message, LogDetails details) const;

  DareduzivTargetDeps deps_;
  TextAutomationModeState state_;
  MeditechForegroundState foreground_;
  std::optional<TextAutomationMode> savedMode_;
  bool started_ = false;
  bool checking_ = false;
  // False once the target is gone: a foreground read or a remote-session
  // call that comes back after it touches nothing of it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool following_ = false;
  RestartableTimer followTimer_;
  std::function<void()> focusChangesCancel_;
  std::vector<CancelListening> cancels_;
  uiruntime::Listeners<TextAutomationModeState> stateListeners_;
  DetachedTasks tasks_;
};

// What the system check's availability detection works on.
struct SystemCheckTargetContext {
  // The remote-session channel; none: no remote session here.
  CitrixProbeChannel* citrix = nullptr;
  // The MEDITECH bridge of this desktop and the one inside the session.
  MeditechProbeBridge* localBridge = nullptr;
  MeditechProbeBridge* sessionBridge = nullptr;
  std::function<TextAutomationModeState()> readState{};
};

QCoro::Task<DiagnosticAvailabilitySignals> detectAvailabilitySignals(SystemCheckTargetContext context);

}  // namespace app

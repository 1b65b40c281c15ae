#include "app/telemetry/dictation_telemetry.h"

#include <chrono>

#include "app/store/records/analytics_records.h"
#include "app/telemetry/analytics.h"
#include "app/telemetry/dareduziv_event_service.h"
#include "base/json.h"

namespace app {

void EventDictationTelemetry::startDareduzivSession(const std::string& id) { deps_.events.startDareduzivSession(id); }

void EventDictationTelemetry::endDareduzivSession(const std::optional<std::string>& id) {
  deps_.events.endDareduzivSession(id);
}

std::optional<std::string> EventDictationTelemetry::currentDareduzivSession() const {
  return deps_.events.currentDareduzivSession();
}

void EventDictationTelemetry::sendEvent(const std::string& type, const base::Json& payload,
                                        const std::optional<std::string>& sessionId) {
  deps_.events.send(DareduzivEvent(type, payload, sessionId ? sessionId : deps_.events.currentDareduzivSession(),
                                   std::chrono::system_clock::now()));
}

std::string EventDictationTelemetry::machineId() const { return deps_.machineId ? deps_.machineId() : "unknown"; }

void EventDictationTelemetry::trackDareduzivError(const std::string& errorType) {
  deps_.analytics.trackEvent(dareduzivErrorEvent(errorType, *deps_.clock));
}

void EventDictationTelemetry::showWarningSnackbar(const std::string& message) {
  if (deps_.showWarning) deps_.showWarning(message);
}

void DareduzivSessionEvents::trackDareduzivCompleted(std::int64_t durationMs, std::int64_t words) {
  analytics_.track("dareduzivCompleted",
                   base::Json{{"mode", "startStop"}, {"duration_ms", durationMs}, {"word_count", words}});
}

void DareduzivSessionEvents::trackSessionSummary(std::int64_t characterCount, std::int64_t durationMs,
                                                 const std::string& sessionId, const SessionStats& stats,
                                                 std::int64_t words) {
  events_.trackSessionSummary(characterCount, durationMs, sessionId, stats, words);
}

void DareduzivSessionEvents::sendSessionDiagnostics(const std::string& sessionId, const SessionHealthState& health,
                                                    const std::optional<DiagnosticResultSummary>& systemCheck) {
  std::optional<MeditechExtensionIdentity> identity;
  try {
    if (read_identity_) identity = read_identity_();
  } catch (...) {
    // The event goes out without the extension's identity.
  }
  events_.sendSessionDiagnostics(
      SessionDiagnostics(SessionDiagnosticsFields{.health = health, .sttProvider = {}, .meditechExtension = identity}),
      sessionId, systemCheck);
}

void DareduzivSessionEvents::sendTurnLifecycle(const JsonMap& flags, const std::vector<JsonMap>& rows,
                                               const std::string& sessionId) {
  events_.sendTurnLifecycle(flags, rows, sessionId);
}

}  // namespace app

#pragma once
// What dictation reports: its tracking events through the event service
// (the current dictation session is the service's), the usage analytics of
// a finished or failed session, and the end-of-session events with the
// browser extension's identity read at the end.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/dictation/dictation_seams.h"
#include "app/dictation/session_end_seams.h"
#include "app/store/records/bridge_records.h"
#include "app/store/records/clock.h"

namespace app {

class AnalyticsService;
class DareduzivEventService;

struct DictationTelemetryDeps {
  DareduzivEventService& events;
  AnalyticsService& analytics;
  // The device id the START event carries.
  std::function<std::string()> machineId;
  // Shows a warning in the main window; none: nowhere to show it.
  std::function<void(const std::string&)> showWarning = {};
  // Labels the cloud log's entries with the dictation session (none: no
  // longer one).
  std::function<void(const std::optional<std::string>&)> cloudLogSession = {};
  // Stamps the analytics events dictation makes itself.
  std::shared_ptr<const WallClock> clock = std::make_shared<SystemWallClock>();
};

class EventDictationTelemetry final : public DictationTelemetry {
 public:
  explicit EventDictationTelemetry(DictationTelemetryDeps deps) : deps_(std::move(deps)) {}

  void startDareduzivSession(const std::string& id) override;
  void endDareduzivSession(const std::optional<std::string>& id) override;
  std::optional<std::string> currentDareduzivSession() const override;
  // For the given session, else the current one.
  void sendEvent(const std::string& type, const base::Json& payload,
                 const std::optional<std::string>& sessionId) override;
  std::string machineId() const override;
  void trackDareduzivError(const std::string& errorType) override;
  // No crash reports are kept on this side yet.
  void reportCrashMessage(const std::string&) override {}
  void setCloudLoggingSession(const std::optional<std::string>& id) override {
    if (deps_.cloudLogSession) deps_.cloudLogSession(id);
  }
  void showWarningSnackbar(const std::string& message) override;

 private:
  DictationTelemetryDeps deps_;
};

// The identity of the MEDITECH browser extension, when a bridge knows it;
// may throw.
using MeditechIdentityRead = std::function<std::optional<MeditechExtensionIdentity>()>;

class DareduzivSessionEvents final : public SessionEvents {
 public:
  DareduzivSessionEvents(DareduzivEventService& events, AnalyticsService& analytics,
                         MeditechIdentityRead readMeditechIdentity = {})
      : events_(events), analytics_(analytics), read_identity_(std::move(readMeditechIdentity)) {}

  void trackDareduzivCompleted(std::int64_t durationMs, std::int64_t words) override;
  void trackSessionSummary(std::int64_t characterCount, std::int64_t durationMs, const std::string& sessionId,
                           const SessionStats& stats, std::int64_t words) override;
  void sendSessionDiagnostics(const std::string& sessionId, const SessionHealthState& health,
                              const std::optional<DiagnosticResultSummary>& systemCheck) override;
  void sendTurnLifecycle(const JsonMap& flags, const std::vector<JsonMap>& rows,
                         const std::string& sessionId) override;

 private:
  DareduzivEventService& events_;
  AnalyticsService& analytics_;
  MeditechIdentityRead read_identity_;
};

}  // namespace app

#pragma once
// The session tracker's start side: the record of the session that runs,
// the health record filed for the one before, the tracking events' current
// session and the "START" event; and the release of a session id that is
// done with (a failed start, the end of a session).
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "app/dictation/dictation_seams.h"
#include "app/dictation/session_health.h"
#include "app/store/records/time_point.h"

namespace app {

struct TrackedSession {
  std::optional<TimePoint> startedAt;
  std::string trigger = "icon_click";
  std::optional<std::string> dareduzivId;
  bool onboarding = false;
  bool operator==(const TrackedSession&) const = default;
};

class SessionTracker {
 public:
  // `datasourceSessionStarted` tells the text datasource in use that a
  // session's tracking starts; none: nothing is told.
  SessionTracker(SessionHealthNotifier& health, DictationTelemetry& telemetry, std::function<TimePoint()> now,
                 std::function<void()> datasourceSessionStarted = {})
      : health_(health),
        telemetry_(telemetry),
        now_(std::move(now)),
        datasourceSessionStarted_(std::move(datasourceSessionStarted)) {}

  void onSessionStarted(const std::string& dareduzivId, const std::string& trigger);
  void releaseSession(const std::optional<std::string>& dareduzivId);

  const TrackedSession& current() const { return current_; }
  // The health of earlier sessions, by dictation id.
  const std::map<std::string, SessionHealthState>& healthBySession() const { return healthBySession_; }
  bool isOpen(const std::string& dareduzivId) const { return open_.contains(dareduzivId); }
  // Takes the health record stashed for an ended session out.
  std::optional<SessionHealthState> takeStashedHealth(const std::string& dareduzivId);

 private:
  SessionHealthNotifier& health_;
  DictationTelemetry& telemetry_;
  std::function<TimePoint()> now_;
  std::function<void()> datasourceSessionStarted_;
  TrackedSession current_;
  std::set<std::string> open_;
  std::map<std::string, SessionHealthState> healthBySession_;
};

}  // namespace app

#pragma once
// The session tracker's end side: a finished session (stopped, auto-stopped,
// failed or cancelled) is counted, told to tracking and analytics, given its
// engine statistics and diagnostics, and saved to the history unless it
// belongs to an in-app field or the onboarding tour. Everything a handler
// needs is passed to it or looked up by the session's id, so that a newer
// session started meanwhile is not disturbed. Failures are logged here and
// never reach the caller.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/dictation/session_end_seams.h"
#include "app/dictation/session_ends_under_way.h"
#include "app/dictation/session_tracker.h"
#include "app/dictation/turn_lifecycle_rows.h"
#include "app/engine_link/engine_clock.h"
#include "app/engine_link/one_shot.h"
#include "app/store/db/app_logger.h"
#include "app/store/records/uuid_source.h"

namespace app {

// The engine's statistics of the ending session, once they arrive (none
// when they cannot come).
using SessionStatsFuture = OneShot<std::optional<SessionStats>>;

// The words of the trimmed text, the health record's count and the
// statistics' audit total (of `stats`, else of the health record's harvest):
// the largest.
std::int64_t effectiveWordCount(const std::string& text, const SessionHealthState& health,
                                const std::optional<SessionStats>& stats = std::nullopt);
// The sum of the positive "word_count" values over the statistics'
// spellcheck audit rows.
std::int64_t auditWordTotal(const SessionStats& stats);

struct FinishedSession {
  std::string text;
  bool skipHistory = false;
  std::string pipelineText;
  std::optional<TimePoint> startedAt;
  std::optional<std::string> sessionId;
  SessionStatsFuture stats;
  std::string trigger = "icon_click";
};

struct SessionTrackerEndDeps {
  SessionTracker& tracker;
  SessionHealthNotifier& health;
  DictationTelemetry& telemetry;
  SessionRecords& records;
  EngineClock& clock;
  UuidSource& uuids;
  std::function<TimePoint()> now;
  AppLogger& logger;
  std::function<void(std::string_view)> debug = [](std::string_view) {};
  // What the diagnostics read besides the health record: the datasource's
  // foreground-application samples (may throw), the system check's summary
  // sources in their order, the turn rows and the rollout flags the engine
  // link recorded for a session.
  std::function<QCoro::Task<std::vector<std::pair<std::string, std::int64_t>>>()> foregroundAppSamples = {};
  std::vector<std::shared_ptr<SystemCheckSummarySource>> systemChecks = {};
  TurnLifecycleRows* turnRows = nullptr;
  std::function<std::optional<JsonMap>(const std::string&)> sessionFlags = {};
  // Counts each finish while it runs; none: not counted.
  SessionEndsUnderWay* ends = nullptr;
  // Changes whenever the signed-in account does: a finish that finds it
  // changed after a wait sends and saves nothing more, since whatever it
  // would send now goes out for the next account.
  std::function<std::int64_t()> accountGeneration = [] { return std::int64_t{0}; };
};

class SessionTrackerEnd {
 public:
  static constexpr std::chrono::milliseconds kStatsWait{15000};

  explicit SessionTrackerEnd(SessionTrackerEndDeps deps) : deps_(std::move(deps)) {}

  QCoro::Task<> onSessionStopped(FinishedSession session);
  QCoro::Task<> onSessionAutoStopped(FinishedSession session, std::string reason);
  QCoro::Task<> onSessionFailed(FinishedSession session, std::string message);
  void onSessionCancelled(const std::optional<std::string>& reason, const std::optional<TimePoint>& startedAt,
                          const std::optional<std::string>& sessionId, const std::string& trigger);

  // At most 15 s; a time-out logs one warning and yields none.
  QCoro::Task<std::optional<SessionStats>> awaitSessionStats(SessionStatsFuture stats);
  // The stashed record of that session, else the current one.
  SessionHealthState healthStateFor(const std::optional<std::string>& sessionId) const;
  // The session's health record, folded with its statistics, word count,
  // duration and foreground applications, goes out with the latest system
  // check; then its turn rows.
  QCoro::Task<> finalizeDiagnostics(std::int64_t durationMs, std::string sessionId, std::optional<SessionStats> stats,
                                    std::int64_t words);
  // The session's turn rows go out when its rollout flags ask for them; they
  // leave the store either way.
  void sendTurnLifecycleIfEnabled(const std::string& sessionId);

 private:
  enum class Ending { stopped, autoStopped, failed };
  // The session is held by pointer: the coroutine frames keep no copy of
  // the record itself.
  QCoro::Task<> finish(std::shared_ptr<const FinishedSession> session, Ending ending, std::string detail);
  QCoro::Task<> finishGuarded(const FinishedSession& session, Ending ending, const std::string& detail,
                              std::int64_t account);
  // False, with the line logged, once the account changed since `account`.
  bool sameAccount(std::int64_t account, const std::optional<std::string>& sessionId) const;
  // The statistics' warnings: noise cancellation down, incomplete command
  // prefixes dropped, a recognition provider failover.
  void warnFromStats(const std::string& sessionId, const SessionStats& stats);
  std::optional<DiagnosticResultSummary> latestSystemCheck() const;
  void reportFirstInject(const FinishedSession& session, const std::optional<std::string>& id);
  std::int64_t elapsedMsSince(const std::optional<TimePoint>& startedAt) const;
  TaggedLogger log() const { return TaggedLogger(deps_.logger, "SessionTracker"); }

  SessionTrackerEndDeps deps_;
};

}  // namespace app

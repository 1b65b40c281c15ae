#pragma once
// The end of a dictation as the history keeps it: the session saved
// through the history repository, the history list refreshed after a
// successful save, and the rating nudge asked. The session's usage events
// go to `events`.
#include <functional>
#include <memory>

#include "app/dictation/session_end_seams.h"
#include "app/history/history_repo.h"

namespace app {

class HistorySessionRecords final : public SessionRecords {
 public:
  HistorySessionRecords(HistoryRepo& repo, std::function<void()> refreshHistory,
                        std::shared_ptr<SessionRatingNudge> nudge, std::shared_ptr<SessionEvents> events)
      : repo_(repo), refresh_(std::move(refreshHistory)), nudge_(std::move(nudge)), events_(std::move(events)) {}

  QCoro::Task<Outcome<Unit>> saveDareduziv(SessionHistoryRecord record) override;
  bool keptForLater(const std::string& sessionId) override;
  void reloadHistoryList() override {
    if (refresh_) refresh_();
  }
  void maybeShowRatingNudge(std::int64_t durationMs, const std::string& sessionId, std::int64_t words) override {
    if (nudge_) nudge_->maybeShowForSession(durationMs, sessionId, words);
  }
  void trackDareduzivCompleted(std::int64_t durationMs, std::int64_t words) override {
    events_->trackDareduzivCompleted(durationMs, words);
  }
  void trackSessionSummary(std::int64_t characterCount, std::int64_t durationMs, const std::string& sessionId,
                           const SessionStats& stats, std::int64_t words) override {
    events_->trackSessionSummary(characterCount, durationMs, sessionId, stats, words);
  }
  void sendSessionDiagnostics(const std::string& sessionId, const SessionHealthState& health,
                              const std::optional<DiagnosticResultSummary>& systemCheck) override {
    events_->sendSessionDiagnostics(sessionId, health, systemCheck);
  }
  void sendTurnLifecycle(const JsonMap& flags, const std::vector<JsonMap>& rows, const std::string& sessionId) override {
    events_->sendTurnLifecycle(flags, rows, sessionId);
  }

 private:
  HistoryRepo& repo_;
  std::function<void()> refresh_;
  std::shared_ptr<SessionRatingNudge> nudge_;
  std::shared_ptr<SessionEvents> events_;
};

}  // namespace app

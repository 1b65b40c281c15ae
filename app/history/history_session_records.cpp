#include "app/history/history_session_records.h"

namespace app {

QCoro::Task<Outcome<Unit>> HistorySessionRecords::saveDareduziv(SessionHistoryRecord record) {
  DareduzivSession session({.sessionId = toText(record.sessionId),
                            .transcript = toText(record.text),
                            .timestamp = record.startedAt,
                            .durationMs = record.durationMs,
                            .wordCount = record.wordCount,
                            .stats = std::move(record.stats),
                            .sentiment = std::nullopt});
  QCoro::Task<Outcome<Unit>> saving = repo_.saveDareduziv(std::move(session));
  co_return co_await std::move(saving);
}

bool HistorySessionRecords::keptForLater(const std::string& sessionId) {
  // Only the backend's repository keeps what the server refused.
  auto* backend = dynamic_cast<BackendHistoryRepo*>(&repo_);
  return backend != nullptr && backend->keptUnsent(toText(sessionId));
}

}  // namespace app

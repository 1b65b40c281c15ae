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

}  // namespace app

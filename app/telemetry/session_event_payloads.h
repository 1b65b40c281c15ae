#pragma once
// The payloads of the tracking events a finished dictation session sends:
// its diagnostics (failures, latency distributions, milestones, post-edit
// and engine figures, spellcheck, voice commands, target applications, the
// browser extension's identity), its summary (the engine's model counters)
// and its per-turn timing rows in chunks. None of them carries dictated
// text. Pure computation.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/store/records/json_value.h"
#include "app/store/records/session_health_records.h"
#include "app/store/records/session_stats_records.h"
#include "app/store/records/system_check_records.h"
#include "base/json.h"

namespace app {

// The family a voice command's action belongs to ("clipboard", "macro"...);
// "other" for an action outside the table.
std::string_view voiceCommandFamily(std::string_view action);

// The SESSION_DIAGNOSTICS payload (schema 3).
// With the latest system check's counts last ("system_check_summary"),
// when a check ran.
base::Json sessionDiagnosticsPayload(const SessionDiagnostics& diagnostics,
                                     const std::optional<DiagnosticResultSummary>& systemCheck = std::nullopt);

// The SESSION_SUMMARY payload: duration, words, characters and the
// engine's model and post-edit counters, with the cut-mark counts when the
// statistics carry them.
base::Json sessionSummaryPayload(std::int64_t characterCount, std::int64_t durationMs, const SessionStats& stats,
                                 std::int64_t wordCount);

// A session's turn rows in upload chunks, in order: at most 100 rows and
// 153,600 bytes of JSON each; a row larger than that travels alone.
inline constexpr std::size_t kTurnChunkRows = 100;
inline constexpr std::size_t kTurnChunkBytes = 153600;
std::vector<std::vector<JsonMap>> turnLifecycleChunks(const std::vector<JsonMap>& rows);

// The TURN_LIFECYCLE payloads of a session: the arm's keys with the
// session's turn count, each chunk's index, the chunk count and its rows.
std::vector<base::Json> turnLifecyclePayloads(const JsonMap& arm, const std::vector<JsonMap>& rows);

}  // namespace app

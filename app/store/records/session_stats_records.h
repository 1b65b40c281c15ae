#pragma once
// The engine's statistics of one finished dictation session, as the engine
// client decodes them from session.stats and history stores them.
#include <cstdint>
#include <optional>

#include "app/store/records/decoded.h"
#include "app/store/records/record.h"
#include "app/store/records/session_health_records.h"
#include "base/json_fwd.h"

namespace app {

struct SessionStatsFields {
  // Language-model use of all correction and post-edit requests together.
  std::int64_t llmRequestCount = 0;
  std::int64_t llmEditsApplied = 0;
  std::int64_t llmPromptTokens = 0;
  std::int64_t llmOutputTokens = 0;
  std::int64_t llmCachedTokens = 0;
  std::int64_t llmThinkingTokens = 0;
  // Post-edit use.
  std::int64_t postEditRequestCount = 0;
  std::int64_t postEditEditsApplied = 0;
  std::int64_t postEditPromptTokens = 0;
  std::int64_t postEditOutputTokens = 0;
  std::int64_t postEditCachedTokens = 0;
  // The estimated model cost of the session in US dollars.
  double estimatedCostUsd = 0.0;
  // Post-edit latencies in milliseconds.
  std::int64_t postEditServerLatencyMsTotal = 0;
  std::int64_t postEditServerLatencyMsMax = 0;
  std::int64_t postEditServerLatencyMsCount = 0;
  std::int64_t postEditProviderLatencyMsTotal = 0;
  std::int64_t postEditProviderLatencyMsMax = 0;
  std::int64_t postEditProviderLatencyMsCount = 0;
  List<std::int64_t> postEditServerLatencyMsSamples{};
  List<std::int64_t> postEditProviderLatencyMsSamples{};
  // Post-edit outcomes.
  std::int64_t postEditRequestsOk = 0;
  std::int64_t postEditRequestsFailed = 0;
  std::int64_t postEditRequestsProviderError = 0;
  std::int64_t postEditRequestsTimeout = 0;
  // The session's recognised text before formatting.
  Text rawSttText{};
  // Turns that held nothing but an incomplete voice command and were
  // dropped.
  std::int64_t dezPureIncompleteCommandDrops = 0;
  // Engine diagnostics as free maps.
  std::optional<JsonMap> sttProviderFailover{};
  std::optional<JsonMap> krispStats{};
  std::optional<JsonMap> eventLoopLag{};
  std::optional<JsonMap> websocketAudioIngest{};
  std::optional<JsonMap> pipelinePressure{};
  std::optional<JsonMap> cutMarks{};
  List<JsonMap> spellcheckAudit{};
  std::optional<JsonMap> phoneticStats{};
  std::optional<JsonMap> structuralCommandStats{};
  // Recognition transport.
  std::int64_t sttAudioMsSentTotal = 0;
  std::int64_t sttTotalChunksSent = 0;
  std::optional<std::int64_t> sttFirstTokenLatencyMs{};
  std::optional<std::int64_t> sttWsHandshakeMs{};
  std::optional<std::int64_t> sttFirstTokenSinceSpeechMs{};
  std::optional<std::int64_t> sttFinalTokenLagMs{};
  List<std::int64_t> sttStreamingLagMsSamples{};
  // Voice activity.
  std::int64_t vadSpeechMs = 0;
  std::int64_t vadAudioFrames = 0;
  std::int64_t vadSignalFrames = 0;
  std::int64_t vadSileroSpeechFrames = 0;
  std::int64_t vadPeakEnergyMilli = 0;
  std::optional<NoAutoPunctStats> noAutoPunctStats{};
};
APP_RECORD(SessionStats, llmRequestCount, llmEditsApplied, llmPromptTokens, llmOutputTokens, llmCachedTokens,
           llmThinkingTokens, postEditRequestCount, postEditEditsApplied, postEditPromptTokens, postEditOutputTokens,
           postEditCachedTokens, estimatedCostUsd, postEditServerLatencyMsTotal, postEditServerLatencyMsMax,
           postEditServerLatencyMsCount, postEditProviderLatencyMsTotal, postEditProviderLatencyMsMax,
           postEditProviderLatencyMsCount, postEditServerLatencyMsSamples, postEditProviderLatencyMsSamples,
           postEditRequestsOk, postEditRequestsFailed, postEditRequestsProviderError, postEditRequestsTimeout,
           rawSttText, dezPureIncompleteCommandDrops, sttProviderFailover, krispStats, eventLoopLag,
           websocketAudioIngest, pipelinePressure, cutMarks, spellcheckAudit, phoneticStats, structuralCommandStats,
           sttAudioMsSentTotal, sttTotalChunksSent, sttFirstTokenLatencyMs, sttWsHandshakeMs,
           sttFirstTokenSinceSpeechMs, sttFinalTokenLagMs, sttStreamingLagMsSamples, vadSpeechMs, vadAudioFrames,
           vadSignalFrames, vadSileroSpeechFrames, vadPeakEnergyMilli, noAutoPunctStats);

// The payload of session.stats. A count is a number (its integer part) or
// null; the diagnostic maps are taken only when they are maps (the
// noise-cancellation map travels as "krisp"); the sample lists keep the
// numbers that are zero or more; the spellcheck audit keeps its maps; the
// no-auto-punctuation counts are read only from a non-empty map. A present
// count, cost or text of the wrong kind fails the read.
Decoded<SessionStats> readSessionStats(const base::Json& payload);

// The map stored with a dictation in history: every key, except that an
// absent optional map or count is left out, in declaration order but for
// "estimated_cost_usd" and "raw_stt_text", which follow
// "post_edit_requests_timeout".
base::Json writeSessionStats(const SessionStats& stats);

}  // namespace app

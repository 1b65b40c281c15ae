#pragma once
// A finished session's health: its counters and latencies, the figures
// harvested from the engine's statistics, the spellcheck audit and the
// no-auto-punctuation path's counts.
#include <cstdint>
#include <optional>

#include "app/store/enums/session_enums.h"
#include "app/store/records/bridge_records.h"
#include "app/store/records/decoded.h"
#include "app/store/records/record.h"
#include "base/json_fwd.h"

namespace app {

// The engine's counts for the path that post-edits dictation when automatic
// punctuation is off.
struct NoAutoPunctStatsFields {
  std::int64_t commits = 0;
  std::int64_t changed = 0;
  std::int64_t passthrough = 0;
  std::int64_t unavailable = 0;
  std::int64_t retries = 0;
  std::int64_t circuitOpens = 0;
  std::int64_t killSwitchHits = 0;
  // Which model back end served the path.
  Text qwenBackend{};
  Map<Text, std::int64_t> byMode{};
  Map<Text, std::int64_t> byStatus{};
  Map<Text, std::int64_t> byContextSource{};
  Map<Text, std::int64_t> skippedByBoundary{};
  Map<Text, std::int64_t> byRetryKind{};
  Map<Text, std::int64_t> byRetryOutcome{};
  std::int64_t latencyMsP50 = 0;
  std::int64_t latencyMsP95 = 0;
  std::int64_t providerLatencyMsP50 = 0;
  std::int64_t providerLatencyMsP95 = 0;
  std::int64_t serverOverheadMsP50 = 0;
  std::int64_t serverOverheadMsP95 = 0;
  List<std::int64_t> latencyMsSamples{};
  List<std::int64_t> providerLatencyMsSamples{};
  List<std::int64_t> serverOverheadMsSamples{};
  List<std::int64_t> retryLatencyMsSamples{};
};
APP_RECORD(NoAutoPunctStats, commits, changed, passthrough, unavailable, retries, circuitOpens, killSwitchHits,
           qwenBackend, byMode, byStatus, byContextSource, skippedByBoundary, byRetryKind, byRetryOutcome,
           latencyMsP50, latencyMsP95, providerLatencyMsP50, providerLatencyMsP95, serverOverheadMsP50,
           serverOverheadMsP95, latencyMsSamples, providerLatencyMsSamples, serverOverheadMsSamples,
           retryLatencyMsSamples);

// Read leniently: a count that holds any number in range gives its integer
// part, anything else 0; a map or list of the wrong kind is empty, and only
// its numeric entries remain. Only a backend name that is not text fails.
Decoded<NoAutoPunctStats> noAutoPunctStatsFromJson(const base::Json& object);
// All 24 keys, snake_case, in declaration order.
base::Json toJson(const NoAutoPunctStats& stats);

// The session's spellcheck audit in counts. No value equality.
struct SpellcheckAuditSummaryFields {
  static constexpr bool kValueEquality = false;
  std::int64_t total = 0;
  std::int64_t ok = 0;
  std::int64_t noop = 0;
  std::int64_t timeouts = 0;
  std::int64_t errors = 0;
  std::int64_t skipped = 0;
  std::int64_t droppedPostForceSkip = 0;
  std::int64_t totalCorrectionsApplied = 0;
  std::int64_t correctionsCharDelta = 0;
  std::int64_t totalWordCount = 0;
  double latencyP50Ms = 0.0;
  double latencyP95Ms = 0.0;
};
APP_RECORD(SpellcheckAuditSummary, total, ok, noop, timeouts, errors, skipped, droppedPostForceSkip,
           totalCorrectionsApplied, correctionsCharDelta, totalWordCount, latencyP50Ms, latencyP95Ms);

// The counts, then apply_rate_pct (corrections applied per 100 words, 0
// without words) and the two latencies, the three reals rounded to 2
// decimals.
base::Json toJson(const SpellcheckAuditSummary& summary);

// The figures taken from the engine's end-of-session statistics.
struct SessionStatsHarvestFields {
  std::int64_t bpeServerRequestCount = 0;
  std::int64_t bpeServerEditsApplied = 0;
  std::int64_t bpeServerRequestsFailed = 0;
  std::int64_t bpeServerRequestsProviderError = 0;
  std::int64_t bpeServerRequestsTimeout = 0;
  std::optional<std::int64_t> bpeServerLatencyP50Ms{};
  std::optional<std::int64_t> bpeServerLatencyP95Ms{};
  std::optional<std::int64_t> bpeProviderLatencyP50Ms{};
  std::optional<std::int64_t> bpeProviderLatencyP95Ms{};
  // Without value equality, so compared by identity.
  Shared<SpellcheckAuditSummary> spellcheck{};
  std::int64_t totalTokens = 0;
  double estimatedCostUsd = 0.0;
  std::int64_t sttAudioMsSentTotal = 0;
  std::int64_t sttTotalChunksSent = 0;
  std::int64_t vadSpeechMs = 0;
  std::int64_t vadAudioFrames = 0;
  std::int64_t vadSignalFrames = 0;
  std::int64_t vadPeakEnergyMilli = 0;
  std::int64_t vadSileroSpeechFrames = 0;
  std::optional<std::int64_t> sttFirstTokenLatencyMs{};
  std::optional<std::int64_t> sttFirstTokenSinceSpeechMs{};
  std::optional<std::int64_t> sttFinalTokenLagMs{};
  std::optional<std::int64_t> sttWsHandshakeMs{};
  // The noise-cancellation status; none when the engine reported none.
  std::optional<Text> krispStatus{};
  // Histogram buckets.
  Map<Text, std::int64_t> sttStreamingLagHistMs{};
  Map<Text, std::int64_t> bpeServerLatencyHistMs{};
  Map<Text, std::int64_t> bpeProviderLatencyHistMs{};
  std::optional<NoAutoPunctStats> noAutoPunct{};
};
APP_RECORD(SessionStatsHarvest, bpeServerRequestCount, bpeServerEditsApplied, bpeServerRequestsFailed,
           bpeServerRequestsProviderError, bpeServerRequestsTimeout, bpeServerLatencyP50Ms, bpeServerLatencyP95Ms,
           bpeProviderLatencyP50Ms, bpeProviderLatencyP95Ms, spellcheck, totalTokens, estimatedCostUsd,
           sttAudioMsSentTotal, sttTotalChunksSent, vadSpeechMs, vadAudioFrames, vadSignalFrames, vadPeakEnergyMilli,
           vadSileroSpeechFrames, sttFirstTokenLatencyMs, sttFirstTokenSinceSpeechMs, sttFinalTokenLagMs,
           sttWsHandshakeMs, krispStatus, sttStreamingLagHistMs, bpeServerLatencyHistMs, bpeProviderLatencyHistMs,
           noAutoPunct);

// Per-session health and latency counters; every latency list holds
// milliseconds.
struct SessionHealthStateFields {
  // Failures by reason.
  Map<Text, std::int64_t> failureBreakdown{};
  Map<CommitCategory, List<std::int64_t>> commitLatencyMsByCategory{};
  Map<Text, std::int64_t> commitsByBoundaryKind{};
  Map<Text, List<std::int64_t>> commitLatencyMsByBoundaryKind{};
  // Latency samples per injection stage.
  Map<Text, List<std::int64_t>> injectionStageLatencyMs{};
  Map<Text, std::int64_t> voiceCommandInvokedByAction{};
  Map<Text, std::int64_t> voiceCommandFailedByAction{};
  // Samples per target application.
  Map<Text, std::int64_t> targetAppSamples{};
  std::int64_t consecutiveFailures = 0;
  std::int64_t maxConsecutiveFailures = 0;
  std::int64_t commitCount = 0;
  std::int64_t injectedChars = 0;
  std::int64_t changedChars = 0;
  std::optional<std::int64_t> timeToStartMs{};
  std::optional<std::int64_t> timeToFirstTokenMs{};
  std::optional<std::int64_t> timeToFirstInjectionMs{};
  std::optional<std::int64_t> timeToAudioFeedMs{};
  std::optional<std::int64_t> timeToPipelineStartedMs{};
  std::optional<std::int64_t> timeToSttConnectedMs{};
  List<std::int64_t> holdTimeSpeechToSurfaceMs{};
  Map<Text, List<std::int64_t>> holdTimeByBoundaryKindMs{};
  List<std::int64_t> injectionDeliveryMs{};
  List<std::int64_t> engineBufferHoldMs{};
  List<std::int64_t> interInjectionGapMs{};
  // Background post-edit requests made, failed, and whose edits failed to
  // apply.
  std::int64_t bpeClientRequestCount = 0;
  std::int64_t bpeClientFailedCount = 0;
  std::int64_t bpeClientApplyFailedCount = 0;
  List<std::int64_t> bpeClientLatencyMs{};
  std::int64_t audioMsSent = 0;
  std::int64_t transcriptCharsReceived = 0;
  std::optional<std::int64_t> stopToFinalMs{};
  std::optional<std::int64_t> wordCount{};
  std::optional<std::int64_t> durationMs{};
  std::optional<SessionStatsHarvest> statsHarvest{};
};
APP_RECORD(SessionHealthState, failureBreakdown, commitLatencyMsByCategory, commitsByBoundaryKind,
           commitLatencyMsByBoundaryKind, injectionStageLatencyMs, voiceCommandInvokedByAction,
           voiceCommandFailedByAction, targetAppSamples, consecutiveFailures, maxConsecutiveFailures, commitCount,
           injectedChars, changedChars, timeToStartMs, timeToFirstTokenMs, timeToFirstInjectionMs, timeToAudioFeedMs,
           timeToPipelineStartedMs, timeToSttConnectedMs, holdTimeSpeechToSurfaceMs, holdTimeByBoundaryKindMs,
           injectionDeliveryMs, engineBufferHoldMs, interInjectionGapMs, bpeClientRequestCount, bpeClientFailedCount,
           bpeClientApplyFailedCount, bpeClientLatencyMs, audioMsSent, transcriptCharsReceived, stopToFinalMs,
           wordCount, durationMs, statsHarvest);

// What is attached to a finished session for its health summary.
struct SessionDiagnosticsFields {
  SessionHealthState health{};
  [[no_unique_address]] FixedAbsent<Text> sttProvider{};
  // The MEDITECH browser extension's identity, when known.
  std::optional<MeditechExtensionIdentity> meditechExtension{};
};
APP_RECORD(SessionDiagnostics, health, sttProvider, meditechExtension);

}  // namespace app

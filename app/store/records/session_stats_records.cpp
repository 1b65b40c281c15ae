/*
 * Converts a session.stats payload into a SessionStats record, and the record into the map that is
 * stored. Reading passes one JsonFields through all the fields and decides between record and
 * failure at the very end. Diagnostic maps and sample lists go through small helpers that drop
 * what has the wrong kind, while counts, cost and text can fail the read. The no-auto-punctuation
 * part is left to the reader and writer of its own record. Both directions use the same key names,
 * so a key changed in one must change in the other.
 */
#include "app/store/records/session_stats_records.h"

#include "app/store/records/json_fields.h"
#include "app/store/records/json_out.h"
#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(SessionStats);

namespace {

// A missing key and a value that is not a map both end as nullopt and cannot be told apart later.
// An empty map is still a map: {} is kept and written back as a key.
std::optional<JsonMap> mapOf(const JsonFields& in, std::string_view key) {
  const base::Json* value = in.find(key);
  if (!value || !value->is_object()) return std::nullopt;
  return JsonMap(*value);
}

// The second argument is the least value kept, so [12, -3, 0] becomes [12, 0].
// noAutoPunctStatsFromJson calls the same helper without that limit.
List<std::int64_t> samples(const JsonFields& in, std::string_view key) {
  return List<std::int64_t>(lenientIntegers(in.find(key), std::int64_t{0}));
}

// Items that are not maps are skipped and leave no gap, so a row's position may differ from its
// position in the payload: a map, a 5 and another map give two rows. A missing key or a value that
// is not an array gives an empty list and does not fail the read.
List<JsonMap> maps(const JsonFields& in, std::string_view key) {
  const base::Json* value = in.find(key);
  std::vector<JsonMap> out;
  if (value && value->is_array()) {
    for (const base::Json& item : *value) {
      if (item.is_object()) out.emplace_back(item);
    }
  }
  return List<JsonMap>(std::move(out));
}

// Leaving the key out, with no null in its place, matches mapOf, which reads a missing key as an
// absent map.
void putMap(base::Json& out, const char* key, const std::optional<JsonMap>& value) {
  if (value) out[key] = value->get();
}

// Tests whether there is a value, not whether it differs from 0: a measured 0 is written and stays
// distinct from a count that was not reported.
void putCount(base::Json& out, const char* key, const std::optional<std::int64_t>& value) {
  if (value) out[key] = *value;
}

}  // namespace

Decoded<SessionStats> readSessionStats(const base::Json& payload) {
  JsonFields in(payload, "session.stats");
  // Stricter than the counts inside no_auto_punct_stats: 12.9 gives 12 and a missing key gives 0,
  // but a text in llm_request_count fails the whole read, where a text in "commits" would just
  // count as 0.
  const auto count = [&](std::string_view key) { return in.integerPart(key, 0); };
  SessionStatsFields f;
  f.llmRequestCount = count("llm_request_count");
  f.llmEditsApplied = count("llm_edits_applied");
  f.llmPromptTokens = count("llm_prompt_tokens");
  f.llmOutputTokens = count("llm_output_tokens");
  f.llmCachedTokens = count("llm_cached_tokens");
  f.llmThinkingTokens = count("llm_thinking_tokens");
  f.postEditRequestCount = count("post_edit_request_count");
  f.postEditEditsApplied = count("post_edit_edits_applied");
  f.postEditPromptTokens = count("post_edit_prompt_tokens");
  f.postEditOutputTokens = count("post_edit_output_tokens");
  f.postEditCachedTokens = count("post_edit_cached_tokens");
  // Read as a real number, because the integer part would turn a cost of 0.42 into 0.
  f.estimatedCostUsd = in.number("estimated_cost_usd", 0.0);
  f.postEditServerLatencyMsTotal = count("post_edit_server_latency_ms_total");
  f.postEditServerLatencyMsMax = count("post_edit_server_latency_ms_max");
  f.postEditServerLatencyMsCount = count("post_edit_server_latency_ms_count");
  f.postEditProviderLatencyMsTotal = count("post_edit_provider_latency_ms_total");
  f.postEditProviderLatencyMsMax = count("post_edit_provider_latency_ms_max");
  f.postEditProviderLatencyMsCount = count("post_edit_provider_latency_ms_count");
  f.postEditServerLatencyMsSamples = samples(in, "post_edit_server_latency_ms_samples");
  f.postEditProviderLatencyMsSamples = samples(in, "post_edit_provider_latency_ms_samples");
  f.postEditRequestsOk = count("post_edit_requests_ok");
  f.postEditRequestsFailed = count("post_edit_requests_failed");
  f.postEditRequestsProviderError = count("post_edit_requests_provider_error");
  f.postEditRequestsTimeout = count("post_edit_requests_timeout");
  f.rawSttText = in.text("raw_stt_text");
  f.dezPureIncompleteCommandDrops = count("dez_pure_incomplete_command_drops");
  f.sttProviderFailover = mapOf(in, "stt_provider_failover");
  f.krispStats = mapOf(in, "krisp");
  f.eventLoopLag = mapOf(in, "event_loop_lag");
  f.websocketAudioIngest = mapOf(in, "websocket_audio_ingest");
  f.pipelinePressure = mapOf(in, "pipeline_pressure");
  f.cutMarks = mapOf(in, "cut_marks");
  f.spellcheckAudit = maps(in, "spellcheck_audit");
  f.phoneticStats = mapOf(in, "phonetic_stats");
  f.structuralCommandStats = mapOf(in, "structural_command_stats");
  f.sttAudioMsSentTotal = count("stt_audio_ms_sent_total");
  f.sttTotalChunksSent = count("stt_total_chunks_sent");
  // These four latencies stay optional because 0 would pass for a real measurement; having no
  // value must remain distinct from zero milliseconds.
  f.sttFirstTokenLatencyMs = in.optionalIntegerPart("stt_first_token_latency_ms");
  f.sttWsHandshakeMs = in.optionalIntegerPart("stt_ws_handshake_ms");
  f.sttFirstTokenSinceSpeechMs = in.optionalIntegerPart("stt_first_token_since_speech_ms");
  f.sttFinalTokenLagMs = in.optionalIntegerPart("stt_final_token_lag_ms");
  f.sttStreamingLagMsSamples = samples(in, "stt_streaming_lag_ms_samples");
  f.vadSpeechMs = count("vad_speech_ms");
  f.vadAudioFrames = count("vad_audio_frames");
  f.vadSignalFrames = count("vad_signal_frames");
  f.vadSileroSpeechFrames = count("vad_silero_speech_frames");
  f.vadPeakEnergyMilli = count("vad_peak_energy_milli");
  // The pointer is tested first because the two calls after it go through it. An empty map counts
  // as missing here and leaves the field unset, so writeSessionStats writes no key for it, unlike
  // an empty diagnostic map.
  if (const base::Json* punct = in.find("no_auto_punct_stats"); punct && punct->is_object() && !punct->empty()) {
    Decoded<NoAutoPunctStats> decoded = noAutoPunctStatsFromJson(*punct);
    if (!decoded) {
      // The nested reader has a JsonFields of its own, so its failure has to be carried over to
      // this one under the nested key; otherwise the check below would not see it. There is no
      // early return, which leaves one place that reports failure.
      in.fail("no_auto_punct_stats", decoded.failure().nestedProblem());
    } else {
      f.noAutoPunctStats = std::move(decoded).value();
    }
  }
  // Has to follow the nested read, which can still add a failure. Checked any earlier, a bad
  // nested part would yield a record that merely lacks it.
  if (in.failed()) return in.failure();
  return SessionStats(std::move(f));
}

base::Json writeSessionStats(const SessionStats& stats) {
  const auto& s = stats.fields();
  base::Json out = base::Json::object();
  out["llm_request_count"] = s.llmRequestCount;
  out["llm_edits_applied"] = s.llmEditsApplied;
  out["llm_prompt_tokens"] = s.llmPromptTokens;
  out["llm_output_tokens"] = s.llmOutputTokens;
  out["llm_cached_tokens"] = s.llmCachedTokens;
  out["llm_thinking_tokens"] = s.llmThinkingTokens;
  out["post_edit_request_count"] = s.postEditRequestCount;
  out["post_edit_edits_applied"] = s.postEditEditsApplied;
  out["post_edit_prompt_tokens"] = s.postEditPromptTokens;
  out["post_edit_output_tokens"] = s.postEditOutputTokens;
  out["post_edit_cached_tokens"] = s.postEditCachedTokens;
  out["post_edit_server_latency_ms_total"] = s.postEditServerLatencyMsTotal;
  out["post_edit_server_latency_ms_max"] = s.postEditServerLatencyMsMax;
  out["post_edit_server_latency_ms_count"] = s.postEditServerLatencyMsCount;
  out["post_edit_provider_latency_ms_total"] = s.postEditProviderLatencyMsTotal;
  out["post_edit_provider_latency_ms_max"] = s.postEditProviderLatencyMsMax;
  out["post_edit_provider_latency_ms_count"] = s.postEditProviderLatencyMsCount;
  // Sample lists are written without a test for emptiness, unlike those in the nested
  // no-auto-punctuation map, so these keys are present in every stored map.
  out["post_edit_server_latency_ms_samples"] = jsonIntegers(s.postEditServerLatencyMsSamples);
  out["post_edit_provider_latency_ms_samples"] = jsonIntegers(s.postEditProviderLatencyMsSamples);
  out["post_edit_requests_ok"] = s.postEditRequestsOk;
  out["post_edit_requests_failed"] = s.postEditRequestsFailed;
  out["post_edit_requests_provider_error"] = s.postEditRequestsProviderError;
  out["post_edit_requests_timeout"] = s.postEditRequestsTimeout;
  out["estimated_cost_usd"] = s.estimatedCostUsd;
  out["raw_stt_text"] = jsonText(s.rawSttText);
  out["dez_pure_incomplete_command_drops"] = s.dezPureIncompleteCommandDrops;
  putMap(out, "stt_provider_failover", s.sttProviderFailover);
  putMap(out, "krisp", s.krispStats);
  putMap(out, "event_loop_lag", s.eventLoopLag);
  putMap(out, "websocket_audio_ingest", s.websocketAudioIngest);
  putMap(out, "pipeline_pressure", s.pipelinePressure);
  putMap(out, "cut_marks", s.cutMarks);
  // Created as an array before the loop so that a session without audit rows stores [] and not
  // null. It is moved into place once filled, which avoids copying the rows.
  base::Json audit = base::Json::array();
  for (const JsonMap& row : s.spellcheckAudit) audit.push_back(row.get());
  out["spellcheck_audit"] = std::move(audit);
  putMap(out, "phonetic_stats", s.phoneticStats);
  putMap(out, "structural_command_stats", s.structuralCommandStats);
  out["stt_audio_ms_sent_total"] = s.sttAudioMsSentTotal;
  out["stt_total_chunks_sent"] = s.sttTotalChunksSent;
  putCount(out, "stt_first_token_latency_ms", s.sttFirstTokenLatencyMs);
  putCount(out, "stt_ws_handshake_ms", s.sttWsHandshakeMs);
  putCount(out, "stt_first_token_since_speech_ms", s.sttFirstTokenSinceSpeechMs);
  putCount(out, "stt_final_token_lag_ms", s.sttFinalTokenLagMs);
  out["stt_streaming_lag_ms_samples"] = jsonIntegers(s.sttStreamingLagMsSamples);
  out["vad_speech_ms"] = s.vadSpeechMs;
  out["vad_audio_frames"] = s.vadAudioFrames;
  out["vad_signal_frames"] = s.vadSignalFrames;
  out["vad_silero_speech_frames"] = s.vadSileroSpeechFrames;
  out["vad_peak_energy_milli"] = s.vadPeakEnergyMilli;
  // Uses the toJson of the session health records. The key's presence tells that counts were read,
  // even if all of them are 0.
  if (s.noAutoPunctStats) out["no_auto_punct_stats"] = toJson(*s.noAutoPunctStats);
  return out;
}

}  // namespace app

#include "app/telemetry/session_event_payloads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "app/dictation/session_stats_harvest.h"

namespace app {
namespace {

struct Family {
  std::string_view name;
  std::initializer_list<std::string_view> actions;
};

const std::array<Family, 9>& families() {
  static const std::array<Family, 9> table{{
      {"punctuation", {"insertPunctuation", "insertNewline", "insertTab", "insertShiftTab"}},
      {"navigation",
       {"moveCaretStart", "moveCaretEnd", "moveCaretLineStart", "moveCaretLineEnd", "moveCaretNextLine", "goToText"}},
      {"selection",
       {"selectText", "selectRange", "selectLastWord", "selectPreviousWord", "selectNextWord",
        "selectPreviousSentence", "selectNextSentence", "clearSelection"}},
      {"deletion",
       {"deleteLastWord", "deleteNextWord", "deleteLastUtterance", "deleteLastDictatedWord", "deleteLastOccurrence",
        "deleteCurrentLine", "deleteCurrentParagraph", "deleteSelection", "deleteLastSentence"}},
      {"formatting", {"capitalizeText", "capsOn", "capsOff", "boldText", "italicizeText", "underlineText"}},
      {"clipboard", {"copyText", "copyRange", "copySelection", "pasteClipboard", "undo"}},
      {"macro", {"insertMacro", "macroStart", "macroEnd", "acceptAllPlaceholders"}},
      {"flow", {"flowMode", "endFlow", "cancelFlow"}},
      {"scratchpad", {"scratchpadTransfer", "scratchpadClear", "scratchpadClose", "scratchpadOpen"}},
  }};
  return table;
}

base::Json nullable(const std::optional<std::int64_t>& value) {
  return value ? base::Json(*value) : base::Json(nullptr);
}

base::Json objectOf(const Map<Text, std::int64_t>& map) {
  base::Json out = base::Json::object();
  for (const auto& [key, value] : map) out[toUtf8(key)] = value;
  return out;
}

base::Json summaryOf(std::span<const std::int64_t> samples) { return objectOf(latencySummary(samples)); }

base::Json histogramOf(std::span<const std::int64_t> samples, std::span<const std::int64_t, 11> ladder) {
  return objectOf(latencyHistogram(samples, ladder));
}

// A summary per key, for the keys that have samples; none when no key has.
template <class Key, class Name>
std::optional<base::Json> summariesByKey(const Map<Key, List<std::int64_t>>& byKey, Name name) {
  base::Json out = base::Json::object();
  for (const auto& [key, samples] : byKey) {
    if (!samples.empty()) out[name(key)] = summaryOf(samples.view());
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::int64_t sumOf(const Map<Text, std::int64_t>& counts) {
  std::int64_t total = 0;
  for (const auto& [key, count] : counts) total += count;
  return total;
}

// Rounded percent of part over whole; 0 without a whole.
double ratePct(std::int64_t part, std::int64_t whole) {
  if (whole <= 0) return 0.0;
  return roundTo2(static_cast<double>(part) / static_cast<double>(whole) * 100.0);
}

std::string_view categoryName(CommitCategory category) {
  return category == CommitCategory::voiceCommand ? "voice_command" : "general_text";
}

std::vector<std::int64_t> samplesOf(const SessionHealthState& health, std::optional<CommitCategory> only) {
  std::vector<std::int64_t> out;
  for (const auto& [category, samples] : health->commitLatencyMsByCategory) {
    if (!only || category == *only) out.insert(out.end(), samples.begin(), samples.end());
  }
  return out;
}

void addCommitLatencies(base::Json& out, const SessionHealthState& health) {
  const std::vector<std::int64_t> all = samplesOf(health, std::nullopt);
  const std::vector<std::int64_t> voice = samplesOf(health, CommitCategory::voiceCommand);
  const std::vector<std::int64_t> general = samplesOf(health, CommitCategory::generalText);
  out["commit_latency_p50_ms"] = nullable(roundedPercentile(all, 0.5));
  out["commit_latency_p90_ms"] = nullable(roundedPercentile(all, 0.9));
  out["commit_latency_p99_ms"] = nullable(roundedPercentile(all, 0.99));
  out["commit_latency_voice_command_p95_ms"] = nullable(roundedPercentile(voice, 0.95));
  out["commit_latency_general_text_p95_ms"] = nullable(roundedPercentile(general, 0.95));
  if (!voice.empty()) out["commit_latency_voice_command_hist_ms"] = histogramOf(voice, kCommitLatencyLadder);
  if (!general.empty()) out["commit_latency_general_text_hist_ms"] = histogramOf(general, kCommitLatencyLadder);
  for (const auto& [key, samples] : health->injectionStageLatencyMs) {
    if (samples.empty()) continue;
    std::string name = toUtf8(key);
    std::replace(name.begin(), name.end(), '|', '_');
    out["injection_" + name + "_hist_ms"] = histogramOf(samples.view(), kCommitLatencyLadder);
  }
  if (!health->commitsByBoundaryKind.empty()) out["commits_by_boundary_kind"] = objectOf(health->commitsByBoundaryKind);
  base::Json byCategory = base::Json::object();
  if (!voice.empty()) byCategory[std::string(categoryName(CommitCategory::voiceCommand))] = summaryOf(voice);
  if (!general.empty()) byCategory[std::string(categoryName(CommitCategory::generalText))] = summaryOf(general);
  if (!byCategory.empty()) out["commit_latency_pct_by_category"] = std::move(byCategory);
  const auto text = [](const Text& key) { return toUtf8(key); };
  if (auto byBoundary = summariesByKey(health->commitLatencyMsByBoundaryKind, text)) {
    out["commit_latency_pct_by_boundary"] = std::move(*byBoundary);
  }
}

// Every injection stage's samples, whatever path carried them, in the order
// the stages first appear.
std::optional<base::Json> injectionStageSummaries(const SessionHealthState& health) {
  std::vector<std::pair<std::string, std::vector<std::int64_t>>> stages;
  for (const auto& [key, samples] : health->injectionStageLatencyMs) {
    if (samples.empty()) continue;
    const std::string full = toUtf8(key);
    const std::string stage = full.substr(0, full.find('|'));
    auto held = std::find_if(stages.begin(), stages.end(), [&](const auto& entry) { return entry.first == stage; });
    if (held == stages.end()) held = stages.insert(stages.end(), {stage, {}});
    held->second.insert(held->second.end(), samples.begin(), samples.end());
  }
  if (stages.empty()) return std::nullopt;
  base::Json out = base::Json::object();
  for (const auto& [stage, samples] : stages) out[stage] = summaryOf(samples);
  return out;
}

void addHoldAndDelivery(base::Json& out, const SessionHealthState& health) {
  if (auto stages = injectionStageSummaries(health)) out["injection_stage_pct"] = std::move(*stages);
  if (!health->holdTimeSpeechToSurfaceMs.empty()) {
    out["hold_time_speech_to_surface_pct"] = summaryOf(health->holdTimeSpeechToSurfaceMs.view());
  }
  const auto text = [](const Text& key) { return toUtf8(key); };
  if (auto byBoundary = summariesByKey(health->holdTimeByBoundaryKindMs, text)) {
    out["hold_time_by_boundary_pct"] = std::move(*byBoundary);
  }
  const std::pair<const char*, const List<std::int64_t>*> lists[] = {
      {"injection_delivery_pct", &health->injectionDeliveryMs},
      {"engine_buffer_hold_pct", &health->engineBufferHoldMs},
      {"inter_injection_gap_pct", &health->interInjectionGapMs},
  };
  for (const auto& [key, samples] : lists) {
    if (!samples->empty()) out[key] = summaryOf(samples->view());
  }
}

void addClientPostEdit(base::Json& out, const SessionHealthState& health) {
  const std::int64_t requests = health->bpeClientRequestCount;
  out["audio_ms_sent"] = health->audioMsSent;
  out["transcript_chars_received"] = health->transcriptCharsReceived;
  out["bpe_client_request_count"] = requests;
  out["bpe_client_failed_count"] = health->bpeClientFailedCount;
  out["bpe_client_apply_failed_count"] = health->bpeClientApplyFailedCount;
  out["bpe_client_failure_rate_pct"] = ratePct(health->bpeClientFailedCount, requests);
  const std::span<const std::int64_t> latency = health->bpeClientLatencyMs.view();
  out["bpe_client_latency_p50_ms"] = nullable(roundedPercentile(latency, 0.5));
  out["bpe_client_latency_p90_ms"] = nullable(roundedPercentile(latency, 0.9));
  out["bpe_client_latency_p99_ms"] = nullable(roundedPercentile(latency, 0.99));
  if (!latency.empty()) out["bpe_client_latency_hist_ms"] = histogramOf(latency, kPostEditLatencyLadder);
  out["bpe_client_words_per_request"] =
      health->wordCount && requests > 0
          ? base::Json(roundTo2(static_cast<double>(*health->wordCount) / static_cast<double>(requests)))
          : base::Json(nullptr);
  out["bpe_client_requests_per_min"] =
      health->durationMs && *health->durationMs >= 1
          ? base::Json(roundTo2(static_cast<double>(requests) / (static_cast<double>(*health->durationMs) / 60000.0)))
          : base::Json(nullptr);
}

void addHarvest(base::Json& out, const SessionStatsHarvest& harvest) {
  const std::int64_t requests = harvest->bpeServerRequestCount;
  out["bpe_server_request_count"] = requests;
  out["bpe_server_edits_applied"] = harvest->bpeServerEditsApplied;
  out["bpe_server_requests_failed"] = harvest->bpeServerRequestsFailed;
  out["bpe_server_requests_provider_error"] = harvest->bpeServerRequestsProviderError;
  out["bpe_server_requests_timeout"] = harvest->bpeServerRequestsTimeout;
  out["bpe_server_failure_rate_pct"] = ratePct(harvest->bpeServerRequestsFailed, requests);
  out["bpe_server_latency_p50_ms"] = nullable(harvest->bpeServerLatencyP50Ms);
  out["bpe_server_latency_p95_ms"] = nullable(harvest->bpeServerLatencyP95Ms);
  out["bpe_provider_latency_p50_ms"] = nullable(harvest->bpeProviderLatencyP50Ms);
  out["bpe_provider_latency_p95_ms"] = nullable(harvest->bpeProviderLatencyP95Ms);
  if (!harvest->bpeServerLatencyHistMs.empty()) {
    out["bpe_server_latency_hist_ms"] = objectOf(harvest->bpeServerLatencyHistMs);
  }
  if (!harvest->bpeProviderLatencyHistMs.empty()) {
    out["bpe_provider_latency_hist_ms"] = objectOf(harvest->bpeProviderLatencyHistMs);
  }
  out["total_tokens"] = harvest->totalTokens;
  out["estimated_cost_usd"] = harvest->estimatedCostUsd;
  out["stt_audio_ms_sent_total"] = harvest->sttAudioMsSentTotal;
  out["stt_total_chunks_sent"] = harvest->sttTotalChunksSent;
  out["vad_speech_ms"] = harvest->vadSpeechMs;
  out["vad_audio_frames"] = harvest->vadAudioFrames;
  out["vad_signal_frames"] = harvest->vadSignalFrames;
  out["vad_peak_energy_milli"] = harvest->vadPeakEnergyMilli;
  out["vad_silero_speech_frames"] = harvest->vadSileroSpeechFrames;
  const std::pair<const char*, const std::optional<std::int64_t>*> stt[] = {
      {"stt_first_token_latency_ms", &harvest->sttFirstTokenLatencyMs},
      {"stt_ws_handshake_ms", &harvest->sttWsHandshakeMs},
      {"stt_first_token_since_speech_ms", &harvest->sttFirstTokenSinceSpeechMs},
      {"stt_final_token_lag_ms", &harvest->sttFinalTokenLagMs},
  };
  for (const auto& [key, value] : stt) {
    if (*value) out[key] = **value;
  }
  if (!harvest->sttStreamingLagHistMs.empty()) out["stt_streaming_lag_hist_ms"] = objectOf(harvest->sttStreamingLagHistMs);
  if (harvest->krispStatus) {
    out["krisp_status"] = toUtf8(*harvest->krispStatus);
    out["krisp_initialized"] = *harvest->krispStatus == U"active";
  }
  if (!harvest->spellcheck) return;
  const SpellcheckAuditSummary& spell = *harvest->spellcheck;
  out["spellcheck_total"] = spell->total;
  out["spellcheck_ok"] = spell->ok;
  out["spellcheck_noop"] = spell->noop;
  out["spellcheck_skipped"] = spell->skipped;
  out["spellcheck_errors"] = spell->errors;
  out["spellcheck_timeouts"] = spell->timeouts;
  out["spellcheck_dropped_post_force_skip"] = spell->droppedPostForceSkip;
  out["spellcheck_error_rate_pct"] = ratePct(spell->errors, spell->total);
  out["spellcheck_timeout_rate_pct"] = ratePct(spell->timeouts, spell->total);
  out["spellcheck_corrections_applied"] = spell->totalCorrectionsApplied;
  out["spellcheck_words_total"] = spell->totalWordCount;
  out["spellcheck_apply_rate_pct"] = ratePct(spell->totalCorrectionsApplied, spell->totalWordCount);
  out["spellcheck_latency_p95_ms"] = spell->latencyP95Ms;
}

// Invoked and failed counts under each key, every key starting at zero for
// both; the invoked map is read first.
base::Json commandCounts(const Map<Text, std::int64_t>& invoked, const Map<Text, std::int64_t>& failed,
                         bool byFamily) {
  base::Json out = base::Json::object();
  const auto add = [&](const Map<Text, std::int64_t>& counts, const char* field) {
    for (const auto& [action, count] : counts) {
      const std::string utf8 = toUtf8(action);
      const std::string key = byFamily ? std::string(voiceCommandFamily(utf8)) : utf8;
      if (!out.contains(key)) out[key] = base::Json{{"invoked", 0}, {"failed", 0}};
      out[key][field] = out[key][field].get<std::int64_t>() + count;
    }
  };
  add(invoked, "invoked");
  add(failed, "failed");
  return out;
}

void addVoiceCommands(base::Json& out, const SessionHealthState& health) {
  if (health->voiceCommandInvokedByAction.empty()) return;
  const std::int64_t invocations = sumOf(health->voiceCommandInvokedByAction);
  const std::int64_t failures = sumOf(health->voiceCommandFailedByAction);
  out["voice_command_invocations"] = invocations;
  out["voice_command_failures"] = failures;
  out["voice_command_failure_rate_pct"] = ratePct(failures, invocations);
  out["voice_commands_by_action"] =
      commandCounts(health->voiceCommandInvokedByAction, health->voiceCommandFailedByAction, false);
  out["voice_commands_by_family"] =
      commandCounts(health->voiceCommandInvokedByAction, health->voiceCommandFailedByAction, true);
}

void addTargetApps(base::Json& out, const SessionHealthState& health) {
  const Map<Text, std::int64_t>& samples = health->targetAppSamples;
  if (samples.empty()) return;
  // On a tie the application sampled first wins.
  const auto* dominant = &*samples.begin();
  for (const auto& entry : samples) {
    if (entry.second > dominant->second) dominant = &entry;
  }
  out["dominant_target_app"] = toUtf8(dominant->first);
  out["target_app_samples"] = objectOf(samples);
}

void addExtension(base::Json& out, const MeditechExtensionIdentity& identity) {
  out["meditech_extension_build"] =
      !identity->reported ? std::string("unreported") : toUtf8(identity->build.value_or(U"unknown"));
  out["meditech_extension_releases_on_click_out"] = identity->capabilities.contains(U"user_input_blur");
  const std::pair<const char*, const std::optional<Text>*> present[] = {
      {"meditech_extension_install_type", &identity->installType},
      {"meditech_extension_store", &identity->store},
      {"meditech_extension_browser", &identity->browser},
      {"meditech_extension_browser_version", &identity->browserVersion},
  };
  for (const auto& [key, value] : present) {
    if (*value) out[key] = toUtf8(**value);
  }
}

// Numbers as integers (truncated) and nested maps by the same rule; any
// other value is left out.
base::Json integerCounts(const base::Json& object) {
  base::Json out = base::Json::object();
  for (const auto& [key, value] : object.items()) {
    if (value.is_number_integer()) {
      out[key] = value;
    } else if (value.is_number()) {
      const double number = value.get<double>();
      if (std::isfinite(number)) out[key] = static_cast<std::int64_t>(number);
    } else if (value.is_object()) {
      out[key] = integerCounts(value);
    }
  }
  return out;
}

}  // namespace

std::string_view voiceCommandFamily(std::string_view action) {
  for (const Family& family : families()) {
    if (std::find(family.actions.begin(), family.actions.end(), action) != family.actions.end()) return family.name;
  }
  return "other";
}

base::Json sessionDiagnosticsPayload(const SessionDiagnostics& diagnostics,
                                     const std::optional<DiagnosticResultSummary>& systemCheck) {
  const SessionHealthState& health = diagnostics->health;
  base::Json out = base::Json::object();
  out["schema_version"] = 3;
  out["client_source"] = "ovelin_dareduziv";
  out["total_failures"] = sumOf(health->failureBreakdown);
  out["max_consecutive_failures"] = health->maxConsecutiveFailures;
  out["failure_breakdown"] = objectOf(health->failureBreakdown);
  out["commit_count"] = health->commitCount;
  addCommitLatencies(out, health);
  out["edit_rate"] = health->injectedChars == 0 ? 0.0
                                                 : roundTo2(static_cast<double>(health->changedChars) /
                                                            static_cast<double>(health->injectedChars));
  out["injected_chars"] = health->injectedChars;
  out["changed_chars"] = health->changedChars;
  out["time_to_start_ms"] = nullable(health->timeToStartMs);
  out["time_to_first_token_ms"] = nullable(health->timeToFirstTokenMs);
  if (health->timeToFirstInjectionMs) out["time_to_first_injection_ms"] = *health->timeToFirstInjectionMs;
  out["stop_to_final_ms"] = nullable(health->stopToFinalMs);
  out["duration_ms"] = nullable(health->durationMs);
  out["word_count"] = nullable(health->wordCount);
  const std::pair<const char*, const std::optional<std::int64_t>*> milestones[] = {
      {"time_to_audio_feed_ms", &health->timeToAudioFeedMs},
      {"time_to_pipeline_started_ms", &health->timeToPipelineStartedMs},
      {"time_to_stt_connected_ms", &health->timeToSttConnectedMs},
  };
  for (const auto& [key, value] : milestones) {
    if (*value) out[key] = **value;
  }
  addHoldAndDelivery(out, health);
  addClientPostEdit(out, health);
  if (health->statsHarvest) addHarvest(out, *health->statsHarvest);
  addVoiceCommands(out, health);
  addTargetApps(out, health);
  if (diagnostics->meditechExtension) addExtension(out, *diagnostics->meditechExtension);
  if (systemCheck) {
    out["system_check_summary"] = base::Json{{"passed", (*systemCheck)->passed},
                                             {"warned", (*systemCheck)->warned},
                                             {"failed", (*systemCheck)->failed},
                                             {"skipped", (*systemCheck)->skipped}};
  }
  return out;
}

base::Json sessionSummaryPayload(std::int64_t characterCount, std::int64_t durationMs, const SessionStats& stats,
                                 std::int64_t wordCount) {
  const SessionStats& s = stats;
  base::Json out = base::Json::object();
  out["duration_ms"] = durationMs;
  out["word_count"] = wordCount;
  out["character_count"] = characterCount;
  out["llm_request_count"] = s->llmRequestCount;
  out["llm_edits_applied"] = s->llmEditsApplied;
  out["llm_prompt_tokens"] = s->llmPromptTokens;
  out["llm_output_tokens"] = s->llmOutputTokens;
  out["llm_cached_tokens"] = s->llmCachedTokens;
  out["llm_thinking_tokens"] = s->llmThinkingTokens;
  out["post_edit_request_count"] = s->postEditRequestCount;
  out["post_edit_edits_applied"] = s->postEditEditsApplied;
  out["post_edit_requests_ok"] = s->postEditRequestsOk;
  out["post_edit_requests_failed"] = s->postEditRequestsFailed;
  out["post_edit_requests_provider_error"] = s->postEditRequestsProviderError;
  out["post_edit_requests_timeout"] = s->postEditRequestsTimeout;
  out["post_edit_failure_rate_pct"] =
      s->postEditRequestCount < 1
          ? 0.0
          : static_cast<double>(s->postEditRequestsFailed) * 100.0 / static_cast<double>(s->postEditRequestCount);
  out["post_edit_prompt_tokens"] = s->postEditPromptTokens;
  out["post_edit_output_tokens"] = s->postEditOutputTokens;
  out["post_edit_cached_tokens"] = s->postEditCachedTokens;
  const auto average = [](std::int64_t total, std::int64_t count) -> std::int64_t {
    return count < 1 ? 0 : total / count;
  };
  out["post_edit_server_latency_ms_total"] = s->postEditServerLatencyMsTotal;
  out["post_edit_server_latency_ms_max"] = s->postEditServerLatencyMsMax;
  out["post_edit_server_latency_ms_count"] = s->postEditServerLatencyMsCount;
  out["post_edit_server_latency_ms_avg"] = average(s->postEditServerLatencyMsTotal, s->postEditServerLatencyMsCount);
  out["post_edit_provider_latency_ms_total"] = s->postEditProviderLatencyMsTotal;
  out["post_edit_provider_latency_ms_max"] = s->postEditProviderLatencyMsMax;
  out["post_edit_provider_latency_ms_count"] = s->postEditProviderLatencyMsCount;
  out["post_edit_provider_latency_ms_avg"] =
      average(s->postEditProviderLatencyMsTotal, s->postEditProviderLatencyMsCount);
  out["total_prompt_tokens"] = std::max(s->llmPromptTokens, s->postEditPromptTokens);
  out["total_output_tokens"] = std::max(s->llmOutputTokens, s->postEditOutputTokens);
  out["total_cached_tokens"] = std::max(s->llmCachedTokens, s->postEditCachedTokens);
  out["estimated_cost_usd"] = s->estimatedCostUsd;
  if (s->cutMarks) out["cut_marks"] = integerCounts(s->cutMarks->get());
  return out;
}

std::vector<std::vector<JsonMap>> turnLifecycleChunks(const std::vector<JsonMap>& rows) {
  std::vector<std::vector<JsonMap>> chunks;
  std::size_t bytes = 0;
  for (const JsonMap& row : rows) {
    const std::size_t size = row.get().dump().size();
    const bool fits = !chunks.empty() && !chunks.back().empty() && chunks.back().size() < kTurnChunkRows &&
                      bytes + size <= kTurnChunkBytes;
    if (!fits) {
      chunks.emplace_back();
      bytes = 0;
    }
    chunks.back().push_back(row);
    bytes += size;
  }
  return chunks;
}

std::vector<base::Json> turnLifecyclePayloads(const JsonMap& arm, const std::vector<JsonMap>& rows) {
  const std::vector<std::vector<JsonMap>> chunks = turnLifecycleChunks(rows);
  std::vector<base::Json> payloads;
  payloads.reserve(chunks.size());
  for (std::size_t index = 0; index < chunks.size(); ++index) {
    base::Json payload = arm.get().is_object() ? arm.get() : base::Json::object();
    payload["turn_count"] = rows.size();
    payload["chunk_index"] = index;
    payload["chunk_count"] = chunks.size();
    base::Json turns = base::Json::array();
    for (const JsonMap& row : chunks[index]) turns.push_back(row.get());
    payload["turns"] = std::move(turns);
    payloads.push_back(std::move(payload));
  }
  return payloads;
}

}  // namespace app

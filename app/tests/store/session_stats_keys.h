/*
 * Gives tests one compile-time list of the session statistics' JSON key names in writing order. A
 * write test walks it, drops the keys whose values are absent and compares the rest with what was
 * written, so a name and its position both matter.
 */
#pragma once
// The order in which the session statistics' keys are written.
#include <array>
#include <string_view>

namespace app::test {

// The size is part of the type: a 49th name does not compile, while one name too few leaves an
// empty view at the end, which the order test would then expect as a key.
inline constexpr std::array<std::string_view, 48> kSessionStatsKeyOrder = {
    "llm_request_count", "llm_edits_applied", "llm_prompt_tokens", "llm_output_tokens", "llm_cached_tokens",
    "llm_thinking_tokens", "post_edit_request_count", "post_edit_edits_applied", "post_edit_prompt_tokens",
    "post_edit_output_tokens", "post_edit_cached_tokens", "post_edit_server_latency_ms_total",
    "post_edit_server_latency_ms_max", "post_edit_server_latency_ms_count", "post_edit_provider_latency_ms_total",
    "post_edit_provider_latency_ms_max", "post_edit_provider_latency_ms_count", "post_edit_server_latency_ms_samples",
    "post_edit_provider_latency_ms_samples", "post_edit_requests_ok", "post_edit_requests_failed",
    "post_edit_requests_provider_error", "post_edit_requests_timeout", "estimated_cost_usd", "raw_stt_text",
    "dez_pure_incomplete_command_drops", "stt_provider_failover", "krisp", "event_loop_lag",
    "websocket_audio_ingest", "pipeline_pressure", "cut_marks", "spellcheck_audit", "phonetic_stats",
    "structural_command_stats", "stt_audio_ms_sent_total", "stt_total_chunks_sent", "stt_first_token_latency_ms",
    "stt_ws_handshake_ms", "stt_first_token_since_speech_ms", "stt_final_token_lag_ms",
    "stt_streaming_lag_ms_samples", "vad_speech_ms", "vad_audio_frames", "vad_signal_frames",
    "vad_silero_speech_frames", "vad_peak_energy_milli", "no_auto_punct_stats"};

}  // namespace app::test

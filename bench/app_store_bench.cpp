// Decoding what the engine sends over the UI link, as the app's engine
// client does for every frame: an inject.commit with three corrections, and
// the statistics of a dictated passage (the short passage's session.stats,
// as the engine sent it).
#include <benchmark/benchmark.h>

#include "app/store/records/engine_link_records.h"
#include "app/store/records/session_stats_records.h"
#include "base/json.h"

namespace {

// Times three decoders on JSON that is already a tree: each benchmark parses its constant once
// before the loop, so reading the text is not in the figure. The two commit benchmarks use the
// same frame, one starting at the payload and the other at the envelope, so the gap between them
// is the price of building the event. The statistics go through readSessionStats alone. An edited
// sample must still decode, or the loops would time a failed decode instead.
constexpr const char* kCommitFrame = R"({"v":1,"event_id":89,"ts_ms":1797706884771,"session_id":"s_3cd33b73",
"type":"inject.commit","payload":{"commit_id":"k_1716c73e","boundary_kind":"word_count",
"text":", BP 130/80, continue metoprolol 25 mg twice daily","char_count":50,"word_count":9,
"prefix_action":"delete_space","delete_preceding_count":1,"delete_preceding_char":" ",
"session_id":"demo_session_1","emit_seq":2,"turn_order":0,"command_positions":[0,11],
"corrections":[{"original":"metaprolol","corrected":"metoprolol","reason":"personal_dictionary"},
{"original":"milligrams","corrected":"mg","reason":"unit"},{"original":"twice a day","corrected":"twice daily",
"reason":"spellcheck"}],"t_emit_ms":1797706884771,"last_token_ts_ms":1797706884650,
"buffer_age_ms_at_dispatch":121,"pause_state_at_emit":"short_pause","last_speech_frame_ts_ms":1797706884600}})";

// What this sample costs to read lies in its shape: six spellcheck_audit entries of eleven fields
// each, nested objects, three nulls, and several lists and maps that are present but empty.
// Cutting it down would change what is measured. As in the frame above, the raw literal ends at
// the first closing parenthesis followed by a double quote, so no string value in it may end with
// a closing parenthesis.
constexpr const char* kPassageStats = R"({
 "session_id": "demo_session_1",
 "llm_request_count": 0,
 "llm_edits_applied": 0,
 "llm_prompt_tokens": 0,
 "llm_output_tokens": 0,
 "llm_cached_tokens": 0,
 "llm_thinking_tokens": 0,
 "post_edit_request_count": 0,
 "post_edit_edits_applied": 0,
 "post_edit_requests_ok": 0,
 "post_edit_requests_failed": 0,
 "post_edit_requests_provider_error": 0,
 "post_edit_requests_timeout": 0,
 "post_edit_prompt_tokens": 0,
 "post_edit_output_tokens": 0,
 "post_edit_cached_tokens": 0,
 "post_edit_server_latency_ms_total": 0,
 "post_edit_server_latency_ms_max": 0,
 "post_edit_server_latency_ms_count": 0,
 "post_edit_provider_latency_ms_total": 0,
 "post_edit_provider_latency_ms_max": 0,
 "post_edit_provider_latency_ms_count": 0,
 "post_edit_server_latency_ms_samples": [],
 "post_edit_provider_latency_ms_samples": [],
 "estimated_cost_usd": 0.0,
 "raw_stt_text": " Heart rate 72 comma blood pressure 130 over 80 full stop next line Continue lisinopril 10 milligrams daily full stop",
 "spellcheck_audit": [
  {
   "emit_seq": 1,
   "commit_id": "k_0f8a9e1a",
   "boundary_kind": "max_age",
   "word_count": 3,
   "input_text": "Heart rate 72",
   "output_text": "Heart rate 72",
   "corrections": [],
   "latency_ms": 0.0,
   "status": "skipped",
   "error_kind": "vestrel_llm_disabled",
   "started_at_ms": 1797706884002
  },
  {
   "emit_seq": 2,
   "commit_id": "k_1716c73e",
   "boundary_kind": "word_count",
   "word_count": 3,
   "input_text": ", BP 130/80",
   "output_text": ", BP 130/80",
   "corrections": [],
   "latency_ms": 0.0,
   "status": "skipped",
   "error_kind": "vestrel_llm_disabled",
   "started_at_ms": 1797706884769
  },
  {
   "emit_seq": 3,
   "commit_id": "k_c70473bf",
   "boundary_kind": "sentence_end",
   "word_count": 1,
   "input_text": ".",
   "output_text": ".",
   "corrections": [],
   "latency_ms": 0.0,
   "status": "skipped",
   "error_kind": "vestrel_llm_disabled",
   "started_at_ms": 1797706884986
  },
  {
   "emit_seq": 4,
   "commit_id": "k_f9be1fcd",
   "boundary_kind": "hard_pause",
   "word_count": 2,
   "input_text": "next line",
   "output_text": "next line",
   "corrections": [],
   "latency_ms": 0.0,
   "status": "skipped",
   "error_kind": "vestrel_llm_disabled",
   "started_at_ms": 1797706887487
  },
  {
   "emit_seq": 5,
   "commit_id": "k_f966a027",
   "boundary_kind": "word_count",
   "word_count": 5,
   "input_text": "Continue lisinopril 10 mg daily",
   "output_text": "Continue lisinopril 10 mg daily",
   "corrections": [],
   "latency_ms": 0.0,
   "status": "skipped",
   "error_kind": "vestrel_llm_disabled",
   "started_at_ms": 1797706892113
  },
  {
   "emit_seq": 6,
   "commit_id": "k_e0152dc5",
   "boundary_kind": "sentence_end",
   "word_count": 1,
   "input_text": ".",
   "output_text": ".",
   "corrections": [],
   "latency_ms": 0.0,
   "status": "skipped",
   "error_kind": "vestrel_llm_disabled",
   "started_at_ms": 1797706892397
  }
 ],
 "phonetic_stats": {
  "calls": 0,
  "commits": 6,
  "corrections_applied": 0,
  "corrections_rejected": 0,
  "total_latency_us": 0,
  "avg_latency_us": 0,
  "terms_received": 0,
  "terms_unique": 0,
  "personal_terms_loaded": 0,
  "apply_rate_pct": 0.0,
  "phonetic_regex_overlap_count": 0,
  "term_hit_counts": {},
  "terms_with_hits": 0,
  "terms_without_hits": 0,
  "correction_log": [],
  "rejected_log": []
 },
 "no_auto_punct_stats": {},
 "structural_command_stats": {
  "pause_punct_stripped": {},
  "pause_period_restored": 0,
  "boundary_decisions": {
   "left_as_is": 1
  }
 },
 "dez_pure_incomplete_command_drops": 0,
 "krisp": {
  "status": "disabled",
  "frames_processed": 0,
  "processed_minutes": 0.0,
  "requested_enabled": false
 },
 "vad_speech_ms": 8896.0,
 "vad_audio_frames": 467,
 "vad_signal_frames": 282,
 "vad_peak_energy_milli": 251,
 "vad_silero_speech_frames": 293,
 "stt_first_token_since_speech_ms": 1727,
 "commit_mode": "partial",
 "force_endpoint_policy": "hard_pause",
 "turn_protocol_v2": false,
 "turn_lifecycle_telemetry": null,
 "confirm_turn_head": null,
 "shadow_stream": null,
 "stt_model": "universal-3-5-pro",
 "medical_mode": true,
 "event_loop_lag": {},
 "pipeline_pressure": {},
 "commit_backlog_samples": 16,
 "commit_backlog_max": 0,
 "commit_backlog_mean": 0.0,
 "stt_audio_ms_sent_total": 14950.0,
 "stt_total_chunks_sent": 299,
 "stt_first_token_latency_ms": 3386.0,
 "stt_final_token_lag_ms": 1.0,
 "stt_streaming_lag_ms_samples": [
  2.0,
  1.0,
  1.0,
  1.0,
  1.0,
  1.0
 ],
 "stt_ws_handshake_ms": 52.0
})";

void BM_DecodeInjectCommitFrame(benchmark::State& state) {
  // The frame's own numbers agree, and an edit should keep them so: char_count 50 is the length of
  // text, word_count 9 counts its pieces between spaces, and buffer_age_ms_at_dispatch 121 is
  // t_emit_ms less last_token_ts_ms, 771 less 650 in their last digits.
  const base::Json frame = base::Json::parse(kCommitFrame);
  // Looked up once out here, so that finding the key is not part of the figure.
  const base::Json& payload = frame.at("payload");
  for (auto _ : state) {
    app::Decoded<app::InjectCommitEvent> commit = app::decodeInjectCommit(payload);
    // Marks the result as used, since otherwise the optimiser could drop work whose outcome nobody
    // reads. The result is local to the loop body, so freeing its strings and lists is timed along
    // with the decoding.
    benchmark::DoNotOptimize(commit);
  }
}
BENCHMARK(BM_DecodeInjectCommitFrame);

// The same with the envelope, whose payload the event keeps (a copy).
void BM_DecodeInjectCommitFrameWithEnvelope(benchmark::State& state) {
  const base::Json frame = base::Json::parse(kCommitFrame);
  for (auto _ : state) {
    app::Decoded<app::EngineEvent> event = app::engineEventFromJson(frame);
    // Reads the payload held by the event, so the event must stay alive until this returns. The
    // frame has to be one that engineEventFromJson accepts, because value() is dereferenced
    // straight away.
    app::Decoded<app::InjectCommitEvent> commit = app::decodeInjectCommit(event.value()->payload.get());
    benchmark::DoNotOptimize(commit);
  }
}
BENCHMARK(BM_DecodeInjectCommitFrameWithEnvelope);

// Unlike the commit frame, this sample has no envelope: its top level is the statistics object
// itself, and it is handed to the reader whole.
void BM_ReadPassageSessionStats(benchmark::State& state) {
  const base::Json payload = base::Json::parse(kPassageStats);
  for (auto _ : state) {
    app::Decoded<app::SessionStats> stats = app::readSessionStats(payload);
    benchmark::DoNotOptimize(stats);
  }
}
BENCHMARK(BM_ReadPassageSessionStats);

}  // namespace

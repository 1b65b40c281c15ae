#include "corvane/session/session_finalize.h"

#include <cmath>
#include <filesystem>
#include <utility>

#include "base/failure.h"
#include "base/json.h"
#include "base/log.h"
#include "corvane/config/engine_log.h"
#include "corvane/diagnostics/recording_upload.h"
#include "corvane/records/command_values.h"
#include "corvane/session/guarded_steps.h"

namespace corvane {
namespace {

namespace asio = boost::asio;
using asio::awaitable;
using base::Json;

using engine_log::logger;

Json optional_number(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

std::int64_t int_of(const Json& map, const char* key) {
  const auto it = map.find(key);
  return it == map.end() ? 0 : command_values::coerce_int(*it);
}

bool file_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

awaitable<void> stop_watchdog(std::shared_ptr<EmitWatchdogView> watchdog) { co_await watchdog->stop(); }

// `recording.saved` with the recording's metadata, then its upload.
void report_recording(GuardedSteps& steps, FinalizeHost& host, const SessionTeardownSnapshot& snapshot,
                      const std::optional<RecordingMetadata>& metadata) {
  if (metadata) steps.step("recording_saved", [&] { host.emit_recording_saved(*metadata); });

  steps.step("upload_start", [&] {
    const std::string recording_id = metadata ? metadata->session_id : snapshot.session_id;
    const UploadState uploads = host.upload_state();
    if (metadata && uploads.has_uploader && snapshot.wav_path && file_exists(*snapshot.wav_path) &&
        !snapshot.wav_signed_url.empty()) {
      UploadRequest request;
      request.wav_path = *snapshot.wav_path;
      request.wav_signed_url = snapshot.wav_signed_url;
      if (snapshot.meta_path && file_exists(*snapshot.meta_path)) request.meta_path = *snapshot.meta_path;
      if (!snapshot.meta_signed_url.empty()) request.meta_signed_url = snapshot.meta_signed_url;
      request.session_id = recording_id;
      host.start_upload(std::move(request));
      logger().info("Upload task scheduled for session {}", recording_id);
    } else if (uploads.record_sessions && snapshot.wav_signed_url.empty()) {
      logger().info("No signed URL provided \u2014 skipping upload for {}", recording_id);
    }
  });
}

}  // namespace

double stt_stop_wait_s(const RecognitionClientView* client, double fallback_s) {
  if (!client) return fallback_s;
  const std::optional<double> budget = client->stop_task_wait_s();
  if (!budget || !std::isfinite(*budget) || *budget < 0.0) return fallback_s;
  return *budget;
}

Json session_stats_map(const SessionTeardownSnapshot& snapshot) {
  Json stats = Json::object();
  try {
    if (snapshot.session_stats) stats = snapshot.session_stats->to_dict();
  } catch (...) {
    logger().error("Error finalizing stopped session (session_id={})\nsession_stats: {}", snapshot.session_id,
                   base::describe_failure(std::current_exception()));
  }
  stats["krisp"] = snapshot.krisp_stats.get().is_object() ? snapshot.krisp_stats.get() : Json::object();
  if (snapshot.extra_stats.get().is_object()) {
    for (const auto& [key, value] : snapshot.extra_stats.get().items()) stats[key] = value;
  }
  if (snapshot.cut_marks) {
    try {
      const Json cut_marks = snapshot.cut_marks->as_dict();
      stats["cut_marks"] = cut_marks;
      logger().info("cut_marks: {} (session_id={})", command_values::text_form(cut_marks), snapshot.session_id);
    } catch (...) {
      stats.erase("cut_marks");
      logger().debug("Cut-mark stats read failed\n{}", base::describe_failure(std::current_exception()));
    }
  }
  try {
    const auto telemetry =
        snapshot.stt_client_at_stop ? snapshot.stt_client_at_stop->latency_telemetry() : std::nullopt;
    if (telemetry) {
      stats["stt_audio_ms_sent_total"] = telemetry->audio_ms_sent_total;
      stats["stt_total_chunks_sent"] = telemetry->total_chunks_sent;
      stats["stt_first_token_latency_ms"] = optional_number(telemetry->first_token_latency_ms);
      stats["stt_final_token_lag_ms"] = optional_number(telemetry->last_text_delta_lag_ms);
      stats["stt_streaming_lag_ms_samples"] = telemetry->streaming_lag_ms_samples;
      if (telemetry->ws_handshake_ms) stats["stt_ws_handshake_ms"] = *telemetry->ws_handshake_ms;
    }
  } catch (...) {
    logger().error("Error finalizing stopped session (session_id={})\nstt_latency_telemetry: {}",
                   snapshot.session_id, base::describe_failure(std::current_exception()));
  }
  return stats;
}

awaitable<void> finalize_stopped_session(FinalizeHost& host, SessionTeardownSnapshot snapshot, base::CancelToken self,
                                         StopTimings timings) {
  const std::string& session_id = snapshot.session_id;
  GuardedSteps steps(logger(), "Error finalizing stopped session (session_id=" + session_id + ")", self);
  const std::shared_ptr<RecognitionClientView>& client = snapshot.stt_client_at_stop;

  // Recognition drain: a sync-slice run is waited for without a limit (each
  // of its slice requests has the HTTP client's), a streaming one for the
  // stopped client's budget; then the hold-back release and the catch-up
  // flush.
  std::vector<base::TaskHandle> commit_tasks = snapshot.inflight_commit_tasks;
  if (snapshot.stt_task.valid()) {
    const base::TaskHandle stt_task = snapshot.stt_task;
    std::optional<double> budget;
    bool budget_read = false;
    steps.quiet_step("STT task raised during drain", [&] {
      if (!client || !client->uses_sync_slices()) budget = stt_stop_wait_s(client.get(), timings.stt_drain_fallback_s);
      budget_read = true;
    });
    // Without the client's budget there is no drain to wait for.
    const std::vector<base::TaskHandle> drained{stt_task};
    std::size_t still = 0;
    if (budget_read) still = co_await steps.join(drained, budget, "stt_drain");
    if (still > 0) {
      if (!steps.cancelled()) {
        logger().warning("STT task did not exit within drain window \u2014 cancelling (session_id={})", session_id);
      }
      stt_task.cancel();
      co_await steps.join(drained, std::nullopt, "stt_drain");
    }
    if (stt_task.done() && stt_task.error() && !stt_task.cancelled()) {
      logger().debug("STT task raised during drain\n{}", base::describe_failure(stt_task.error()));
    }
    if (client) {
      try {
        client->flush_holdback_on_stop();
      } catch (...) {
        logger().error("flush_holdback_on_stop failed during finalize (session_id={})\n{}", session_id,
                       base::describe_failure(std::current_exception()));
      }
    }
    steps.step("catch_up_pending_after_drain", [&] { host.catch_up_pending_after_drain(snapshot); });
    steps.step("inflight_commit_tasks", [&] { commit_tasks = host.inflight_commit_tasks(); });
  }

  // Commits still in flight get a bounded time to emit.
  if (!commit_tasks.empty()) {
    logger().info("Waiting for {} in-flight commit task(s) to emit before pipeline.stopped (session_id={})",
                  commit_tasks.size(), session_id);
    const std::size_t late = co_await steps.join(commit_tasks, timings.commit_wait_s, "commit_wait");
    if (late > 0) {
      logger().warning(
          "{} commit task(s) did not finish within {:.1f}s \u2014 trailing COMMITs may be lost (session_id={})", late,
          timings.commit_wait_s, session_id);
    }
  }

  if (snapshot.emit_watchdog) {
    auto watchdog = snapshot.emit_watchdog;
    std::function<awaitable<void>()> stop = [watchdog] { return stop_watchdog(watchdog); };
    co_await steps.bounded("emit_watchdog_stop", std::move(stop), std::nullopt);
  }

  if (snapshot.recorder_metadata && snapshot.recording_closing) {
    // The writer still held the file: the recording is whole, and its
    // sidecar written, only once the file is closed.
    steps.step("recording_closing", [&] {
      host.after_recording_closed(snapshot.recording_closing, [&host, snapshot](const RecordingMetadata& closed) {
        GuardedSteps late(logger(), "Error finalizing stopped session (session_id=" + snapshot.session_id + ")",
                          base::CancelToken());
        report_recording(late, host, snapshot, closed);
      });
    });
  } else {
    report_recording(steps, host, snapshot, snapshot.recorder_metadata);
  }

  steps.step("krisp_report", [&] {
    const Json& krisp = snapshot.krisp_stats.get();
    logger().info("Krisp NC session stats: {} (session_id={})",
                  command_values::text_form(krisp.is_object() ? krisp : Json::object()), session_id);
    if (krisp.is_object() && krisp.value("status", Json()) == "init_failed") {
      logger().warning(
          "Krisp NC was requested (KRISP_NC_ENABLED={}) but did not initialise; audio ran WITHOUT noise "
          "cancellation (session_id={})",
          snapshot.krisp_nc_enabled_env.value_or("0"), session_id);
    }
  });

  Json stats = Json::object();
  steps.step("session_stats_map", [&] { stats = session_stats_map(snapshot); });

  steps.step("turn_timing_flush", [&] {
    std::shared_ptr<TurnTimingView> tracker = snapshot.turn_timing ? snapshot.turn_timing : host.current_turn_timing();
    if (!tracker) return;
    tracker->flush_at_stop();
    host.release_stopping_turn_timing(tracker);
  });

  steps.step("session_stats", [&] { host.emit_session_stats(session_id, stats); });
  steps.step("spellcheck_audit_log", [&] {
    const std::size_t entries = snapshot.session_stats ? snapshot.session_stats->spellcheck_audit.size() : 0;
    logger().info("Spellcheck audit: entries={} (session_id={})", entries, session_id);
  });
  steps.step("session_stats_log", [&] {
    const auto cost_it = stats.find("estimated_cost_usd");
    const double cost =
        cost_it == stats.end() ? 0.0 : command_values::read_real(*cost_it).value_or(0.0);
    logger().info(
        "Session stats: llm_requests={} edits={} post_edit_requests={} tokens(prompt={} out={} cached={}) "
        "cost=${:.6f} (session_id={})",
        int_of(stats, "llm_request_count"), int_of(stats, "llm_edits_applied"),
        int_of(stats, "post_edit_request_count"),
        int_of(stats, "llm_prompt_tokens") + int_of(stats, "post_edit_prompt_tokens"),
        int_of(stats, "llm_output_tokens") + int_of(stats, "post_edit_output_tokens"),
        int_of(stats, "llm_cached_tokens") + int_of(stats, "post_edit_cached_tokens"), cost, session_id);
  });

  steps.step("pipeline_stopped", [&] {
    host.emit_pipeline_stopped(session_id, snapshot.request_id);
    logger().info("Audio pipeline stopped (WS server still running, request_id={}, session_id={})",
                  snapshot.request_id.empty() ? "none" : snapshot.request_id, session_id);
  });

  steps.always("take_finalized", [&] { host.take_finalized(client); });
  if (steps.cancelled()) base::throw_cancelled();
}

}  // namespace corvane

/*
 * Runs the first half of a session stop as one coroutine over a host interface, with small pure
 * helpers that shape the noise-cancellation figures and the spelling audit. Control goes from
 * marking the session stopped, through the microphone, the recognition client and the session
 * tasks, to pending text, the recording and statistics. What the second half needs collects in one
 * local snapshot, which is moved out near the end, so a new field has to be filled before that
 * hand-off. A failed step leaves its field at the default, and later steps must cope with that.
 */
#include "corvane/session/session_teardown.h"

#include <algorithm>
#include <utility>

#include "base/failure.h"
#include "base/json.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "corvane/config/config.h"
#include "corvane/config/engine_log.h"
#include "corvane/link/client_command_router.h"
#include "corvane/records/command_values.h"
#include "corvane/session/guarded_steps.h"

namespace corvane {
namespace {

namespace asio = boost::asio;
using asio::awaitable;
using base::Json;

using engine_log::logger;

// Tolerates malformed audit entries, so the sort below can compare anything without throwing: an
// entry that is no object, a missing key and a non-number such as "7" in quotes all count as 0.
// Integers are compared as doubles, exact up to 2^53.
double number_or_zero(const Json& entry, const char* key) {
  if (!entry.is_object()) return 0.0;
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_number()) return 0.0;
  return it->get<double>();
}

// The result slot is taken by value so that this coroutine's frame shares ownership of it. If the
// caller's bound runs out first, a late result still has a live place to be written.
awaitable<void> stop_ingest_into(TeardownHost& host, std::shared_ptr<std::optional<JsonValue>> out) {
  *out = co_await host.stop_phone_ingest();
}

}  // namespace

// Gives one of two shapes. Without canceller figures the environment text alone decides between
// "init_failed" and "disabled", and the counters are zero. With figures, the canceller's own map
// is the base and only the status and the requested flag are set on top.
Json krisp_stats_at_stop(const std::optional<JsonValue>& canceller_stats, bool mic_krisp_active,
                         const Json& diagnostics, const std::optional<std::string>& krisp_nc_enabled_env) {
  Json stats = Json::object();
  if (!canceller_stats) {
    // Read as the switch that decides whether a canceller is built reads
    // it: "off" or "no" asked for none, so none failing to start is no
    // failure.
    const bool requested = parse_bool_text(krisp_nc_enabled_env.value_or("")).value_or(false);
    stats["status"] = requested ? "init_failed" : "disabled";
    stats["frames_processed"] = 0;
    stats["processed_minutes"] = 0.0;
    stats["requested_enabled"] = requested;
    // Merged after the fixed keys, so a diagnostics entry named "status", for example, replaces
    // the value set above. Diagnostics are left out when no canceller was asked for.
    if (requested && diagnostics.is_object()) {
      for (const auto& [key, item] : diagnostics.items()) stats[key] = item;
    }
    return stats;
  }
  // Figures that are not an object are dropped, but the two fields below are still set. The status
  // follows the microphone's flag, not the presence of figures: an inactive canceller reads
  // "disabled" and keeps the frames it counted.
  if (canceller_stats->get().is_object()) stats = canceller_stats->get();
  stats["status"] = mic_krisp_active ? "active" : "disabled";
  stats["requested_enabled"] = mic_krisp_active;
  return stats;
}

// Sorts a copy; input that is not a list gives an empty result. Pairs (emit_seq, started_at_ms) of
// (2, 10), (1, 50), (1, 20) come out as (1, 20), (1, 50), (2, 10), and equal pairs keep their
// input order.
std::vector<JsonValue> sorted_spellcheck_audit(const Json& entries) {
  std::vector<Json> items;
  if (entries.is_array()) items.assign(entries.begin(), entries.end());
  std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
    const double a_seq = number_or_zero(a, "emit_seq");
    const double b_seq = number_or_zero(b, "emit_seq");
    if (a_seq != b_seq) return a_seq < b_seq;
    return number_or_zero(a, "started_at_ms") < number_or_zero(b, "started_at_ms");
  });
  return std::vector<JsonValue>(items.begin(), items.end());
}

// `request_id`, `self` and `timings` are taken by value because the coroutine suspends and a
// caller's temporaries could be gone by then. `host` is a reference and must outlive the phase and
// any work it leaves behind.
awaitable<void> stop_pipeline_phase_one(TeardownHost& host, std::string request_id, base::CancelToken self,
                                        StopTimings timings) {
  // Only a running session is stopped.
  bool running = false;
  try {
    running = host.pipeline_running();
  } catch (...) {
    logger().error("Error during pipeline teardown\npipeline_running: {}", base::describe_failure(std::current_exception()));
  }
  // Returns before begin_teardown, so a repeated stop neither touches the teardown signal nor
  // starts a second phase two.
  if (!running) {
    logger().debug("Pipeline not running, ignoring session.stop");
    co_return;
  }

  // A cancelled teardown (a start that could wait no longer) still runs
  // through: the recording is closed and the stopped session's words are
  // committed and handed to phase two, not lost to the next session.
  GuardedSteps phase(logger(), "Error during pipeline teardown", self, GuardedSteps::Cancelled::runs_on);
  // Work handed to a task of its own may outlive this phase when its bound
  // runs out; it holds the engine-lifetime host by pointer.
  TeardownHost* const host_ptr = &host;
  logger().info("Stopping audio pipeline... (request_id={})", request_id.empty() ? "none" : request_id);
  // Nothing before the microphone stop waits: a second stop or a phone
  // frame that arrives later already sees the session stopped.
  phase.step("mark_pipeline_stopped", [&] { host.mark_pipeline_stopped(); });
  phase.step("cancel_prime_capture", [&] { host.cancel_prime_capture(); });
  phase.step("begin_teardown", [&] { host.begin_teardown(); });
  SessionTeardownSnapshot snapshot;
  snapshot.request_id = request_id;
  // Taken before the first wait, so a later session's watchdog cannot be picked up by mistake. The
  // backlog figures further down are read from this same object.
  phase.step("take_emit_watchdog", [&] { snapshot.emit_watchdog = host.take_emit_watchdog(); });

  // If the read fails, the defaults stand: no phone audio and no delay, so the microphone is still
  // stopped, at once.
  StopAudioState audio;
  phase.step("audio_state", [&] { audio = host.audio_state(); });

  // Microphone: an optional keep-open delay, then the warm stop.
  if (!audio.phone_audio) {
    if (audio.post_stop_mic_keep_open_s > 0.0) co_await phase.pause(audio.post_stop_mic_keep_open_s, "keep_open_delay");
    std::function<awaitable<void>()> mic_stop = [host_ptr] { return host_ptr->mic_warm_stop(); };
    const bool ended = co_await phase.bounded("mic_warm_stop", std::move(mic_stop), timings.mic_warm_stop_wait_s,
                                              "Mic warm-stop via AudioThread raised");
    // A wait cut short by cancellation also counts as not ended, so the warning is kept for a
    // microphone stop that really used up its bound.
    if (!ended && !phase.cancelled()) {
      logger().warning("Mic warm-stop did not finish within {:.1f}s \u2014 continuing teardown",
                       timings.mic_warm_stop_wait_s);
    }
  }

  // Ring tail, recognition stop, dispatch timers, command hold.
  phase.quiet_step("STT tail flush on stop raised", [&] { host.request_stt_tail_flush(); });
  std::shared_ptr<RecognitionClientView> client;
  phase.step("recognition_client", [&] { client = host.recognition_client(); });
  // The request returns at once and the client drains inside its own task, so this step adds no
  // wait here.
  phase.step("request_stop", [&] {
    if (client) client->request_stop();
  });
  phase.step("cancel_dispatch_timers", [&] { host.cancel_dispatch_timers(); });
  phase.step("cancel_command_hold", [&] { host.cancel_command_hold(); });

  // The recognition task keeps running for phase two; every other
  // session task is cancelled and given a bounded time to end.
  std::vector<base::TaskHandle> tasks;
  phase.step("session_tasks", [&] { tasks = host.session_tasks(); });
  // Only the first valid task named "stt" is spared. A second one of that name differs from the
  // stored handle, so it lands in `others` and is cancelled.
  for (const base::TaskHandle& task : tasks) {
    if (task.valid() && task.name() == "stt") {
      snapshot.stt_task = task;
      break;
    }
  }
  snapshot.stt_client_at_stop = client;
  phase.step("publish_stopping_turn_timing", [&] { snapshot.turn_timing = host.publish_stopping_turn_timing(); });
  std::vector<base::TaskHandle> others;
  for (const base::TaskHandle& task : tasks) {
    if (task.valid() && !(task == snapshot.stt_task)) others.push_back(task);
  }
  phase.step("cancel_session_limits", [&] { host.cancel_session_limits(); });
  // All tasks are cancelled before the join, so they wind down side by side and the bound is given
  // once for the group, 2 s by default, not once per task.
  for (const base::TaskHandle& task : others) task.cancel();
  const std::size_t stuck = co_await phase.join(others, timings.session_task_cancel_wait_s, "session_tasks");
  if (stuck > 0 && !phase.cancelled()) {
    logger().warning("{} session task(s) did not end within {:.1f}s of cancellation \u2014 continuing teardown",
                     stuck, timings.session_task_cancel_wait_s);
  }
  // Drops the engine's list only after the join; the recognition task stays reachable through the
  // handle in the snapshot.
  phase.step("clear_session_tasks", [&] { host.clear_session_tasks(); });

  // Phone-audio worker.
  std::optional<JsonValue> ingest_stats;
  {
    auto out = std::make_shared<std::optional<JsonValue>>();
    std::function<awaitable<void>()> ingest_stop = [host_ptr, out] { return stop_ingest_into(*host_ptr, out); };
    const bool ended =
        co_await phase.bounded("stop_phone_ingest", std::move(ingest_stop), timings.phone_ingest_stop_wait_s);
    if (!ended && !phase.cancelled()) {
      logger().warning("Phone-audio ingest stop did not finish within {:.1f}s \u2014 continuing teardown",
                       timings.phone_ingest_stop_wait_s);
    }
    // Copies whatever has arrived by now. A worker that finishes later writes only to the shared
    // slot, and the session's statistics then carry no "websocket_audio_ingest" entry.
    ingest_stats = *out;
  }

  // The stop flush (or its deferral to the forced final), the copy of
  // the commits in flight, the pending reset.
  bool deferred = false;
  // A present count defers the flush even when it is 0, as only presence is tested. If the call
  // throws, `deferred` stays false and the text is flushed here.
  phase.step("defer_stop_flush", [&] {
    const std::optional<std::int64_t> pending_words = host.defer_stop_flush();
    deferred = pending_words.has_value();
    if (deferred) logger().info("Stop flush deferred to the forced final [words={}]", *pending_words);
  });
  if (!deferred) {
    phase.step("flush_pending_on_stop", [&] { host.flush_pending_on_stop(); });
  }
  snapshot.stop_flush_deferred = deferred;
  // Copied after the flush, so commits the flush started can be included, and before the reset. A
  // deferred flush skips the reset as well, because the forced final still needs the pending text.
  phase.step("inflight_commit_tasks", [&] { snapshot.inflight_commit_tasks = host.inflight_commit_tasks(); });
  if (!deferred) phase.step("reset_pending_after_stop", [&] { host.reset_pending_after_stop(); });
  phase.step("clear_use_websocket_audio", [&] { host.clear_use_websocket_audio(); });

  // A zero level for the client's meter.
  phase.step("emit_audio_amplitude", [&] { host.emit_audio_amplitude(0.0, 0.0); });

  // Recording, signed URLs and the client's limits.
  phase.step("recorder_stop", [&] {
    SessionRecordingPort* recorder = host.recorder();
    if (!recorder) return;
    snapshot.recorder_metadata = recorder->stop();
    // Without metadata there is no recording to report, so the closing handle and both paths stay
    // unset.
    if (!snapshot.recorder_metadata) return;
    snapshot.recording_closing = recorder->closing();
    snapshot.wav_path = recorder->wav_path();
    if (snapshot.wav_path) snapshot.meta_path = sidecar_path_for(*snapshot.wav_path);
  });
  // The URLs are copied first and then blanked in the shared settings, so the next session cannot
  // inherit them; from here the snapshot carries them.
  phase.step("session_settings", [&] {
    SessionClientSettings& urls = host.session_settings();
    snapshot.wav_signed_url = urls.wav_signed_url();
    snapshot.meta_signed_url = urls.meta_signed_url();
    urls.set_wav_signed_url(base::Secret{});
    urls.set_meta_signed_url(base::Secret{});
  });
  // A step of its own, so a failure while handling the URLs does not keep the old client limits in
  // force.
  phase.step("client_limits", [&] {
    SessionClientSettings& urls = host.session_settings();
    urls.set_client_idle_timeout_s(std::nullopt);
    urls.set_client_max_duration_s(std::nullopt);
  });

  // Statistics of the session record.
  StopStatsSources sources;
  phase.step("stats_sources", [&] { sources = host.stats_sources(); });
  snapshot.krisp_nc_enabled_env = sources.krisp_nc_enabled_env;
  phase.step("krisp_stats", [&] {
    snapshot.krisp_stats = krisp_stats_at_stop(sources.noise_canceller_stats, sources.mic_krisp_active,
                                               sources.krisp_diagnostics.get(), sources.krisp_nc_enabled_env);
  });
  const std::shared_ptr<SessionStats>& stats = sources.session_stats;
  // `stats` points to the live record, so these writes are also what phase two sees through the
  // snapshot. Without a record the block is skipped.
  if (stats) {
    phase.step("spellcheck_audit",
               [&] { stats->spellcheck_audit = sorted_spellcheck_audit(sources.spellcheck_audit_entries.get()); });
    if (sources.phonetic_stats) stats->phonetic_stats = *sources.phonetic_stats;
    stats->structural_command_stats = sources.structural_command_stats;
    // The pre-inject hop is always active, so every session carries these.
    stats->no_auto_punct_stats = sources.no_auto_punct_stats;
  }

  // Extra statistics, in separately guarded pieces.
  const std::string& session_id = sources.session_id;
  Json extra = Json::object();
  try {
    if (const auto& vad = sources.vad_stats) {
      extra["vad_speech_ms"] = vad->speech_duration_ms;
      extra["vad_audio_frames"] = vad->audio_frames;
      extra["vad_signal_frames"] = vad->signal_frames;
      // Stored as whole thousandths, with ties going to the even number: a peak of 0.0625 gives
      // 62.5 and is stored as 62.
      extra["vad_peak_energy_milli"] = static_cast<std::int64_t>(base::round_half_even(vad->peak_energy * 1000.0));
      extra["vad_silero_speech_frames"] = vad->silero_speech_frames;
      const std::int64_t first_speech = vad->first_speech_frame_ts_ms;
      const std::int64_t first_token = sources.first_token_ts_ms;
      // Both stamps must be set and in order, else the key is left out. Speech at 1000 and a token
      // at 1350 give 350; a token at 900 gives no entry, not a negative delay.
      if (first_speech > 0 && first_token > 0 && first_token >= first_speech) {
        extra["stt_first_token_since_speech_ms"] = first_token - first_speech;
      }
    }
  } catch (...) {
    logger().debug("VAD stats capture failed\n{}", base::describe_failure(std::current_exception()));
    // Discards a half-written set of voice figures. Nothing else is in `extra` yet, so no other
    // statistics are lost.
    extra = Json::object();
  }
  phase.quiet_step("Session arm capture failed", [&] {
    const Json& arm = sources.session_arm_fields.get();
    if (arm.is_object()) {
      // A field with the same name as a voice figure replaces it, since these are written later.
      for (const auto& [key, value] : arm.items()) extra[key] = value;
    }
  });
  phase.quiet_step("Cut-mark stats capture failed", [&] { snapshot.cut_marks = host.take_cut_marks(client); });
  phase.quiet_step("Loop lag / ingest stats capture failed", [&] {
    extra["event_loop_lag"] = sources.loop_lag_summary.get();
    extra["pipeline_pressure"] = sources.pressure_summary.get();
    if (ingest_stats) {
      extra["websocket_audio_ingest"] = ingest_stats->get();
      logger().info("WebSocket audio ingest: {} (session_id={})", command_values::text_form(ingest_stats->get()),
                    session_id);
    }
  });
  phase.quiet_step("Commit backlog capture failed", [&] {
    if (!snapshot.emit_watchdog) return;
    const CommitBacklogTally tally = snapshot.emit_watchdog->backlog();
    // No samples means no backlog keys at all, which keeps "never measured" apart from a measured
    // depth of 0. Otherwise the mean is kept to two decimals: a total depth of 17 over 8 samples
    // is 2.125, stored as 2.12.
    if (tally.samples == 0) return;
    extra["commit_backlog_samples"] = tally.samples;
    extra["commit_backlog_max"] = tally.max_depth;
    extra["commit_backlog_mean"] = base::round_half_even(tally.mean_depth(), 2);
    logger().info("Commit backlog: max={} mean={:.2f} samples={} (session_id={})", tally.max_depth,
                  tally.mean_depth(), tally.samples, session_id);
  });
  snapshot.extra_stats = extra;

  // The snapshot and the hand-off to phase two.
  snapshot.session_id = session_id;
  snapshot.session_stats = stats;
  // Moves the snapshot away, so nothing below may read it.
  phase.step("start_phase_two", [&] { host.start_phase_two(std::move(snapshot)); });

  // Comes after the hand-off, so a session start waiting for the teardown goes on only once phase
  // two has been given its data. The cancellation error is thrown last for the same reason: thrown
  // earlier, it would leave that start waiting.
  phase.always("end_teardown", [&] { host.end_teardown(); });
  if (phase.cancelled()) base::throw_cancelled();
}

}  // namespace corvane

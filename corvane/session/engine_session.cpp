// Session start (the overlapped microphone and recognition start-up, the
// teardown wait and the recording start) and the session stop.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "base/failure.h"
#include "base/text_forms.h"
#include "base/unicode.h"
#include "corvane/commit/commit_intake.h"
#include "corvane/records/record_json.h"
#include "corvane/session/engine_commands.h"
#include "corvane/session/engine_commit.h"
#include "corvane/session/engine_commit_profile.h"
#include "corvane/session/engine_cut_marks.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_pre_inject.h"
#include "corvane/session/engine_tokens.h"

namespace corvane {

using engine_detail::logger;
using engine_detail::or_none;
using engine_detail::seconds;
namespace asio = boost::asio;

namespace {

constexpr const char* kSttStartFailure = "stt_start_failure";
constexpr const char* kSttStartUserMessage =
    "Failed to connect to transcription service. Check your network connection and try again.";
constexpr const char* kRecordingStartFailure = "recording_start_failure";
constexpr const char* kRecordingStartUserMessage =
    "Ovelin Dareduziv could not prepare secure recording storage. Restart the app and try again. If the problem "
    "continues, contact support.";
constexpr const char* kClientChangedMessage =
    "self._stt_client changed between _await_teardown_or_cancel() returning and this swap \u2014 an await must have "
    "been introduced in between, which breaks the no-concurrent-mutation invariant that _finalize_stopped_session's "
    "post-drain catch-up flush guard relies on";

// The error's type name, its operating-system error number and its Windows
// error code, each "None" when it carries none.
struct ErrorNumbers {
  std::string type = "None";
  std::string error_number = "None";
  std::string windows_code = "None";
};

ErrorNumbers error_numbers(const std::exception_ptr& error) {
  ErrorNumbers numbers;
  const std::string described = base::describe_failure(error);
  numbers.type = described.substr(0, described.find(": "));
  try {
    std::rethrow_exception(error);
  } catch (const std::system_error& e) {
    if (e.code().category() == std::generic_category() || e.code().category() == std::system_category()) {
      numbers.error_number = std::to_string(e.code().value());
    }
  } catch (...) {
  }
  return numbers;
}

// Throws `error` with `cause` attached (when there is one).
[[noreturn]] void raise_with_cause(const PipelineStartupError& error, const std::exception_ptr& cause) {
  if (cause) {
    try {
      std::rethrow_exception(cause);
    } catch (...) {
      std::throw_with_nested(error);
    }
  }
  throw error;
}

// A device map of the selection context for `pipeline.started`: absent when
// missing or empty.
JsonValue device_entry(const base::Json& context, std::string_view key) {
  const base::Json* value = record_json::member(context, key);
  if (!value || !value->is_object() || value->empty()) return JsonValue();
  return JsonValue(*value);
}

std::string text_entry(const base::Json& context, std::string_view key) {
  const base::Json* value = record_json::member(context, key);
  if (!value || value->is_null()) return "";
  if (value->is_string()) return value->get<std::string>();
  if (value->empty()) return "";
  return value->dump();
}

// One of the start's guarded resets. `call` goes to the engine's call probe
// first (tests make a reset fail there); a failure is logged at `level` as
// `message` with its description.
template <class F>
void guarded_start_step(const EngineServices& services, std::string_view call, base::log::Level level,
                        std::string_view message, F&& body) {
  try {
    if (services.call_probe) services.call_probe(call);
    body();
  } catch (...) {
    logger().log(level, "{}\n{}", message, base::describe_failure(std::current_exception()));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Session start

std::string Corvane::Impl::session_id_for(const std::string& dareduziv_uuid) const {
  if (dareduziv_uuid.empty()) return services.new_session_id();
  if (is_safe_session_id(dareduziv_uuid)) return dareduziv_uuid;
  // The id names the session's files: anything else is not used, nor logged.
  std::string generated = services.new_session_id();
  logger().warning(
      "dareduziv_uuid is not usable as a session id (1 to 64 of A-Z, a-z, 0-9, '_', '-'); using generated session "
      "id {}",
      generated);
  return generated;
}

asio::awaitable<void> Corvane::Impl::start_pipeline(StartPipelineArgs args) {
  // Duplicate guard; a start still setting up counts as running.
  if (lifecycle.pipeline_running || lifecycle.start_token) {
    logger().warning("Pipeline already running, ignoring duplicate session.start");
    co_return;
  }
  const base::CancelToken token;
  lifecycle.start_token = token;
  lifecycle.start_idle.clear();
  std::exception_ptr failure;
  try {
    co_await run_start(std::move(args), token);
  } catch (...) {
    failure = std::current_exception();
  }
  lifecycle.start_token.reset();
  lifecycle.start_idle.set();
  if (failure) std::rethrow_exception(failure);
}

asio::awaitable<void> Corvane::Impl::run_start(StartPipelineArgs args, base::CancelToken token) {
  // Wait for a stop still in its first phase, then for the stopped session
  // to drain, so that its last final still reaches its own take (typed,
  // and reconciled as its turn) instead of arriving once the new client has
  // replaced its own, as a stranger's token.
  co_await await_teardown_or_cancel(timings.teardown_wait_s, token);
  co_await await_stopped_sessions(token);
  // What the stopped take left: committed, or held for its final, under
  // the stopped session's numbering.
  commit_side->stop_flush.on_next_session_start();

  // Session options.
  if (args.auth_token && !args.auth_token->empty()) recognition.vestrel_auth_token = *args.auth_token;
  if (args.stt_mode && !args.stt_mode->empty()) {
    const SttMode parsed = stt_mode_parse(*args.stt_mode);
    if (parsed != recognition.stt_mode) {
      const auto found = recognition.stt_clients->classes.find(parsed);
      if (found == recognition.stt_clients->classes.end()) {
        logger().warning("No recognition client for STT mode {}; keeping {}", wire_value(parsed), wire_value(recognition.stt_mode));
      } else {
        logger().info("Switching STT mode dynamically for session: {} -> {}", wire_value(recognition.stt_mode), wire_value(parsed));
        recognition.stt_mode = parsed;
        recognition.stt_cls = &found->second;
      }
    }
  }
  audio.mic->set_krisp_enabled(!args.disable_krisp.value_or(false));
  const SttClient* remembered_client = recognition.stt_client.get();
  replace_colon_command_mode(*this, args.colon_command_mode, args.cerner_section_demo);
  text.literal_transcript = args.literal_transcript;
  text.command_processor->set_enabled(!text.literal_transcript);
  publish_pre_inject_commands(*this);
  if (text.literal_transcript) {
    logger().info("Literal transcript mode ON \u2014 voice-command replacements disabled for this session");
  }
  text.no_auto_punct_active = args.no_auto_punctuation;
  text.last_sync_command_tail_word.reset();

  // The per-session resets of the text components: one that fails is
  // logged and leaves its component as it was, and the session starts.
  guarded_start_step(services, "inject_context.clear", base::log::Level::debug, "inject_context.clear failed", [this] {
    // A new hold has injected nothing yet; the reading on screen stays.
    text.caret_tracker.clear_session_injections();
  });
  guarded_start_step(services, "post_processor.reset", base::log::Level::warning, "post_processor.reset failed", [this] {
    // A new press continues the clause still on screen.
    text.post_processor->reset();
    const std::u32string caret_before = text.caret_tracker.context_for_commit().text_before();
    if (!base::unicode::strip(caret_before).empty()) text.post_processor->restore_prior_hold_tail(caret_before);
  });
  guarded_start_step(services, "pre_inject.reset_session", base::log::Level::debug, "pre-inject reset_session failed",
                     [this] { commit_side->reset_pre_inject_formatter(); });
  cut_marks->press_started();
  text.formatter->no_auto_punctuation = text.no_auto_punct_active;
  text.post_processor->no_auto_punctuation = text.no_auto_punct_active;
  audio.use_websocket_audio = args.use_websocket_audio;
  const bool phone_audio = audio.use_websocket_audio;

  logger().info("Starting audio pipeline (source={}, request_id={}, start_attempt_id={})...",
                phone_audio ? "websocket" : "microphone", or_none(args.request_id), or_none(args.start_attempt_id));

  // Per-session counters.
  reporting.session_stats = std::make_shared<SessionStats>();
  reporting.spellcheck_audit.reset();

  // The session id.
  const std::string session_id = session_id_for(args.dareduziv_uuid);
  session.session_id = session_id;
  text.context_ring.session_id = session_id;
  text.buffer_mgr->set_session_id(session_id);

  // The session's own turn-timing tracker, before its recognition client
  // is made; a stop still finishing keeps the previous one.
  turn_timings.start_session(session_id);
  stamp_turn_timing_arm(*this);

  // A fresh recognition client; nothing may have replaced the old one
  // since the teardown wait.
  if (recognition.stt_client.get() != remembered_client) throw std::logic_error(kClientChangedMessage);
  recognition.stt_client = make_stt_client();
  recognition.stt_client->set_session_id(session_id);
  recognition.stt_client->set_build_info(args.build_channel);
  refresh_stt_mode_attributes();
  // A fresh gate and watchdog over the new client; a stopped session's
  // commits keep theirs.
  commit_side->start_session(recognition.stt_client);
  token_path->reset_turns();

  // A list left open by the stopped take (a deferred stop keeps it until
  // that take's final) is not the new take's.
  text.list_tracker.reset();
  session.pause_state = PauseState::SPEAKING;
  audio.vad_pipeline->reset();
  const double capture_live_t0 = services.monotonic_s();

  // A primed ring keeps the audio captured before the start.
  if (audio.capture_primed) {
    logger().info("Keeping ring buffer across session.start (capture already primed)");
    cancel_prime_capture_ttl();
    audio.capture_primed = false;
  } else {
    audio.ring_buffer.reset();
  }

  if (audio.krisp_nc) audio.krisp_nc->reset();
  restart_pressure_watch();
  if (phone_audio) audio.ws_audio_ingest->start();
  if (!phone_audio) audio.ring_buffer.arm_capture_live(capture_live_t0);

  // Microphone and recognition in parallel; either failure is unwound.
  base::TaskHandle stt_task = co_await begin_stt_and_audio_feed(phone_audio, token);

  // From here a failure (a cancellation included) unwinds both sides,
  // so that a failed or cancelled start never leaves the microphone
  // capturing. The recording start unwinds its own failure.
  std::optional<std::int64_t> capture_live_ms;
  std::exception_ptr failure;
  bool unwound = false;
  try {
    if (!phone_audio) {
      const double timeout_s = timings.capture_live_timeout_s;
      capture_live_ms = co_await run_blocking<std::optional<std::int64_t>>(
          [this, timeout_s] { return audio.ring_buffer.await_capture_live(timeout_s); }, token);
      logger().info(
          "capture_live_gate capture_live_ms={} mic_running={} (pipeline.started waits for first ring write when "
          "possible)",
          capture_live_ms ? std::to_string(*capture_live_ms) : std::string("timeout"),
          base::bool_text(audio.mic->is_running()));
      // A capture that never went live and does not run would leave the
      // session silent.
      if (!capture_live_ms && !audio.mic->is_running()) {
        throw std::runtime_error("the microphone opened but does not capture");
      }
    }
    try {
      co_await start_session_recording_or_raise(stt_task, phone_audio);
    } catch (const PipelineStartupError&) {
      unwound = true;
      throw;
    }
    token.throw_if_cancelled();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (!unwound) co_await unwind_started_session(stt_task, phone_audio);
    std::rethrow_exception(failure);
  }

  // On the limits' clock, which tests replace.
  presence.last_stt_token_time = services.monotonic_s();
  presence.session_start_time = presence.last_stt_token_time;
  recognition.first_token_ts_ms = 0;

  // The session's tasks.
  std::vector<base::TaskHandle> started;
  started.push_back(lifecycle.session_tasks.spawn("vad", [vad = audio.vad_pipeline.get()](base::CancelToken t) { return vad->run(t); }));
  started.push_back(stt_task);
  started.push_back(lifecycle.session_tasks.spawn(
      "loop_lag", [monitor = reporting.loop_lag.get()](base::CancelToken t) { return monitor->run(t); }));
  started.push_back(lifecycle.session_tasks.spawn(
      "pressure", [monitor = reporting.pressure_monitor.get()](base::CancelToken t) { return monitor->run(t); }));
  token_path->start_session();
  if (recognition.max_age_backstop_enabled) started.push_back(token_path->spawn_max_age_timer(lifecycle.session_tasks));
  lifecycle.tasks = std::move(started);
  lifecycle.pipeline_running = true;
  presence.limits->on_session_started();

  // Pipeline.started goes out before the command's response.
  const base::Json context = phone_audio ? base::Json::object() : audio.mic->selection_context();
  PipelineStartedEvent fields;
  fields.request_id = args.request_id;
  fields.start_attempt_id = args.start_attempt_id;
  fields.requested_device = device_entry(context, "requested_device");
  fields.resolved_device = device_entry(context, "resolved_device");
  fields.opened_device = device_entry(context, "opened_device");
  fields.fallback_reason = text_entry(context, "fallback_reason");
  fields.capture_live_ms = capture_live_ms;
  event_bus->emit_pipeline_started(session_id, fields);

  std::string opened_name = "none";
  if (const base::Json& opened = fields.opened_device.get(); opened.is_object()) {
    if (const base::Json* name = record_json::member(opened, "device_name"); name && name->is_string() &&
                                                                               !name->get<std::string>().empty()) {
      opened_name = name->get<std::string>();
    }
  }
  logger().info("Audio pipeline started (request_id={}, start_attempt_id={}, opened_device={}, capture_live_ms={})",
                or_none(args.request_id), or_none(args.start_attempt_id), opened_name,
                capture_live_ms ? std::to_string(*capture_live_ms) : std::string("n/a"));
  if (!phone_audio) schedule_endpoint_volume_normalize("session_start");
}

asio::awaitable<base::TaskHandle> Corvane::Impl::begin_stt_and_audio_feed(bool phone_audio, base::CancelToken token) {
  const double t0 = services.monotonic_s();
  const auto elapsed_ms = [this, t0] { return (services.monotonic_s() - t0) * 1000.0; };
  // The recognition task starts connecting at once.
  const std::shared_ptr<SttClient> client = recognition.stt_client;
  base::TaskHandle stt_task = lifecycle.session_tasks.spawn(
      "stt", [client, ring = &audio.ring_buffer](base::CancelToken t) { return client->run(*ring, std::move(t)); });

  if (phone_audio) {
    logger().info("Mic capture skipped \u2014 using WebSocket audio from phone");
    co_return stt_task;
  }

  // A microphone stop that its stop phase gave up waiting for may still
  // run on the audio thread: the capture is looked at only once it has
  // ended, so that it cannot close the stream under this session. The
  // blocking open runs on the audio thread.
  MicCapture* const capture = audio.mic.get();
  std::exception_ptr mic_error;
  bool already_capturing = false;
  try {
    co_await await_mic_stops(token);
    already_capturing = audio.mic->is_running();
    if (!already_capturing) co_await run_on_audio_thread([capture] { capture->start(); }, token);
  } catch (...) {
    mic_error = std::current_exception();
  }
  if (already_capturing) {
    logger().info("Mic already capturing (prime) \u2014 STT handshake only ({:.0f}ms)", elapsed_ms());
    co_return stt_task;
  }

  // Microphone failure or cancellation: the recognition side is undone.
  if (mic_error) {
    logger().warning("Microphone open failed after {:.0f}ms \u2014 cancelling STT startup", elapsed_ms());
    if (base::is_cancellation(mic_error)) {
      // The open may still complete on the audio thread; the stop queued
      // behind it keeps a cancelled start from leaving capture running.
      submit_to_audio_thread([capture] { capture->stop(false); }, [](std::exception_ptr error) {
        if (error) logger().debug("Mic stop after cancelled start raised\n{}", base::describe_failure(error));
      });
    }
    co_await cancel_startup_stt_task(stt_task);
    std::rethrow_exception(mic_error);
  }

  // The recognition side ended during the open.
  if (stt_task.done() && !stt_task.cancelled()) {
    const std::exception_ptr stt_error = stt_task.error();
    try {
      co_await run_on_audio_thread([capture] { capture->stop(false); });
    } catch (...) {
      logger().debug("Mic stop after STT startup failure raised\n{}",
                     base::describe_failure(std::current_exception()));
    }
    const PipelineStartupError error(
        kSttStartFailure, kSttStartUserMessage,
        "STT failed during parallel startup: " + (stt_error ? base::failure_message(stt_error) : "STT exited early"));
    raise_with_cause(error, stt_error);
  }

  logger().info("Parallel startup complete: mic open + STT handshake overlapped ({:.0f}ms)", elapsed_ms());
  co_return stt_task;
}

asio::awaitable<void> Corvane::Impl::cancel_startup_stt_task(base::TaskHandle stt_task) {
  recognition.stt_client->request_stop();
  stt_task.cancel();
  const bool ended = co_await stt_task.wait(seconds(timings.stt_startup_cancel_wait_s));
  if (ended && stt_task.error() && !stt_task.cancelled()) {
    logger().debug("STT task raised during startup cancel\n{}", base::describe_failure(stt_task.error()));
  }
}

asio::awaitable<void> Corvane::Impl::unwind_started_session(base::TaskHandle stt_task, bool phone_audio) {
  co_await cancel_startup_stt_task(stt_task);
  if (phone_audio) co_return;
  MicCapture* const capture = audio.mic.get();
  try {
    co_await run_on_audio_thread([capture] { capture->stop(false); });
  } catch (...) {
    logger().debug("Mic stop after a failed start raised\n{}", base::describe_failure(std::current_exception()));
  }
}

asio::awaitable<void> Corvane::Impl::await_teardown_or_cancel(double timeout_s, base::CancelToken token,
                                                              TeardownWaiter waiter) {
  if (stopping.teardown_complete.is_set()) co_return;
  const bool shutdown = waiter == TeardownWaiter::shutdown;
  logger().info("Waiting for in-progress pipeline teardown before {}\u2026", shutdown ? "shutting down" : "starting");
  const base::AsyncEvent complete = stopping.teardown_complete;
  if (co_await complete.wait(seconds(timeout_s), token)) co_return;
  if (stopping.teardown_token && !complete.is_set()) {
    logger().warning("Pipeline teardown still running after {:.1f}s \u2014 force-cancelling stale teardown before {}",
                     timeout_s, shutdown ? "shutting down" : "reusing shared STT client state");
    stopping.teardown_token->cancel();
    // The cancelled phase sets the event on its way out.
    co_await complete.wait(seconds(timings.cancel_grace_s), token);
  } else {
    logger().warning("Pipeline teardown timed out; starting new session anyway");
  }
}

asio::awaitable<void> Corvane::Impl::await_stopped_sessions(base::CancelToken token) {
  const std::vector<base::TaskHandle> draining = stopping.finalize_tasks.tasks();
  if (draining.empty()) co_return;
  logger().info("Waiting for {} stopped session(s) to drain before starting\u2026", draining.size());
  const auto deadline = std::chrono::steady_clock::now() + seconds(timings.previous_stop_wait_s);
  for (const base::TaskHandle& stopped : draining) {
    const base::SteadyDuration left =
        std::max(deadline - std::chrono::steady_clock::now(), base::SteadyDuration::zero());
    if (!co_await stopped.wait(left, token)) {
      logger().warning("A stopped session still drains after {:.1f}s \u2014 starting anyway",
                       timings.previous_stop_wait_s);
      co_return;
    }
  }
}

asio::awaitable<void> Corvane::Impl::start_session_recording_or_raise(base::TaskHandle stt_task, bool phone_audio) {
  if (!audio.recorder) co_return;
  std::exception_ptr failure;
  try {
    audio.recorder->start(session.session_id, audio.mic->capture_rate());
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    co_await cancel_startup_stt_task(stt_task);
    if (!phone_audio) {
      MicCapture* const capture = audio.mic.get();
      try {
        co_await run_on_audio_thread([capture] { capture->stop(false); });
      } catch (...) {
        logger().debug("Mic stop after recording startup failure raised\n{}",
                       base::describe_failure(std::current_exception()));
      }
    }
    const ErrorNumbers numbers = error_numbers(failure);
    const PipelineStartupError error(kRecordingStartFailure, kRecordingStartUserMessage,
                                     "Session recording initialization failed (error=" + numbers.type +
                                         ", errno=" + numbers.error_number + ", winerror=" + numbers.windows_code +
                                         ")");
    raise_with_cause(error, failure);
  }
  if (!reporting.wav_signed_url_.empty()) {
    logger().info("Session recording started \u2014 will upload via signed URL");
  } else {
    logger().info("Session recording started \u2014 local only (no signed URL)");
  }
}

// ---------------------------------------------------------------------------
// Session stop

// Phase one makes the shared state safe for the next session at once and
// hands the stopped session to phase two, the detached "session_finalize"
// task that sends `session.stats` and then `pipeline.stopped`.
asio::awaitable<void> Corvane::Impl::stop_pipeline(std::string request_id) {
  const base::CancelToken token;
  // Only a running session's stop records its task; phase one ignores the
  // other stops.
  if (lifecycle.pipeline_running) stopping.teardown_token = token;
  TeardownHost& host = *stopping.stop_host;
  // Named, not a prvalue inside the co_await (g++ 12).
  const StopTimings stop_timings = timings.stop;
  co_await stop_pipeline_phase_one(host, std::move(request_id), token, stop_timings);
}

}  // namespace corvane

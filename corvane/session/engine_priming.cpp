// Capture priming ahead of a press, microphone selection with its warm-up
// and input level, and the engine's hand-overs to the audio thread.
#include <fmt/format.h>

#include "base/failure.h"
#include "corvane/audio/mic_primer.h"
#include "corvane/config/config.h"
#include "corvane/records/record_json.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_records.h"

namespace corvane {

using engine_detail::logger;
using engine_detail::seconds;
namespace asio = boost::asio;

namespace {

base::Json prime_result(bool success, base::Json warm_resume, base::Json already_running,
                        const std::string* error = nullptr) {
  base::Json result = base::Json::object();
  result["success"] = success;
  result["warm_resume"] = std::move(warm_resume);
  result["already_running"] = std::move(already_running);
  if (error) result["error"] = *error;
  return result;
}

void log_endpoint_volume_result(const std::exception_ptr& error, const audio::EndpointVolumeWriteResult& result,
                                const std::string& endpoint_id, const std::string& reason, double target_scalar) {
  if (error) {
    logger().warning("mic_auto_level writer raised reason={}\n{}", reason, base::describe_failure(error));
    return;
  }
  if (auto line = audio::describe_write_result(result, endpoint_id, reason, target_scalar)) {
    logger().log(line->level, "{}", line->message);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Hand-overs to other threads

Corvane::Impl::LoopPoster Corvane::Impl::loop_poster() {
  return [gate = loop_gate, executor = loop.get_executor()](std::function<void()> fn) {
    std::lock_guard lock(gate->mutex);
    if (gate->open) asio::post(executor, std::move(fn));
  };
}

bool Corvane::Impl::submit_to_audio_thread(std::function<void()> fn,
                                           std::function<void(std::exception_ptr)> on_done) {
  return audio.audio_thread->submit(std::move(fn), [post = loop_poster(), on_done = std::move(on_done)](
                                                 std::exception_ptr error) mutable {
    post([on_done = std::move(on_done), error] {
      if (on_done) on_done(error);
    });
  });
}

asio::awaitable<void> Corvane::Impl::run_on_audio_thread(std::function<void()> fn, base::CancelToken token,
                                                         std::function<void()> on_settled) {
  base::AsyncEvent done;
  auto error = std::make_shared<std::exception_ptr>();
  const bool queued =
      submit_to_audio_thread(std::move(fn), [done, error, on_settled](std::exception_ptr e) mutable {
        *error = e;
        if (on_settled) on_settled();
        done.set();
      });
  if (!queued) {
    if (on_settled) on_settled();
    throw std::runtime_error("AudioThread is not running");
  }
  co_await done.wait(std::nullopt, std::move(token));
  if (*error) std::rethrow_exception(*error);
}

asio::awaitable<void> Corvane::Impl::stop_mic_on_audio_thread(bool hold_warm, base::CancelToken token) {
  MicCapture* const capture = audio.mic.get();
  ++audio.mic_stops_pending;
  audio.mic_stops_idle.clear();
  // Named: see run_on_audio_thread.
  std::function<void()> stop = [capture, hold_warm] { capture->stop(hold_warm); };
  std::function<void()> settled = [this] {
    if (--audio.mic_stops_pending == 0) audio.mic_stops_idle.set();
  };
  co_await run_on_audio_thread(std::move(stop), std::move(token), std::move(settled));
}

asio::awaitable<void> Corvane::Impl::await_mic_stops(base::CancelToken token) {
  if (audio.mic_stops_idle.is_set()) co_return;
  logger().info("Waiting for the previous microphone stop before opening\u2026");
  const base::AsyncEvent idle = audio.mic_stops_idle;
  if (co_await idle.wait(seconds(timings.teardown_wait_s), std::move(token))) co_return;
  throw std::runtime_error(
      fmt::format("the previous microphone stop is still running after {:.1f}s", timings.teardown_wait_s));
}

// ---------------------------------------------------------------------------
// Priming

asio::awaitable<base::Json> Corvane::Impl::prime_capture() {
  if (lifecycle.pipeline_running) {
    logger().info("mic_prime_capture rejected reason=pipeline_running");
    const std::string error = "pipeline_running";
    co_return prime_result(false, nullptr, nullptr, &error);
  }
  // Never overlap a stop's first phase.
  co_await await_teardown_or_cancel(timings.teardown_wait_s, base::CancelToken());

  base::Json result;
  std::exception_ptr failure;
  try {
    result = co_await prime_on_audio_thread();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (base::is_cancellation(failure)) std::rethrow_exception(failure);
    std::string message = base::failure_message(failure);
    logger().warning("mic_prime_capture failed: {}", message);
    co_return prime_result(false, false, false, &message);
  }

  // A running capture starts (or restarts) its time-to-live.
  const base::Json* success = record_json::member(result, "success");
  if (success && success->is_boolean() && success->get<bool>()) {
    audio.capture_primed = true;
    cancel_prime_capture_ttl();
    audio.prime_capture_ttl_task = lifecycle.background_tasks.spawn(
        "prime_capture_ttl", [this](base::CancelToken token) { return prime_capture_ttl_expired(std::move(token)); });
  }
  co_return result;
}

asio::awaitable<base::Json> Corvane::Impl::prime_on_audio_thread() {
  auto result = std::make_shared<base::Json>();
  // Named: see run_on_audio_thread.
  std::function<void()> prime = [this, result] { *result = audio::MicCapturePrimer(*audio.mic, audio.ring_buffer).prime(); };
  co_await run_on_audio_thread(std::move(prime));
  base::Json primed = std::move(*result);
  co_return primed;
}

void Corvane::Impl::cancel_prime_capture_ttl() {
  const base::TaskHandle task = std::exchange(audio.prime_capture_ttl_task, base::TaskHandle());
  if (task.valid() && !task.done()) task.cancel();
}

asio::awaitable<void> Corvane::Impl::prime_capture_ttl_expired(base::CancelToken token) {
  bool cancelled = false;
  try {
    co_await base::sleep_for(seconds(timings.prime_capture_ttl_s), token);
  } catch (...) {
    cancelled = true;
  }
  if (cancelled) co_return;
  // A start under way is about to take the prime (it may be waiting for a
  // stopped session's drain): the capture goes on until it has ended, and
  // is held warm only when that start did not take it.
  if (lifecycle.start_token) {
    logger().info("mic_prime_capture TTL expired during a start \u2014 keeping the capture for it");
  }
  try {
    while (lifecycle.start_token) co_await lifecycle.start_idle.wait(std::nullopt, token);
  } catch (...) {
    co_return;
  }
  // A start that consumed the prime, or a stop, leaves the microphone alone
  // even when its cancel came too late.
  if (lifecycle.pipeline_running || !audio.capture_primed) co_return;
  logger().info("mic_prime_capture TTL expired \u2014 returning capture to warm hold");
  audio.capture_primed = false;
  try {
    co_await stop_mic_on_audio_thread(true, token);
  } catch (...) {
    if (!base::is_cancellation(std::current_exception())) {
      logger().debug("prime TTL warm-hold stop failed\n{}", base::describe_failure(std::current_exception()));
    }
  }
}

// ---------------------------------------------------------------------------
// Microphone selection

void Corvane::Impl::on_mic_status(const std::string& status) {
  if (audio.mic_status) audio.mic_status->on_status(status);
}

void Corvane::Impl::on_mic_device_selected() {
  schedule_native_prewarm();
  schedule_endpoint_volume_normalize("device_selected");
}

void Corvane::Impl::schedule_native_prewarm() {
  if (!audio.audio_thread->is_alive()) return;
  MicCapture* const capture = audio.mic.get();
  const bool queued = submit_to_audio_thread([capture] { capture->prewarm(); }, [](std::exception_ptr error) {
    if (error) logger().debug("Native mic prewarm raised\n{}", base::describe_failure(error));
  });
  if (!queued) logger().debug("Failed to schedule native mic prewarm\nstd::runtime_error: AudioThread is not running");
}

void Corvane::Impl::schedule_endpoint_volume_normalize(const std::string& reason) {
  const std::string endpoint_id(strip_whitespace(audio.mic->windows_endpoint_id().value_or("")));
  if (endpoint_id.empty() || !audio.audio_thread->is_alive()) return;
  audio::EndpointVolumeWriter* const writer = audio.endpoint_volume_writer.get();
  auto result = std::make_shared<audio::EndpointVolumeWriteResult>();
  const double target = audio::RECOMMENDED_ENDPOINT_VOLUME_SCALAR;
  const bool queued = submit_to_audio_thread(
      [writer, endpoint_id, result, target] { *result = writer->ensure_minimum_level(endpoint_id, target, true); },
      [result, endpoint_id, reason, target](std::exception_ptr error) {
        log_endpoint_volume_result(error, *result, endpoint_id, reason, target);
      });
  if (!queued) {
    logger().warning("mic_auto_level schedule failed reason={}\nstd::runtime_error: AudioThread is not running",
                     reason);
  }
}

}  // namespace corvane

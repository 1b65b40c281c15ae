// The engine's outer lifecycle: start, the wait for the shut-down, the one
// full stop, the app's engine.shutdown and the signal-driven run.
#include "corvane/session/engine_lifecycle.h"

#include <csignal>
#include <exception>
#include <utility>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/failure.h"
#include "corvane/postedit/llm_proxy_client.h"
#include "corvane/session/engine_commit.h"
#include "corvane/session/engine_impl.h"

namespace corvane {

using engine_detail::logger;
using engine_detail::seconds;
namespace asio = boost::asio;

asio::awaitable<void> Corvane::Impl::start() {
  // Bind the loop, the ring's wake-ups and a fresh shut-down event.
  lifecycle.loop_bound = true;
  audio.ring_buffer.bind_loop(loop);
  lifecycle.shutdown_event.emplace(false);
  logger().info("Starting corvane (session={})", session.session_id);

  // The server accepts connections from here on, also while the model loads.
  ws_server->start();
  if (ws_port == 0) ws_port = ws_server->port();

  // The load runs on the worker pool, so that the loop keeps serving.
  logger().info("Loading VAD model...");
  co_await run_blocking<bool>([pipeline = audio.vad_pipeline.get()] {
    pipeline->load_model();
    return true;
  });

  event_bus->emit_session_created(session);
  logger().info("Corvane ready \u2014 listening on ws://{}:{} (pipeline idle, waiting for session.start)", ws_host,
                ws_port);
}

asio::awaitable<void> Corvane::Impl::wait_for_shutdown() {
  if (!lifecycle.shutdown_event) co_return;
  const base::AsyncEvent event = *lifecycle.shutdown_event;
  co_await event.wait(std::nullopt, lifecycle.shutdown_wait_token);
}

// A start that is still setting up when the engine shuts down is cancelled
// and given a bounded time to unwind, so that it cannot open the microphone
// after the final microphone stop below.
asio::awaitable<void> Corvane::Impl::cancel_start_in_progress() {
  if (!lifecycle.start_token) co_return;
  lifecycle.start_token->cancel();
  const base::AsyncEvent idle = lifecycle.start_idle;
  if (!co_await idle.wait(seconds(timings.start_unwind_wait_s))) {
    logger().warning("Session start still unwinding after {:.1f}s \u2014 continuing shutdown",
                     timings.start_unwind_wait_s);
  }
}

double stop_bound_s(const EngineTimings& t) {
  const StopTimings& first_phase = t.stop;
  // A drain waits its time-out, then the cancelled tasks' grace.
  const auto drain = [&t](double timeout_s) { return timeout_s + t.cancel_grace_s; };
  const double before_the_session = t.start_unwind_wait_s + drain(t.teardown_wait_s);
  const double session_first_phase = Corvane::POST_STOP_MIC_KEEP_OPEN_S + first_phase.mic_warm_stop_wait_s +
                                     first_phase.session_task_cancel_wait_s + first_phase.phone_ingest_stop_wait_s;
  const double finalisations_and_uploads = drain(t.task_drain_timeout_s) + drain(t.task_drain_timeout_s);
  const double ui_link = t.ws_close_timeout_s + t.ws_worker_drain_timeout_s + drain(t.ws_worker_drain_timeout_s);
  const double tasks_and_audio =
      drain(t.cancel_grace_s) + drain(t.cancel_grace_s) + t.audio_thread_join_s + t.ingest_stop_timeout_s;
  return before_the_session + session_first_phase + finalisations_and_uploads + ui_link + tasks_and_audio;
}

asio::awaitable<void> Corvane::Impl::stop() {
  // Only the first call runs the teardown, also when calls overlap.
  if (lifecycle.stopped) {
    logger().debug("Engine already stopped, ignoring repeat stop()");
    co_return;
  }
  lifecycle.stopped = true;
  logger().info("Stopping corvane...");

  // The running session's stop. A stop whose first phase still runs (a
  // session.stop just before the shut-down) hands its session to the
  // finalisation only when that phase ends: waiting for it puts the
  // finalisation among those drained below, so that the session's last
  // events and its upload go out before the server closes.
  co_await cancel_start_in_progress();
  co_await await_teardown_or_cancel(timings.teardown_wait_s, base::CancelToken(), TeardownWaiter::shutdown);
  co_await stop_pipeline("");

  // Detached session work, bounded.
  co_await stopping.finalize_tasks.drain(seconds(timings.task_drain_timeout_s), seconds(timings.cancel_grace_s));
  co_await stopping.upload_tasks.drain(seconds(timings.task_drain_timeout_s), seconds(timings.cancel_grace_s));
  if (reporting.uploader) reporting.uploader->shutdown();

  // The proxy client: no request starts any more, the loop's session
  // closes, the commit workers end, and only then the blocking client they
  // used closes (also when ending the workers failed).
  if (services.vestrel_llm) {
    services.vestrel_llm->finish();
    co_await services.vestrel_llm->close();
  }
  try {
    if (commit_side) commit_side->stop_workers();
  } catch (...) {
    logger().debug("default executor shutdown raised; proceeding with close_sync\n{}",
                   base::describe_failure(std::current_exception()));
  }
  if (services.vestrel_llm) services.vestrel_llm->close_sync();

  if (recognition.warm_stt_pool) co_await recognition.warm_stt_pool->close_all();

  // The UI link: connections, then command work.
  if (ws_server) {
    base::AsyncEvent server_stopped;
    ws_server->stop([server_stopped]() mutable { server_stopped.set(); });
    co_await server_stopped.wait();
  }
  // Commands the router started detached (a session stop's first phase
  // among them) end before the audio machinery goes.
  co_await lifecycle.command_tasks.drain(seconds(timings.ws_worker_drain_timeout_s), seconds(timings.cancel_grace_s));

  // The stopped sessions' recognition tasks get a bounded drain of their
  // own; the engine's background work (a prime's time-to-live) is cancelled.
  co_await lifecycle.session_tasks.drain(seconds(timings.cancel_grace_s), seconds(timings.cancel_grace_s));
  lifecycle.background_tasks.cancel_all();
  co_await lifecycle.background_tasks.drain(seconds(timings.cancel_grace_s), seconds(timings.cancel_grace_s));

  // The final microphone stop releases the device.
  try {
    if (audio.audio_thread->is_alive()) co_await run_on_audio_thread([this] { audio.mic->stop(false); });
  } catch (...) {
    logger().debug("Final mic stop on AudioThread raised\n{}", base::describe_failure(std::current_exception()));
  }

  audio.audio_thread->shutdown(timings.audio_thread_join_s);
  if (audio.ws_audio_ingest->is_running()) audio.ws_audio_ingest->stop(timings.ingest_stop_timeout_s);
  audio.vad_pipeline->shutdown();

  logger().info("Corvane stopped");
  if (lifecycle.shutdown_event) lifecycle.shutdown_event->set();
}

asio::awaitable<void> Corvane::Impl::graceful_shutdown() {
  co_await base::sleep_for(seconds(timings.graceful_shutdown_delay_s));
  // The sequence runs as a task of its own: this one is a detached command
  // task, and the stop drains those.
  if (!lifecycle.shutdown_task.valid()) {
    lifecycle.shutdown_task = base::spawn_task(loop.get_executor(), "graceful_shutdown",
                                     [this](base::CancelToken) { return shutdown_sequence(); });
  }
}

asio::awaitable<void> Corvane::Impl::shutdown_sequence() {
  std::exception_ptr failure;
  try {
    co_await stop();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The app asked the engine to end: a teardown that failed part-way still
    // releases the process entry's wait, so that the process exits instead
    // of lingering.
    logger().log_failure(base::log::Level::error, failure, "Graceful shutdown failed\n{}",
                         base::describe_failure(failure));
  } else {
    logger().info("Graceful shutdown complete \u2014 exiting process");
  }
  if (lifecycle.shutdown_event) lifecycle.shutdown_event->set();
}

asio::awaitable<void> Corvane::Impl::run_forever() {
  co_await start();
  base::AsyncEvent stop_requested;
  asio::signal_set signals(loop);
  for (int signal_number : {SIGINT, SIGTERM}) {
    boost::system::error_code ec;
    signals.add(signal_number, ec);  // a platform without it: skipped
  }
  signals.async_wait([stop_requested](const boost::system::error_code& ec, int) mutable {
    if (ec) return;
    logger().info("Received shutdown signal");
    stop_requested.set();
  });
  std::exception_ptr failure;
  try {
    co_await stop_requested.wait(std::nullopt, lifecycle.shutdown_wait_token);
  } catch (...) {
    if (!base::is_cancellation(std::current_exception())) failure = std::current_exception();
  }
  boost::system::error_code ignored;
  signals.cancel(ignored);
  co_await stop();
  if (failure) std::rethrow_exception(failure);
}

void Corvane::Impl::detach_from_loop() {
  cancel_prime_capture_ttl();
  ws_server.reset();
  lifecycle.shutdown_event.reset();
}

// ---------------------------------------------------------------------------
// The free operations

asio::awaitable<void> start(Corvane& engine) { return engine.impl().start(); }
asio::awaitable<void> wait_for_shutdown(Corvane& engine) { return engine.impl().wait_for_shutdown(); }
asio::awaitable<void> stop(Corvane& engine) { return engine.impl().stop(); }
asio::awaitable<void> graceful_shutdown(Corvane& engine) { return engine.impl().graceful_shutdown(); }
asio::awaitable<void> run_forever(Corvane& engine) { return engine.impl().run_forever(); }
asio::awaitable<void> start_pipeline(Corvane& engine, StartPipelineArgs args) {
  return engine.impl().start_pipeline(std::move(args));
}
asio::awaitable<void> stop_pipeline(Corvane& engine, std::string request_id) {
  return engine.impl().stop_pipeline(std::move(request_id));
}
asio::awaitable<base::Json> prime_capture(Corvane& engine) { return engine.impl().prime_capture(); }

}  // namespace corvane

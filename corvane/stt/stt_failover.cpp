/*
 * Runs the primary recognition client and, if it reports a terminal failure, goes on with the
 * fallback inside the same run() call. The primary's callback writes its failure into a shared
 * slot; run() reads that slot once the primary's run has returned and hands over to
 * run_fallback(), which switches active_, passes on the unconfirmed audio, tells the listener and
 * runs the fallback. With a skip_primary verdict the fallback is run straight away. Session
 * settings go to both children beforehand, so the fallback is configured by the time it is needed.
 */
#include "corvane/stt/stt_failover.h"

#include <cctype>
#include <exception>

#include "base/failure.h"
#include "base/json.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "corvane/config/config.h"

namespace corvane {

namespace asio = boost::asio;

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.stt_failover");
  return log;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char matters: std::tolower is undefined for negative values other than
  // EOF, which a signed char can hold.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// The mapping has one step and no cycle: ASSEMBLY gives MISTRAL, while MISTRAL gives nothing, so a
// fallback has no fallback of its own.
std::optional<SttMode> resolve_failover_mode(SttMode mode) {
  if (!env_bool(STT_FAILOVER_ENABLED_ENV, true)) return std::nullopt;
  if (mode == SttMode::ASSEMBLY) return SttMode::MISTRAL;
  return std::nullopt;
}

// active_ is initialised from the members, not from options, whose skip_primary has been moved
// from by then. This relies on the clients and skip_primary_ being declared before active_. The
// callback captures the shared slot rather than this, so it can still write after this object is
// gone.
FailoverSttClient::FailoverSttClient(std::shared_ptr<StreamingSttClient> primary,
                                     std::shared_ptr<StreamingSttClient> fallback, FailoverSttClientOptions options)
    : primary_(std::move(primary)),
      fallback_(std::move(fallback)),
      primary_mode_(options.primary_mode),
      fallback_mode_(options.fallback_mode),
      on_failover_(std::move(options.on_failover)),
      skip_primary_(std::move(options.skip_primary)),
      active_(skip_primary_ ? fallback_.get() : primary_.get()) {
  // The last report wins.
  primary_->set_on_terminal_failure([captured = primary_failure_](const SttFailure& failure) { *captured = failure; });
}

// Before the switch the callback is not stored, so switching later does not hand it to the
// fallback.
void FailoverSttClient::set_on_terminal_failure(SttFailureCallback callback) {
  // The primary's failures reach the engine only through the listener.
  if (failed_over()) fallback_->set_on_terminal_failure(std::move(callback));
}

asio::awaitable<void> FailoverSttClient::run(audio::AudioRingBuffer& ring, base::CancelToken token) {
  if (skip_primary_) {
    co_await run_fallback(ring, *skip_primary_, false, token);
    co_return;
  }
  // An error or cancellation of the primary's run ends the session's run
  // as it would without failover.
  co_await primary_->run(ring, token);
  // Copied out of the shared slot: run_fallback() holds a reference across its suspension, and a
  // late report by the primary could overwrite the slot meanwhile.
  const std::optional<SttFailure> failure = *primary_failure_;
  // A failure captured while a stop was requested is dropped.
  if (!failure || stop_requested_) co_return;
  co_await run_fallback(ring, *failure, true, token);
}

asio::awaitable<void> FailoverSttClient::run_fallback(audio::AudioRingBuffer& ring, const SttFailure& failure,
                                                      bool primary_ran, base::CancelToken token) {
  // Nothing below suspends until the fallback's run: a stop cannot fall
  // between the switch and the start.
  active_.store(fallback_.get());
  // Set before run() so that the fallback knows where the session came from when it starts.
  fallback_->set_failover_from(lower(wire_value(primary_mode_)));
  if (primary_ran) {
    // What the primary sent but never got transcribed would otherwise be
    // gone: the fallback reads on where the primary stopped.
    fallback_->seed_unconfirmed_audio(primary_->unconfirmed_audio());
  }
  logger().warning("STT failover {} -> {} after terminal failure code={} reason={} attempts={} detail={}",
                   wire_value(primary_mode_), wire_value(fallback_mode_), base::log_clip(failure.code),
                   base::log_clip(failure.reason), failure.attempts, base::log_clip(failure.detail));
  // The log line above is written first, so the switch is on record even if the listener throws.
  notify_failover(failure);
  co_await fallback_->run(ring, std::move(token));
}

// A std::exception from the listener is logged and goes no further, so the fallback still starts.
void FailoverSttClient::notify_failover(const SttFailure& failure) {
  if (!on_failover_) return;
  try {
    on_failover_(primary_mode_, fallback_mode_, failure);
  } catch (const std::exception&) {
    logger().error("STT failover listener raised\n{}", base::describe_failure(std::current_exception()));
  }
}

// The flag is set before the children are told, so when the primary's run returns because of the
// stop, run() sees it and does not start the fallback. Both children are told, whichever is
// active.
void FailoverSttClient::request_stop() {
  stop_requested_ = true;
  primary_->request_stop();
  fallback_->request_stop();
}

template <class Call>
void FailoverSttClient::fan_out(const Call& call) {
  call(*primary_);
  call(*fallback_);
}

// The lambdas here and below pass the captured value as an lvalue. Moving it would leave the
// fallback, which is called second, with a moved-from value.
void FailoverSttClient::set_session_id(std::string session_id) {
  fan_out([&](StreamingSttClient& child) { child.set_session_id(session_id); });
}
void FailoverSttClient::set_build_info(std::string build_channel) {
  fan_out([&](StreamingSttClient& child) { child.set_build_info(build_channel); });
}
void FailoverSttClient::set_auth_token(base::Secret token) {
  fan_out([&](StreamingSttClient& child) { child.set_auth_token(token); });
}
void FailoverSttClient::reset() {
  fan_out([](StreamingSttClient& child) { child.reset(); });
}
void FailoverSttClient::set_vad_pause_sent_listener(std::function<void(const std::string&)> listener) {
  fan_out([&](StreamingSttClient& child) { child.set_vad_pause_sent_listener(listener); });
}
void FailoverSttClient::set_vad_pause_requested_listener(std::function<void(const base::Json&)> listener) {
  fan_out([&](StreamingSttClient& child) { child.set_vad_pause_requested_listener(listener); });
}

}  // namespace corvane

/*
 * Stands in for one press's recognition client while the socket that serves it may come from the
 * warm pool. run() acquires a connection, begins the press on it or starts it fresh, waits for the
 * press to end, and hands the connection back if this press still owns it. The other calls take
 * one of three routes: callbacks go to the press client and to the live client this press owns,
 * stop and voice-activity calls are dropped once another press owns the socket, and the rest go to
 * whichever client serves now. All three routes depend on connection_, which run() sets and a
 * failed reuse replaces.
 */
#include "corvane/stt/warm_stt_facade.h"

#include <exception>
#include <typeinfo>
#include <utility>

#include "base/demangle.h"
#include "base/json.h"
#include "base/log.h"

namespace corvane {

namespace asio = boost::asio;

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.warm_stt");
  return log;
}

}  // namespace

SttSegmentFacade::SttSegmentFacade(std::shared_ptr<WarmSegmentClient> press_client, WarmSttPool& pool)
    : press_client_(std::move(press_client)), pool_(pool) {}

// Until run() has stored a connection this is the press client. Afterwards it is the connection's
// client whoever owns it, and run() leaves the connection in place when it ends, so getters still
// answer after the press.
std::shared_ptr<WarmSegmentClient> SttSegmentFacade::serving_client() const {
  const std::shared_ptr<WarmSttConnection> connection = connection_.load();
  return connection ? connection->client() : press_client_;
}

// Returns null when another press owns the socket, and callers then drop their call. If press B
// has taken over the socket of press A, a late request_stop from A finds B as owner and does not
// stop B's audio. A null owner passes, since no other press holds the socket then.
std::shared_ptr<WarmSegmentClient> SttSegmentFacade::owned_client() const {
  const std::shared_ptr<WarmSttConnection> connection = connection_.load();
  if (!connection) return press_client_;
  const PressOwner owner = connection->owner();
  if (owner == this || owner == nullptr) return connection->client();
  return nullptr;
}

asio::awaitable<void> SttSegmentFacade::run(audio::AudioRingBuffer& ring, base::CancelToken token) {
  auto [acquired, reason] = pool_.acquire(press_client_);
  connection_.store(acquired);
  reuse_decision_ = std::string(reason);
  logger().info("STT press socket: {}", reuse_decision_);
  std::shared_ptr<WarmSttConnection> serving = acquired;
  std::exception_ptr failure;
  // Errors and cancellation are both held back here, so that the telemetry is saved and the socket
  // released before the caller sees them.
  try {
    // The connection that comes back differs from the acquired one when the reuse failed, so the
    // steps after this use serving, not acquired.
    if (reason == REUSE_REUSED) {
      serving = co_await begin_on_warm_socket(acquired, ring, token);
    } else {
      acquired->start(ring, this);
    }
    co_await serving->wait_press_end(token);
  } catch (...) {
    failure = std::current_exception();
  }
  // The socket's client opens another writer for the next press; this
  // press's statistics are read after that may have happened.
  segment_telemetry_ = serving->client()->latency_writer();
  // A newer press that took the socket over, or the pool that kept it
  // idle, decides its fate from here.
  if (serving->owner() == this) pool_.release(serving, !failure);
  // The same exception object goes on to the caller, so a cancellation still arrives as a
  // cancellation. The release above has already been told that the press failed.
  if (failure) std::rethrow_exception(failure);
}

asio::awaitable<std::shared_ptr<WarmSttConnection>> SttSegmentFacade::begin_on_warm_socket(
    std::shared_ptr<WarmSttConnection> connection, audio::AudioRingBuffer& ring, base::CancelToken token) {
  // The pooled socket may have dropped between the decision and the
  // segment_start send; the press must not lose its recognition to that.
  std::string failed_type;
  // Success returns the same connection. An ordinary failure falls through to the fresh socket
  // below the handler.
  try {
    co_await connection->begin_press(press_client_, ring, this, token);
    co_return connection;
  } catch (const std::exception& error) {
    // A cancelled press must end here; going on would open a new socket for a press that nobody
    // waits for.
    if (base::is_cancellation(error)) throw;
    // The type name is copied out because the exception may be gone once the handler ends, and the
    // log line comes after it.
    failed_type = base::demangled_name(typeid(error));
  }
  logger().warning("STT press socket: reuse failed ({}) \u2014 opening a fresh socket", failed_type);
  std::shared_ptr<WarmSttConnection> fresh = pool_.replace_failed(connection, press_client_);
  // Stored before start(), so calls arriving from now on resolve to the new connection and not to
  // the one that failed.
  connection_.store(fresh);
  reuse_decision_ = std::string(REUSE_FAILED);
  fresh->start(ring, this);
  co_return fresh;
}

// The press client gets the callback in any case, and the live client only when it is a different
// object and this press is its owner. A null owner is not enough here, unlike in owned_client(),
// so an idle pooled client is left alone. When the connection runs on the press client itself, the
// comparison keeps the callback from being set twice.
template <class Set>
void SttSegmentFacade::set_press_callback(const Set& set) {
  set(*press_client_);
  const std::shared_ptr<WarmSttConnection> connection = connection_.load();
  if (connection && connection->owner() == this && connection->client() != press_client_) set(*connection->client());
}

// The callback is captured by reference and copied into each client. Moving it would leave the
// second client with an empty one.
void SttSegmentFacade::set_on_token(SttTokenCallback callback) {
  set_press_callback([&](WarmSegmentClient& client) { client.set_on_token(callback); });
}
void SttSegmentFacade::set_on_status(SttStatusCallback callback) {
  set_press_callback([&](WarmSegmentClient& client) { client.set_on_status(callback); });
}
void SttSegmentFacade::set_on_terminal_failure(SttFailureCallback callback) {
  set_press_callback([&](WarmSegmentClient& client) { client.set_on_terminal_failure(callback); });
}
void SttSegmentFacade::set_vad_pause_sent_listener(std::function<void(const std::string&)> listener) {
  set_press_callback([&](WarmSegmentClient& client) { client.set_vad_pause_sent_listener(listener); });
}
void SttSegmentFacade::set_vad_pause_requested_listener(std::function<void(const base::Json&)> listener) {
  set_press_callback([&](WarmSegmentClient& client) { client.set_vad_pause_requested_listener(listener); });
}

void SttSegmentFacade::request_stop() {
  if (const auto owned = owned_client()) owned->request_stop();
}
void SttSegmentFacade::flush_holdback_on_stop() {
  if (const auto owned = owned_client()) owned->flush_holdback_on_stop();
}
// Pause reports come from the voice-activity thread. The local shared_ptr keeps the client alive
// through the call even if run() swaps the connection meanwhile.
void SttSegmentFacade::report_vad_pause(PauseState state) {
  if (const auto owned = owned_client()) owned->report_vad_pause(state);
}
void SttSegmentFacade::report_speech_started() {
  if (const auto owned = owned_client()) owned->report_speech_started();
}
void SttSegmentFacade::arm_vad_pause_report() {
  if (const auto owned = owned_client()) owned->arm_vad_pause_report();
}

std::string_view SttSegmentFacade::class_name() const { return serving_client()->class_name(); }
const std::string& SttSegmentFacade::proxy_url() const { return serving_client()->proxy_url(); }
// Reaches one client only: a value set before run() lands on the press client, which run() then
// passes to the pool.
void SttSegmentFacade::set_session_id(std::string session_id) { serving_client()->set_session_id(std::move(session_id)); }
void SttSegmentFacade::set_build_info(std::string build_channel) {
  serving_client()->set_build_info(std::move(build_channel));
}
void SttSegmentFacade::set_auth_token(base::Secret token) { serving_client()->set_auth_token(std::move(token)); }
double SttSegmentFacade::stop_task_wait_s() const { return serving_client()->stop_task_wait_s(); }
bool SttSegmentFacade::uses_sync_slices() const { return serving_client()->uses_sync_slices(); }
std::optional<double> SttSegmentFacade::last_activity_monotonic() const {
  return serving_client()->last_activity_monotonic();
}
void SttSegmentFacade::set_voice_commands(std::span<const std::string> phrases) {
  serving_client()->set_voice_commands(phrases);
}
void SttSegmentFacade::set_keyterms(std::span<const std::string> keyterms) { serving_client()->set_keyterms(keyterms); }
void SttSegmentFacade::set_command_phrases(std::span<const std::u32string> phrases) {
  serving_client()->set_command_phrases(phrases);
}
void SttSegmentFacade::set_parameterized_starters(std::span<const std::u32string> phrases) {
  serving_client()->set_parameterized_starters(phrases);
}
void SttSegmentFacade::set_newline_command_phrases(std::span<const std::u32string> phrases) {
  serving_client()->set_newline_command_phrases(phrases);
}
void SttSegmentFacade::set_dedup_command_vocab(std::span<const std::u32string> phrases) {
  serving_client()->set_dedup_command_vocab(phrases);
}
bool SttSegmentFacade::uses_coarse_stable_segments() const { return serving_client()->uses_coarse_stable_segments(); }
void SttSegmentFacade::set_session_config_listener(std::function<void(const SttSessionConfig&)> listener) {
  serving_client()->set_session_config_listener(std::move(listener));
}
void SttSegmentFacade::set_engine_config_listener(std::function<void(const base::Json&)> listener) {
  serving_client()->set_engine_config_listener(std::move(listener));
}
void SttSegmentFacade::set_sync_caret_conversation_context(bool enabled) {
  serving_client()->set_sync_caret_conversation_context(enabled);
}
void SttSegmentFacade::set_document_context_payload(DocumentContextProvider provider) {
  serving_client()->set_document_context_payload(std::move(provider));
}
void SttSegmentFacade::set_commit_spellcheck(CommitSpellcheckProvider provider) {
  serving_client()->set_commit_spellcheck(std::move(provider));
}
std::optional<VadPauseReportPolicy> SttSegmentFacade::vad_pause_policy() const {
  return serving_client()->vad_pause_policy();
}
std::optional<std::string> SttSegmentFacade::speech_model() const { return serving_client()->speech_model(); }
std::optional<bool> SttSegmentFacade::medical_mode() const { return serving_client()->medical_mode(); }
// Once run() has saved the press's writer, the figures come from it, so a later press on the same
// socket does not replace them. Until then, or when the client had no writer, the serving client
// answers.
std::optional<SttLatencyFigures> SttSegmentFacade::latency_telemetry() const {
  if (segment_telemetry_) return segment_telemetry_->figures();
  return serving_client()->latency_telemetry();
}
std::string SttSegmentFacade::session_id() const { return serving_client()->session_id(); }
void SttSegmentFacade::reset() { serving_client()->reset(); }
void SttSegmentFacade::set_failover_from(std::string_view provider) { serving_client()->set_failover_from(provider); }
// Called from worker threads; the temporary shared_ptr holds the chosen client until the request
// returns.
base::Json SttSegmentFacade::request_pre_inject(const base::Json& payload, double timeout_s) {
  return serving_client()->request_pre_inject(payload, timeout_s);
}
std::vector<audio::SttChunk> SttSegmentFacade::unconfirmed_audio() const {
  return serving_client()->unconfirmed_audio();
}
// Before run() has stored a connection, the chunks go to the press client.
void SttSegmentFacade::seed_unconfirmed_audio(std::vector<audio::SttChunk> chunks) {
  serving_client()->seed_unconfirmed_audio(std::move(chunks));
}

}  // namespace corvane

/*
 * Declares a port that hands nearly every call straight to the provider client it owns a share of.
 * It answers by itself only for the three callbacks, the session id and the token; the callbacks
 * live in an object shared with the client's forwarders. Its other job is the warm segment: a
 * pooled port adopts a press port's callbacks and token, begins a segment on the open connection
 * and waits for its end.
 */
#pragma once
// A plain socket client (a provider client over BaseSttClient) as the
// recognition wrappers hold it. The client is built with callbacks that
// call the port's current ones, so a wrapper can re-point them after the
// engine wired them; a pooled socket's client adopting a press takes the
// press port's callbacks with it.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/stt/base_stt_client.h"
#include "corvane/stt/warm_stt_client.h"

namespace corvane {

// Builds the provider client from the port's configuration.
using BaseSttClientMaker = std::function<std::shared_ptr<BaseSttClient>(SttClientConfig)>;

// A new virtual method normally needs just a forward here. It needs state of its own only if the
// port must answer without the client, or if adopt_press_hooks() has to carry the value over.
class PlainStreamingSttClient final : public WarmSegmentClient {
 public:
  // `make` builds the client from `config`, its callbacks replaced by the
  // port's.
  PlainStreamingSttClient(SttClientConfig config, const BaseSttClientMaker& make);

  // Never null after construction, since the constructor throws when the maker returns no client;
  // the forwards below therefore do not test the pointer.
  BaseSttClient& client() const { return *client_; }

  std::string_view class_name() const override { return client_->class_name(); }
  const std::string& proxy_url() const override { return client_->proxy_url(); }
  // Not a coroutine: it returns the client's own awaitable and takes no extra reference to the
  // client, so the port should be kept until the run has ended.
  boost::asio::awaitable<void> run(audio::AudioRingBuffer& ring, base::CancelToken token) override {
    return client_->run(ring, std::move(token));
  }
  void request_stop() override { client_->request_stop(); }
  // Updates the port's copy as well as the client's, so that session_id() gives the same id.
  void set_session_id(std::string session_id) override;
  void set_build_info(std::string build_channel) override { client_->set_build_info(std::move(build_channel)); }
  // Also updates token_, which auth_token() returns and which another port copies when it adopts
  // this one.
  void set_auth_token(base::Secret token) override;
  double stop_task_wait_s() const override { return client_->stop_task_wait_s(); }
  void flush_holdback_on_stop() override { client_->flush_holdback_on_stop(); }
  bool uses_sync_slices() const override { return client_->uses_sync_slices(); }
  std::optional<double> last_activity_monotonic() const override { return client_->last_activity_monotonic(); }

  // These getters read the engine-side callbacks in Hooks, not the forwarders the client was
  // given. A wrapper that saves a callback and sets it again therefore does not make a forwarder
  // call itself.
  SttTokenCallback on_token() const override { return hooks_->on_token; }
  SttStatusCallback on_status() const override { return hooks_->on_status; }
  SttFailureCallback on_terminal_failure() const override { return hooks_->on_terminal_failure; }
  // The setters write to the shared Hooks, so the client's next callback uses the new target and
  // the client itself is not touched.
  void set_on_token(SttTokenCallback callback) override { hooks_->on_token = std::move(callback); }
  void set_on_status(SttStatusCallback callback) override { hooks_->on_status = std::move(callback); }
  void set_on_terminal_failure(SttFailureCallback callback) override {
    hooks_->on_terminal_failure = std::move(callback);
  }

  // Answers from the port's copy. While begin_warm_segment() is still waiting it gives the
  // previous id.
  std::string session_id() const override { return session_id_; }
  // Clears the session id and the failover origin but keeps the callbacks and the token.
  void reset() override;
  void set_failover_from(std::string_view provider) override { client_->set_failover_from(provider); }
  void report_vad_pause(PauseState state) override { client_->report_vad_pause(state); }
  void report_speech_started() override { client_->report_speech_started(); }
  // The phrase and keyterm setters pass on the span as it is; the port keeps no copy, so it has
  // nothing to restore or to carry over on adoption.
  void set_voice_commands(std::span<const std::string> phrases) override { client_->set_voice_commands(phrases); }
  void set_keyterms(std::span<const std::string> keyterms) override { client_->set_keyterms(keyterms); }
  void set_vad_pause_sent_listener(std::function<void(const std::string&)> listener) override {
    client_->set_vad_pause_sent_listener(std::move(listener));
  }
  void set_vad_pause_requested_listener(std::function<void(const base::Json&)> listener) override {
    client_->set_vad_pause_requested_listener(std::move(listener));
  }
  void set_command_phrases(std::span<const std::u32string> phrases) override { client_->set_command_phrases(phrases); }
  void set_parameterized_starters(std::span<const std::u32string> phrases) override {
    client_->set_parameterized_starters(phrases);
  }
  void set_newline_command_phrases(std::span<const std::u32string> phrases) override {
    client_->set_newline_command_phrases(phrases);
  }
  void set_dedup_command_vocab(std::span<const std::u32string> phrases) override {
    client_->set_dedup_command_vocab(phrases);
  }
  bool uses_coarse_stable_segments() const override { return client_->uses_coarse_stable_segments(); }
  void set_session_config_listener(std::function<void(const SttSessionConfig&)> listener) override {
    client_->set_session_config_listener(std::move(listener));
  }
  void set_engine_config_listener(std::function<void(const base::Json&)> listener) override {
    client_->set_engine_config_listener(std::move(listener));
  }
  void set_sync_caret_conversation_context(bool enabled) override {
    client_->set_sync_caret_conversation_context(enabled);
  }
  void set_document_context_payload(DocumentContextProvider provider) override {
    client_->set_document_context_payload(std::move(provider));
  }
  void set_commit_spellcheck(CommitSpellcheckProvider provider) override {
    client_->set_commit_spellcheck(std::move(provider));
  }
  std::optional<VadPauseReportPolicy> vad_pause_policy() const override { return client_->vad_pause_policy(); }
  std::optional<std::string> speech_model() const override { return client_->speech_model(); }
  std::optional<bool> medical_mode() const override { return client_->medical_mode(); }
  std::optional<SttLatencyFigures> latency_telemetry() const override { return client_->latency_telemetry(); }
  std::shared_ptr<const SttLatencyTelemetry> latency_writer() const override { return client_->latency_writer(); }
  void arm_vad_pause_report() override { client_->arm_vad_pause_report(); }
  base::Json request_pre_inject(const base::Json& payload, double timeout_s) override {
    return client_->request_pre_inject(payload, timeout_s);
  }
  // These two carry audio across a failover: the wrapper reads the chunks from the primary and
  // seeds them into the fallback before its run.
  std::vector<audio::SttChunk> unconfirmed_audio() const override { return client_->unconfirmed_audio(); }
  void seed_unconfirmed_audio(std::vector<audio::SttChunk> chunks) override {
    client_->seed_unconfirmed_audio(std::move(chunks));
  }

  bool supports_warm_segments() const override { return client_->supports_warm_segments(); }
  void request_warm_segments() override { client_->request_warm_segments(); }
  // Named differently on the two sides: the client's config_frame() supplies it.
  base::Json connect_config_frame() const override { return client_->config_frame(); }
  // The port's own copy, taken from the configuration and replaced by set_auth_token() or an
  // adoption.
  base::Secret auth_token() const override { return token_; }
  bool warm_segments_active() const override { return client_->warm_segments_active(); }
  bool segment_idle() const override { return client_->segment_idle(); }
  bool segment_ended_cleanly() const override { return client_->segment_ended_cleanly(); }
  // Only from another port: the socket's client takes the press client's
  // own callbacks, listener and token.
  void adopt_press_hooks(const WarmSegmentClient& press) override;
  // The reader and the cancel token are moved into the client's call; the id is copied, because
  // the port stores it afterwards.
  boost::asio::awaitable<void> begin_warm_segment(std::string session_id, audio::SttChunkReader reader,
                                                  base::CancelToken token) override;
  boost::asio::awaitable<void> wait_segment_end(base::CancelToken token) override {
    return client_->wait_segment_end(std::move(token));
  }
  void close_warm_connection() override { client_->close_warm_connection(); }

 private:
  // Kept as one object so that adoption can replace all three callbacks in a single assignment.
  struct Hooks {
    SttTokenCallback on_token;
    SttStatusCallback on_status;
    SttFailureCallback on_terminal_failure;
  };
  // Shared with the client's callbacks, which may run after the port is
  // gone (the client is shared).
  std::shared_ptr<Hooks> hooks_ = std::make_shared<Hooks>();
  // Built in the constructor body, after hooks_ exists and the forwarders have been put into the
  // configuration.
  std::shared_ptr<BaseSttClient> client_;
  base::Secret token_;
  // Empty until set_session_id() or a warm segment sets it, and again after reset().
  std::string session_id_;
};

}  // namespace corvane

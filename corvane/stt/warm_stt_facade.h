#pragma once
// The recognition client one push-to-talk press hands the engine when warm
// sockets are in use. It wraps the press's own client (its configuration,
// token and engine callbacks) and, when run, either opens a socket with it
// or hands the press to the idle socket the pool kept from an earlier
// press, then gives the socket back when the press ends. It keeps the plain
// client's contract, so the engine drives it like any session client.
//
// Three clients: the press client (never replaced); the serving client,
// which streams this press (the press client on a fresh socket, the
// socket's own client on a reused one); and the owned client, the serving
// client for as long as this press holds the socket or it sits idle after
// it. Per-press commands (stop, flush, pause reports) go to the owned
// client only, so once a newer press has taken the socket over an older
// press's late command reaches nothing.
//
// Threads: the loop's, except the voice-activity reports and
// request_pre_inject, which read the connection and its owner atomically.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corvane/stt/warm_stt_client.h"
#include "corvane/stt/warm_stt_pool.h"

namespace corvane {

class SttSegmentFacade final : public StreamingSttClient {
 public:
  SttSegmentFacade(std::shared_ptr<WarmSegmentClient> press_client, WarmSttPool& pool);

  // Empty before run; the pool's reason afterwards, or "reuse_failed" once a
  // hand-over failed and a fresh socket replaced it.
  const std::string& reuse_decision() const { return reuse_decision_; }
  std::shared_ptr<WarmSttConnection> connection() const { return connection_.load(); }
  const std::shared_ptr<WarmSegmentClient>& press_client() const { return press_client_; }

  std::string_view class_name() const override;
  const std::string& proxy_url() const override;
  // Streams this press; returns when it ends. A terminal failure of the
  // serving client reaches its callback and ends the press normally.
  boost::asio::awaitable<void> run(audio::AudioRingBuffer& ring, base::CancelToken token) override;
  void request_stop() override;
  void set_session_id(std::string session_id) override;
  void set_build_info(std::string build_channel) override;
  void set_auth_token(base::Secret token) override;
  double stop_task_wait_s() const override;
  void flush_holdback_on_stop() override;
  bool uses_sync_slices() const override;
  std::optional<double> last_activity_monotonic() const override;

  SttTokenCallback on_token() const override { return press_client_->on_token(); }
  SttStatusCallback on_status() const override { return press_client_->on_status(); }
  SttFailureCallback on_terminal_failure() const override { return press_client_->on_terminal_failure(); }
  void set_on_token(SttTokenCallback callback) override;
  void set_on_status(SttStatusCallback callback) override;
  void set_on_terminal_failure(SttFailureCallback callback) override;

  std::string session_id() const override;
  void reset() override;
  void set_failover_from(std::string_view provider) override;
  void report_vad_pause(PauseState state) override;
  void report_speech_started() override;
  void set_voice_commands(std::span<const std::string> phrases) override;
  void set_keyterms(std::span<const std::string> keyterms) override;
  // Like the engine's callbacks, the pause listeners follow the press onto
  // a reused socket.
  void set_vad_pause_sent_listener(std::function<void(const std::string&)> listener) override;
  void set_vad_pause_requested_listener(std::function<void(const base::Json&)> listener) override;
  void set_command_phrases(std::span<const std::u32string> phrases) override;
  void set_parameterized_starters(std::span<const std::u32string> phrases) override;
  void set_newline_command_phrases(std::span<const std::u32string> phrases) override;
  void set_dedup_command_vocab(std::span<const std::u32string> phrases) override;
  bool uses_coarse_stable_segments() const override;
  void set_session_config_listener(std::function<void(const SttSessionConfig&)> listener) override;
  void set_engine_config_listener(std::function<void(const base::Json&)> listener) override;
  void set_sync_caret_conversation_context(bool enabled) override;
  void set_document_context_payload(DocumentContextProvider provider) override;
  void set_commit_spellcheck(CommitSpellcheckProvider provider) override;
  std::optional<VadPauseReportPolicy> vad_pause_policy() const override;
  std::optional<std::string> speech_model() const override;
  std::optional<bool> medical_mode() const override;
  // The serving client's figures: the press's own on a fresh socket, the
  // socket client's for this press on a reused one. Once the press ended,
  // those of the writer that measured it, also after a newer press on the
  // socket opened a writer of its own; a press that ended before its
  // client had a writer reads the serving client's figures as they are.
  std::optional<SttLatencyFigures> latency_telemetry() const override;
  void arm_vad_pause_report() override;
  base::Json request_pre_inject(const base::Json& payload, double timeout_s) override;
  std::vector<audio::SttChunk> unconfirmed_audio() const override;
  void seed_unconfirmed_audio(std::vector<audio::SttChunk> chunks) override;

 private:
  boost::asio::awaitable<std::shared_ptr<WarmSttConnection>> begin_on_warm_socket(
      std::shared_ptr<WarmSttConnection> connection, audio::AudioRingBuffer& ring, base::CancelToken token);
  // The connection's client once there is a connection, else the press
  // client.
  std::shared_ptr<WarmSegmentClient> serving_client() const;
  // Null once a newer press owns the socket.
  std::shared_ptr<WarmSegmentClient> owned_client() const;
  // Sets it on the press client, and at once on a reused socket's client
  // that serves this press now.
  template <class Set>
  void set_press_callback(const Set& set);

  std::shared_ptr<WarmSegmentClient> press_client_;
  WarmSttPool& pool_;
  std::atomic<std::shared_ptr<WarmSttConnection>> connection_;
  std::string reuse_decision_;
  // Taken from the serving client when the press ended.
  std::shared_ptr<const SttLatencyTelemetry> segment_telemetry_;
};

}  // namespace corvane

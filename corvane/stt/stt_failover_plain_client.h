#pragma once
// A plain socket client (a provider client over BaseSttClient) as the
// recognition wrappers hold it. The client is built with callbacks that
// call the port's current ones, so a wrapper can re-point them after the
// engine wired them.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/stt/base_stt_client.h"
#include "corvane/stt/warm_stt_client.h"

namespace corvane {

using BaseSttClientMaker = std::function<std::shared_ptr<BaseSttClient>(SttClientConfig)>;

class PlainStreamingSttClient final : public StreamingSttClient {
 public:
  // `make` builds the client from `config`, its callbacks replaced by the
  // port's.
  PlainStreamingSttClient(SttClientConfig config, const BaseSttClientMaker& make);

  BaseSttClient& client() const { return *client_; }

  std::string_view class_name() const override { return client_->class_name(); }
  const std::string& proxy_url() const override { return client_->proxy_url(); }
  boost::asio::awaitable<void> run(audio::AudioRingBuffer& ring, base::CancelToken token) override {
    return client_->run(ring, std::move(token));
  }
  void request_stop() override { client_->request_stop(); }
  void set_session_id(std::string session_id) override;
  void set_build_info(std::string build_channel) override { client_->set_build_info(std::move(build_channel)); }
  void set_auth_token(base::Secret token) override { client_->set_auth_token(std::move(token)); }
  double stop_task_wait_s() const override { return client_->stop_task_wait_s(); }
  void flush_holdback_on_stop() override { client_->flush_holdback_on_stop(); }
  bool uses_sync_slices() const override { return client_->uses_sync_slices(); }
  std::optional<double> last_activity_monotonic() const override { return client_->last_activity_monotonic(); }

  SttTokenCallback on_token() const override { return hooks_->on_token; }
  SttStatusCallback on_status() const override { return hooks_->on_status; }
  SttFailureCallback on_terminal_failure() const override { return hooks_->on_terminal_failure; }
  void set_on_token(SttTokenCallback callback) override { hooks_->on_token = std::move(callback); }
  void set_on_status(SttStatusCallback callback) override { hooks_->on_status = std::move(callback); }
  void set_on_terminal_failure(SttFailureCallback callback) override {
    hooks_->on_terminal_failure = std::move(callback);
  }

  std::string session_id() const override { return session_id_; }
  void reset() override;
  void set_failover_from(std::string_view provider) override { client_->set_failover_from(provider); }
  void report_vad_pause(PauseState state) override { client_->report_vad_pause(state); }
  void report_speech_started() override { client_->report_speech_started(); }
  // The client keeps its own arming from the proxy's requests; it offers
  // no call for the engine's.
  void arm_vad_pause_report() override {}
  base::Json request_pre_inject(const base::Json& payload, double timeout_s) override {
    return client_->request_pre_inject(payload, timeout_s);
  }
  // The client does not hand out its replay buffer, nor take one.
  std::vector<audio::SttChunk> unconfirmed_audio() const override { return {}; }
  void seed_unconfirmed_audio(std::vector<audio::SttChunk>) override {}

 private:
  struct Hooks {
    SttTokenCallback on_token;
    SttStatusCallback on_status;
    SttFailureCallback on_terminal_failure;
  };
  // Shared with the client's callbacks, which may run after the port is
  // gone (the client is shared).
  std::shared_ptr<Hooks> hooks_ = std::make_shared<Hooks>();
  std::shared_ptr<BaseSttClient> client_;
  std::string session_id_;
};

}  // namespace corvane

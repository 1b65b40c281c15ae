#pragma once
// Moves a session whose preferred provider gives up onto a fallback
// provider, on the same ring buffer and inside the same run, so the engine
// sees one recognition client and one run per session. It reacts only to a
// terminal failure the primary reports, or to a routing-lease verdict it is
// given at construction (the primary is then never run); it never judges a
// provider's health itself, and there is no way back to the primary.
//
// Threads: the loop's, except the voice-activity reports and
// request_pre_inject, which go to the active child read atomically.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/records/models.h"
#include "corvane/stt/stt_mode.h"
#include "corvane/stt/warm_stt_client.h"

namespace corvane {

inline constexpr std::string_view STT_FAILOVER_ENABLED_ENV = "STT_PROVIDER_FAILOVER_ENABLED";

// The fallback mode of `mode` (MISTRAL for ASSEMBLY, nothing for the
// others), or nothing when the switch is off. The switch is read from the
// process environment at every call.
std::optional<SttMode> resolve_failover_mode(SttMode mode);

struct FailoverSttClientOptions {
  SttMode primary_mode = SttMode::ASSEMBLY;
  SttMode fallback_mode = SttMode::MISTRAL;
  FailoverListener on_failover = {};
  // A routing lease's verdict from an earlier shed: the primary is skipped.
  std::optional<SttFailure> skip_primary = {};
};

class FailoverSttClient final : public StreamingSttClient {
 public:
  // Takes the primary's terminal failures for itself; the engine's own
  // callback on the primary is kept for a failure that arrives after a
  // stop. The fallback's callback is left alone, so its failure reaches
  // the engine as a plain client's would.
  FailoverSttClient(std::shared_ptr<StreamingSttClient> primary, std::shared_ptr<StreamingSttClient> fallback,
                    FailoverSttClientOptions options);

  const std::shared_ptr<StreamingSttClient>& primary() const { return primary_; }
  const std::shared_ptr<StreamingSttClient>& fallback() const { return fallback_; }
  StreamingSttClient& active_client() const { return *active_.load(); }
  SttMode active_mode() const { return failed_over() ? fallback_mode_ : primary_mode_; }
  bool failed_over() const override { return active_.load() == fallback_.get(); }
  // The primary, then the fallback: biasing and vocabulary setters and the
  // engine's hooks are not passed on by this client, its owner configures
  // both.
  std::vector<std::shared_ptr<SttClient>> children() const override { return {primary_, fallback_}; }
  std::optional<SttLatencyFigures> latency_telemetry() const override { return active_client().latency_telemetry(); }

  std::string_view class_name() const override { return active_client().class_name(); }
  const std::string& proxy_url() const override { return active_client().proxy_url(); }
  boost::asio::awaitable<void> run(audio::AudioRingBuffer& ring, base::CancelToken token) override;
  void request_stop() override;
  // Fanned out to both children, primary first; an error of the primary's
  // call propagates and the fallback's is not made.
  void set_session_id(std::string session_id) override;
  void set_build_info(std::string build_channel) override;
  void set_auth_token(base::Secret token) override;
  void reset() override;
  // Both children report pauses of this session, whichever is active.
  void set_vad_pause_sent_listener(std::function<void(const std::string&)> listener) override;
  void set_vad_pause_requested_listener(std::function<void(const base::Json&)> listener) override;

  double stop_task_wait_s() const override { return active_client().stop_task_wait_s(); }
  void flush_holdback_on_stop() override { active_client().flush_holdback_on_stop(); }
  bool uses_sync_slices() const override { return active_client().uses_sync_slices(); }
  bool uses_coarse_stable_segments() const override { return active_client().uses_coarse_stable_segments(); }
  std::optional<VadPauseReportPolicy> vad_pause_policy() const override { return active_client().vad_pause_policy(); }
  std::optional<std::string> speech_model() const override { return active_client().speech_model(); }
  std::optional<bool> medical_mode() const override { return active_client().medical_mode(); }
  bool has_pending_audio() const override { return active_client().has_pending_audio(); }
  std::optional<double> last_activity_monotonic() const override { return active_client().last_activity_monotonic(); }

  SttTokenCallback on_token() const override { return active_client().on_token(); }
  SttStatusCallback on_status() const override { return active_client().on_status(); }
  SttFailureCallback on_terminal_failure() const override { return active_client().on_terminal_failure(); }
  void set_on_token(SttTokenCallback callback) override { active_client().set_on_token(std::move(callback)); }
  void set_on_status(SttStatusCallback callback) override { active_client().set_on_status(std::move(callback)); }
  // Reaches the fallback once the session has failed over; before, the
  // primary keeps the interception.
  void set_on_terminal_failure(SttFailureCallback callback) override;

  std::string session_id() const override { return active_client().session_id(); }
  void set_failover_from(std::string_view provider) override { active_client().set_failover_from(provider); }
  void report_vad_pause(PauseState state) override { active_client().report_vad_pause(state); }
  void report_speech_started() override { active_client().report_speech_started(); }
  void arm_vad_pause_report() override { active_client().arm_vad_pause_report(); }
  base::Json request_pre_inject(const base::Json& payload, double timeout_s) override {
    return active_client().request_pre_inject(payload, timeout_s);
  }
  std::vector<audio::SttChunk> unconfirmed_audio() const override { return active_client().unconfirmed_audio(); }
  void seed_unconfirmed_audio(std::vector<audio::SttChunk> chunks) override {
    active_client().seed_unconfirmed_audio(std::move(chunks));
  }

 private:
  boost::asio::awaitable<void> run_fallback(audio::AudioRingBuffer& ring, const SttFailure& failure,
                                            bool primary_ran, base::CancelToken token);
  void notify_failover(const SttFailure& failure);
  template <class Call>
  void fan_out(const Call& call);

  std::shared_ptr<StreamingSttClient> primary_;
  std::shared_ptr<StreamingSttClient> fallback_;
  SttMode primary_mode_;
  SttMode fallback_mode_;
  FailoverListener on_failover_;
  std::optional<SttFailure> skip_primary_;
  std::atomic<StreamingSttClient*> active_;
  // Written by the primary's callback, which may outlive this client (a
  // socket the pool keeps).
  std::shared_ptr<std::optional<SttFailure>> primary_failure_ = std::make_shared<std::optional<SttFailure>>();
  bool stop_requested_ = false;
};

}  // namespace corvane

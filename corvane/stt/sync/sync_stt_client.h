#pragma once
// The sync-slice recognition client: the session's audio is cut into
// slices by the closer, each closed slice is posted to the proxy as one
// request, and each reply becomes one final token, strictly in slice order.
// Every task it starts (slice jobs, close timers, immediate closes) lives in
// its own task group, which run() cancels and awaits before it returns.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "base/json.h"
#include "base/task_group.h"
#include "corvane/stt/stt_client.h"
#include "corvane/stt/sync/closer_settings.h"
#include "corvane/stt/sync/emission_order.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/stt/sync/slice_closer.h"
#include "corvane/stt/sync/slice_request.h"

namespace platform::env {
class Environment;
}

namespace corvane {

class AsyncHttpClient;

struct SyncSttClientServices {
  // Monotonic seconds; the steady clock when empty.
  std::function<double()> monotonic_s = {};
  // Waits `seconds`; throws the cancellation error when the token is
  // cancelled first. base::sleep_for when empty.
  std::function<boost::asio::awaitable<void>(double seconds, base::CancelToken)> sleep = {};
  // The environment the settings are read from; the process's when null.
  const platform::env::Environment* environment = nullptr;
};

class AssemblySyncSttClient final : public SttClient {
 public:
  explicit AssemblySyncSttClient(SttClientConfig config, SyncSttClientServices services = {});
  ~AssemblySyncSttClient() override;

  std::string_view class_name() const override { return "AssemblySyncSttClient"; }
  const std::string& proxy_url() const override { return proxy_url_; }
  // Fails at once when the origin would carry audio and the token in clear.
  boost::asio::awaitable<void> run(audio::AudioRingBuffer& ring, base::CancelToken token) override;
  void request_stop() override;

  void set_session_id(std::string session_id) override { session_id_ = std::move(session_id); }
  void set_build_info(std::string build_channel) override { build_channel_ = std::move(build_channel); }
  void set_auth_token(base::Secret token) override { auth_token_ = std::move(token); }
  // The longest a slice exchange may take, and a margin for the stop flush.
  double stop_task_wait_s() const override;
  bool uses_sync_slices() const override { return true; }
  std::optional<double> last_activity_monotonic() const override { return closer_.last_speech_ts(); }
  void set_voice_commands(std::span<const std::string> phrases) override;
  void set_keyterms(std::span<const std::string> keyterms) override;
  void set_engine_config_listener(std::function<void(const base::Json&)> listener) override {
    on_engine_config_ = std::move(listener);
  }
  void set_sync_caret_conversation_context(bool enabled) override { caret_context_ = enabled; }
  void set_document_context_payload(DocumentContextProvider provider) override {
    document_context_ = std::move(provider);
  }
  bool has_pending_audio() const override;

  // The voice model's pause states, from any thread; dropped while the
  // client is not running.
  void on_vad_pause(PauseState state) override;
  // Overrides the closer settings from a settings reply and tells the
  // engine's listener.
  void apply_engine_config(const base::Json& cfg);
  // Back to a new session's state; slices of the earlier run are forgotten.
  void reset();

  const CloserSettings& settings() const { return closer_.settings(); }
  const SliceCloser& closer() const { return closer_; }
  const std::vector<std::string>& conversation_context() const { return context_; }

 private:
  double now() const;
  boost::asio::awaitable<void> pause(double seconds, base::CancelToken token) const;
  boost::asio::awaitable<void> pull_engine_config();
  boost::asio::awaitable<void> consume(audio::SttChunkReader reader, base::CancelToken token);
  boost::asio::awaitable<void> transcribe_and_emit(SyncSlice slice, base::CancelToken cancel);
  boost::asio::awaitable<void> await_jobs();
  boost::asio::awaitable<void> close_timer(double grace_s, std::uint64_t token, base::CancelToken cancel);
  boost::asio::awaitable<void> close_at_once(CloseReason reason);
  void emit_token(const SliceReply& reply);
  void post_to_loop(std::function<void()> work);
  bool on_loop_thread() const;
  void spawn(std::string name, std::function<boost::asio::awaitable<void>(base::CancelToken)> body);

  SttClientConfig config_;
  SyncSttClientServices services_;
  std::string http_base_;
  std::string proxy_url_;
  base::Secret auth_token_;
  std::string session_id_;
  std::string build_channel_;
  std::vector<std::string> keyterms_;
  std::vector<std::string> voice_commands_;
  std::vector<std::string> context_;
  bool caret_context_ = false;
  DocumentContextProvider document_context_;
  std::function<void(const base::Json&)> on_engine_config_;

  SliceCloser closer_;
  EmissionOrder order_;
  std::size_t jobs_in_flight_ = 0;

  // Read from other threads while run() sets and clears it.
  std::atomic<std::shared_ptr<const boost::asio::any_io_executor>> loop_;
  std::atomic<std::thread::id> loop_thread_{};
  std::unique_ptr<base::TaskGroup> tasks_;
  std::unique_ptr<AsyncHttpClient> http_;
  base::AsyncEvent stop_event_;
  base::AsyncEvent intake_done_;
  bool stop_requested_ = false;
  std::optional<std::int64_t> stop_backlog_samples_;
  std::optional<audio::SttChunkReader> reader_;
};

}  // namespace corvane

#pragma once
// Scriptable stand-ins for the session components the orchestrator builds:
// a microphone whose open succeeds, fails or hangs (and whose stop can
// hang), a recognition client that runs until stopped, exits early, fails
// its handshake or ignores its stop, a voice-activity pipeline and a session
// recorder that can fail. Each one shares a script with the test; the
// microphone runs on the engine's audio thread, so its script is locked.
// Every hang is bounded, so a broken test cannot wedge the run.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/json.h"
#include "base/task_group.h"
#include "corvane/audio/conditioning.h"
#include "corvane/audio/endpoint_volume.h"
#include "corvane/audio/mic_capture_interface.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/audio/vad_pipeline.h"
#include "corvane/diagnostics/session_recorder.h"
#include "corvane/session/engine.h"
#include "corvane/stt/stt_client.h"

namespace corvane::test {

// A latch between the test and another thread.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  // True when opened within `bound`.
  bool wait(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, bound, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

struct MicScript {
  // dead: the open returns, but the stream never runs nor captures.
  enum class Open { ok, fail, hang, dead };
  std::atomic<Open> open{Open::ok};
  std::string fail_message = "Invalid device (PortAudio error -9996)";
  Gate open_gate;          // a hanging open waits for it
  std::atomic<bool> hang_warm_stop{false};
  Gate stop_gate;          // a hanging warm stop waits for it
  std::atomic<int> warm_stop_ms{0};  // a slow device: the warm stop takes this long
  std::atomic<bool> write_on_start{true};  // one chunk reaches the ring when capture starts
  std::atomic<int> opens_begun{0};
  std::atomic<int> starts{0};
  std::atomic<int> warm_stops{0};
  std::atomic<int> cold_stops{0};
  std::atomic<int> prewarms{0};
  std::atomic<bool> running{false};
  std::atomic<bool> warm_held{false};
  std::atomic<bool> krisp_enabled{true};
  std::atomic<int> resets_to_default{0};
  std::atomic<bool> reset_to_default_fails{false};
  std::optional<std::string> endpoint_id;
  // What the engine installed.
  std::mutex status_lock;
  std::function<void(const std::string&)> status_handler;
  std::atomic<audio::SerialAudioThread*> bound_thread{nullptr};
  // The engine's ring, for a test that captures into it as the microphone's
  // callback would.
  std::atomic<audio::AudioRingBuffer*> ring{nullptr};
};

class ScriptedMic final : public MicCapture {
 public:
  // With `noise_canceller` the microphone reports noise cancellation active
  // while the session's switch is on, as the engine's own does.
  ScriptedMic(std::shared_ptr<MicScript> script, audio::AudioRingBuffer& ring,
              audio::NoiseCanceller* noise_canceller = nullptr)
      : script_(std::move(script)), ring_(ring), noise_canceller_(noise_canceller) {
    script_->ring = &ring_;
  }

  void set_status_handler(std::function<void(const std::string&)> handler) override {
    const std::lock_guard hold(script_->status_lock);
    script_->status_handler = std::move(handler);
  }
  void bind_audio_thread(audio::SerialAudioThread* thread) override { script_->bound_thread = thread; }

  std::vector<audio::DeviceCatalogEntry> list_devices() override { return {}; }
  std::int64_t sync_local_devices(const base::Json&) override { return 0; }
  base::Json switch_device(const std::optional<std::string>& name, const std::optional<std::string>&,
                           const std::optional<std::string>&, bool) override {
    base::Json result = base::Json::object();
    result["success"] = true;
    base::Json active = base::Json::object();
    active["device_name"] = name.value_or("Desk Mic");
    result["active_device"] = active;
    return result;
  }
  base::Json selection_context() const override {
    return base::Json::parse(R"({"requested_device": {}, "resolved_device": {"device_name": "Desk Mic"},
        "opened_device": {"device_name": "Desk Mic", "device_id": "pa:3"}, "fallback_reason": ""})");
  }
  base::Json current_device_payload() const override { return base::Json::object(); }
  std::optional<std::string> device_name() const override { return "Desk Mic"; }
  std::optional<std::string> device_id() const override { return "pa:3"; }
  std::optional<std::string> windows_endpoint_id() const override { return script_->endpoint_id; }
  bool is_running() const override { return script_->running; }

  void start() override {
    ++script_->opens_begun;
    switch (script_->open.load()) {
      case MicScript::Open::fail:
        throw std::runtime_error(script_->fail_message);
      case MicScript::Open::hang:
        script_->open_gate.wait();
        break;
      case MicScript::Open::dead:
        ++script_->starts;
        return;
      case MicScript::Open::ok:
        break;
    }
    ++script_->starts;
    script_->running = true;
    script_->warm_held = false;
    if (script_->write_on_start) {
      const std::vector<std::int16_t> chunk(audio::VAD_CHUNK_SAMPLES, 0);
      ring_.write(chunk);
    }
  }
  void stop(bool hold_warm) override {
    if (hold_warm) {
      if (script_->hang_warm_stop) script_->stop_gate.wait();
      std::this_thread::sleep_for(std::chrono::milliseconds(script_->warm_stop_ms.load()));
      ++script_->warm_stops;
    } else {
      ++script_->cold_stops;
    }
    script_->running = false;
    script_->warm_held = hold_warm;
  }
  bool is_warm_held() const override { return script_->warm_held; }
  void reset_to_default() override {
    ++script_->resets_to_default;
    if (script_->reset_to_default_fails) throw std::runtime_error("no default input device");
  }
  void prewarm() override { ++script_->prewarms; }
  std::int64_t capture_rate() const override { return 48000; }
  bool krisp_active() const override { return noise_canceller_ != nullptr && script_->krisp_enabled; }
  void set_krisp_enabled(bool enabled) override { script_->krisp_enabled = enabled; }
  std::vector<std::int16_t> apply_noise_suppression(std::span<const std::int16_t> pcm) override {
    return {pcm.begin(), pcm.end()};
  }

 private:
  std::shared_ptr<MicScript> script_;
  audio::AudioRingBuffer& ring_;
  audio::NoiseCanceller* noise_canceller_;
};

// What the recognition clients the engine builds do. Loop-only.
struct SttScript {
  // ignore_stop ignores its stop and its cancellation (for up to 30 s);
  // drain_until_cancelled ignores its stop only; until_released runs until
  // the test sets `released` (on the loop) or cancels it.
  enum class Run { until_stop, exit_early, fail_handshake, ignore_stop, drain_until_cancelled, until_released };
  Run run = Run::until_stop;
  double stop_task_wait_s = 4.0;  // how long the stop waits for the stopped task
  bool sync_slices = false;
  std::optional<double> last_activity;  // monotonic s the client last heard audio
  std::string handshake_error = "handshake refused: 403 Forbidden";
  int clients_built = 0;
  int runs_begun = 0;
  int runs_ended = 0;
  int stop_requests = 0;
  std::vector<std::string> session_ids;
  std::vector<std::string> build_channels;
  // Each biasing push, per client built: the voice commands, the keyterms.
  std::vector<std::vector<std::string>> voice_command_pushes;
  std::vector<std::vector<std::string>> keyterm_pushes;
  base::AsyncEvent released;
};

class ScriptedSttClient final : public SttClient {
 public:
  ScriptedSttClient(std::shared_ptr<SttScript> script, SttClientConfig config)
      : script_(std::move(script)), config_(std::move(config)), behaviour_(script_->run) {}

  std::string_view class_name() const override { return "ScriptedSttClient"; }
  const std::string& proxy_url() const override { return config_.ws_url; }
  const SttClientConfig& config() const { return config_; }

  boost::asio::awaitable<void> run(audio::AudioRingBuffer&, base::CancelToken token) override {
    const std::shared_ptr<SttScript> script = script_;
    ++script->runs_begun;
    switch (behaviour_) {
      case SttScript::Run::exit_early:
        ++script->runs_ended;
        co_return;
      case SttScript::Run::fail_handshake:
        ++script->runs_ended;
        throw std::runtime_error(script->handshake_error);
      case SttScript::Run::ignore_stop:
        co_await base::AsyncEvent().wait(std::chrono::seconds(30));
        break;
      case SttScript::Run::drain_until_cancelled:
        try {
          co_await base::AsyncEvent().wait(std::nullopt, token);
        } catch (...) {
          ++script->runs_ended;
          throw;
        }
        break;
      case SttScript::Run::until_released:
        try {
          co_await script->released.wait(std::nullopt, token);
        } catch (...) {
          ++script->runs_ended;
          throw;
        }
        break;
      case SttScript::Run::until_stop:
        try {
          co_await stop_requested_.wait(std::nullopt, token);
        } catch (...) {
          ++script->runs_ended;
          throw;
        }
        break;
    }
    ++script->runs_ended;
  }
  void request_stop() override {
    ++script_->stop_requests;
    stop_requested_.set();
  }
  double stop_task_wait_s() const override { return script_->stop_task_wait_s; }
  bool uses_sync_slices() const override { return script_->sync_slices; }
  std::optional<double> last_activity_monotonic() const override { return script_->last_activity; }
  void set_session_id(std::string id) override { script_->session_ids.push_back(std::move(id)); }
  void set_build_info(std::string channel) override { script_->build_channels.push_back(std::move(channel)); }
  void set_voice_commands(std::span<const std::string> phrases) override {
    script_->voice_command_pushes.emplace_back(phrases.begin(), phrases.end());
  }
  void set_keyterms(std::span<const std::string> keyterms) override {
    script_->keyterm_pushes.emplace_back(keyterms.begin(), keyterms.end());
  }

 private:
  std::shared_ptr<SttScript> script_;
  SttClientConfig config_;
  SttScript::Run behaviour_;
  base::AsyncEvent stop_requested_;
};

inline std::shared_ptr<const SttClientRegistry> scripted_stt_clients(
    const std::shared_ptr<SttScript>& script,
    std::vector<SttMode> modes = {SttMode::MISTRAL, SttMode::ASSEMBLY, SttMode::ASSEMBLY_SYNC}) {
  auto registry = std::make_shared<SttClientRegistry>();
  for (SttMode mode : modes) {
    registry->classes[mode] = SttClientClass{"ScriptedSttClient", [script](const SttClientConfig& config) {
                                               ++script->clients_built;
                                               return std::make_shared<ScriptedSttClient>(script, config);
                                             }};
  }
  return registry;
}

struct VadScript {
  std::atomic<int> loads{0};
  int resets = 0;
  int runs = 0;
  int shutdowns = 0;
  // Handed to the chunk hook, one per loop turn, when a run begins.
  std::vector<std::vector<std::int16_t>> chunks;
  int chunks_fed = 0;
  double last_speech = 0.0;  // monotonic s of the latest speech frame
};

class ScriptedVad final : public VadPipeline {
 public:
  ScriptedVad(std::shared_ptr<VadScript> script, VadPipelineSetup setup)
      : script_(std::move(script)), setup_(std::move(setup)) {}
  void load_model() override { ++script_->loads; }
  boost::asio::awaitable<void> run(base::CancelToken token) override {
    const std::shared_ptr<VadScript> script = script_;
    ++script->runs;
    for (const std::vector<std::int16_t>& chunk : script->chunks) {
      if (token.cancelled()) break;
      if (setup_.on_audio_chunk) setup_.on_audio_chunk(chunk);
      ++script->chunks_fed;
      co_await base::sleep_for(std::chrono::milliseconds(0), token);
    }
    co_await base::AsyncEvent().wait(std::nullopt, std::move(token));
  }
  void reset() override { ++script_->resets; }
  void shutdown() override { ++script_->shutdowns; }
  double last_speech_frame_mono() const override { return script_->last_speech; }

 private:
  std::shared_ptr<VadScript> script_;
  VadPipelineSetup setup_;
};

// Records every input-level write; runs on the audio thread.
struct VolumeWrites {
  std::mutex mutex;
  std::vector<std::pair<std::string, double>> calls;
  std::size_t count() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
};

class RecordingVolumeWriter final : public audio::EndpointVolumeWriter {
 public:
  explicit RecordingVolumeWriter(std::shared_ptr<VolumeWrites> writes) : writes_(std::move(writes)) {}
  audio::EndpointVolumeWriteResult ensure_minimum_level(const std::string& endpoint_id, double minimum_scalar,
                                                        bool unmute) override {
    std::lock_guard lock(writes_->mutex);
    writes_->calls.emplace_back(endpoint_id, unmute ? minimum_scalar : -1.0);
    audio::EndpointVolumeWriteResult result;
    result.applied = true;
    result.write_attempted = true;
    result.previous = audio::EndpointCapabilities{.endpoint_id = endpoint_id, .volume_scalar = 0.4, .is_muted = true};
    result.capabilities =
        audio::EndpointCapabilities{.endpoint_id = endpoint_id, .volume_scalar = 0.9, .is_muted = false};
    return result;
  }

 private:
  std::shared_ptr<VolumeWrites> writes_;
};

// A recorder at the pipeline rate. With a folder it writes real files: the
// samples as a plain 16 kHz mono WAV and the metadata as its JSON sidecar;
// without one it only counts.
struct RecorderScript {
  bool fail = false;
  std::filesystem::path folder;  // empty: nothing is written
  std::vector<std::pair<std::string, std::int64_t>> starts;
  int writes = 0;
};

class ScriptedRecorder final : public SessionRecorder {
 public:
  explicit ScriptedRecorder(std::shared_ptr<RecorderScript> script) : script_(std::move(script)) {}
  std::filesystem::path start(const std::string& session_id, std::int64_t capture_rate) override {
    const std::filesystem::path folder = script_->folder.empty() ? "/recordings" : script_->folder;
    const std::filesystem::path path = folder / ("rec_" + session_id + ".wav");
    if (script_->fail) {
      throw std::filesystem::filesystem_error("cannot create recording", path,
                                              std::make_error_code(std::errc::permission_denied));
    }
    script_->starts.emplace_back(session_id, capture_rate);
    session_id_ = session_id;
    wav_path_ = path;
    samples_.clear();
    recording_ = true;
    return path;
  }
  void set_file_in_use(FileInUse) override {}
  bool is_recording() const override { return recording_; }
  std::optional<std::filesystem::path> wav_path() const override { return wav_path_; }
  void write(std::span<const std::int16_t> chunk) override {
    ++script_->writes;
    samples_.insert(samples_.end(), chunk.begin(), chunk.end());
  }
  // Records at the pipeline rate, so capture-rate audio is not kept.
  void write_raw(std::span<const std::int16_t>, std::int64_t) override {}
  std::optional<RecordingMetadata> stop() override {
    if (!recording_) return std::nullopt;
    recording_ = false;
    RecordingMetadata metadata;
    metadata.session_id = session_id_;
    metadata.file_name = wav_path_->filename().string();
    metadata.created_at = "2026-12-19T09:00:00";
    metadata.total_samples = static_cast<std::int64_t>(samples_.size());
    metadata.duration_s = static_cast<double>(samples_.size()) / kRecordingPipelineSampleRate;
    metadata.file_size_bytes = 44 + 2 * metadata.total_samples;
    if (!script_->folder.empty()) write_files(metadata);
    return metadata;
  }

 private:
  void write_files(const RecordingMetadata& metadata) const {
    std::string wav = "RIFF....WAVEfmt ";
    wav.resize(44, '\0');  // the header's fields do not matter to the engine
    for (std::int16_t sample : samples_) {
      wav.push_back(static_cast<char>(sample & 0xff));
      wav.push_back(static_cast<char>((sample >> 8) & 0xff));
    }
    std::ofstream(*wav_path_, std::ios::binary) << wav;
    std::ofstream(sidecar_path_for(*wav_path_)) << base::Json(metadata).dump(2);
  }

  std::shared_ptr<RecorderScript> script_;
  bool recording_ = false;
  std::string session_id_;
  std::optional<std::filesystem::path> wav_path_;
  std::vector<std::int16_t> samples_;
};

}  // namespace corvane::test

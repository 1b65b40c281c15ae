#pragma once
// The microphone of this build: there is no audio-device layer yet, so the
// engine's capture is a silence source. While "capturing" it writes one
// 32 ms chunk of digital silence (16 kHz, 16-bit mono) into the ring buffer
// every 32 ms, in real time, and hands each chunk to the raw-audio hook;
// stopped, it writes nothing. The device catalogue is empty and device
// switches fail. Noise cancellation runs when a canceller is given and
// enabled.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "corvane/audio/conditioning.h"
#include "corvane/audio/mic_capture_interface.h"
#include "corvane/audio/ring_buffer.h"

namespace corvane::audio {

// Called on the capture thread with each pre-resample chunk and its rate.
using RawAudioHook = std::function<void(std::span<const std::int16_t> pcm, std::int64_t sample_rate)>;

inline constexpr const char* SILENCE_DEVICE_NAME = "Silence (no capture device)";

class SilenceMicCapture final : public corvane::MicCapture {
 public:
  SilenceMicCapture(AudioRingBuffer& ring, RawAudioHook on_raw_audio = {}, NoiseCanceller* noise_canceller = nullptr);
  ~SilenceMicCapture() override;

  std::vector<DeviceCatalogEntry> list_devices() override;
  std::int64_t sync_local_devices(const base::Json& devices) override;
  base::Json switch_device(const std::optional<std::string>& device_name,
                           const std::optional<std::string>& device_id,
                           const std::optional<std::string>& windows_endpoint_id,
                           bool require_exact_open) override;
  base::Json selection_context() const override;
  base::Json current_device_payload() const override;
  std::optional<std::string> device_name() const override;
  std::optional<std::string> device_id() const override;
  std::optional<std::string> windows_endpoint_id() const override;
  bool is_running() const override;

  void start() override;
  void stop(bool hold_warm) override;
  bool is_warm_held() const override;
  void prewarm() override;
  std::int64_t capture_rate() const override;
  bool krisp_active() const override;
  void set_krisp_enabled(bool enabled) override;
  std::vector<std::int16_t> apply_noise_suppression(std::span<const std::int16_t> pcm) override;

 private:
  void capture_loop();

  AudioRingBuffer& ring_;
  RawAudioHook on_raw_audio_;
  NoiseCanceller* noise_canceller_;
  std::atomic<bool> krisp_enabled_{true};
  std::atomic<bool> running_{false};
  std::atomic<bool> warm_held_{false};

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_requested_ = false;
  std::thread thread_;
};

}  // namespace corvane::audio

#pragma once
// Native shared-mode capture of one Windows capture endpoint by its endpoint
// id, for the endpoints the open policy keeps off PortAudio (handheld
// dictation microphones, built-in arrays). `open` does the slow work
// (activation, category tag, format negotiation: 16 kHz mono 16-bit first,
// the mix format second) so a prewarmed microphone's first recording costs
// only a Start; `start` checks that a first packet arrives; `pump_once`, run
// as the audio thread's idle work, hands 16-bit mono blocks at `mix_rate` to
// `on_frames`; a warm stop keeps the client for a fast resume. Every
// operation runs on the audio thread, which owns the COM objects.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corvane/audio/audio_host.h"
#include "corvane/audio/endpoint_capabilities.h"
#include "corvane/audio/stream_category.h"
#include "platform/core_audio/core_audio.h"

namespace corvane::audio {

// How the negotiated samples are encoded; decided once at set-up.
enum class SampleEncoding { int16, int24, int32, float32 };

struct PacketFormat {
  int channels = 1;
  int bits_per_sample = 16;  // container bits
  int block_align = 2;       // bytes per frame
  SampleEncoding encoding = SampleEncoding::int16;
};

// One packet to one signed 16-bit mono sample per frame: channels averaged,
// floats scaled by 32767 and clipped (NaN is silence), wider integers scaled
// down to 16 bits, truncated toward zero. Throws std::invalid_argument for a
// format that does not fit its frames or a missing buffer.
std::vector<std::int16_t> frames_to_int16_mono(const void* data, std::uint32_t num_frames, const PacketFormat& format);

// Whether a mix-format block holds IEEE float samples.
bool wave_format_is_float(const platform::core_audio::WaveFormatEx& block);
// The encoding of a mix-format block, or absent for one this code cannot
// decode (then the open fails and PortAudio takes over).
std::optional<SampleEncoding> wave_format_encoding(const platform::core_audio::WaveFormatEx& block);

class NativeWasapiCapture {
 public:
  // The receiver owns the block.
  using FrameCallback = std::function<void(std::vector<std::int16_t> block, int rate_hz)>;
  using PumpErrorCallback = std::function<void(std::exception_ptr failure)>;

  struct Options {
    FrameCallback on_frames;
    int preferred_rate_hz = 16000;
    PumpErrorCallback on_pump_error = {};
    double first_frame_timeout_s = 0.3;
    StreamCategory stream_category = StreamCategory::OTHER;
    std::optional<EndpointCapabilities> capabilities = std::nullopt;
    AudioHost host = this_host();
    std::function<double()> monotonic_s = {};  // default: the steady clock
  };

  // Throws std::runtime_error "NativeWasapiCapture is Windows-only" off
  // Windows, then std::invalid_argument "endpoint_id is required" for a blank
  // id. Touches no device.
  NativeWasapiCapture(const std::string& endpoint_id, Options options);
  ~NativeWasapiCapture();
  NativeWasapiCapture(const NativeWasapiCapture&) = delete;
  NativeWasapiCapture& operator=(const NativeWasapiCapture&) = delete;

  const std::string& endpoint_id() const { return endpoint_id_; }
  int mix_rate() const { return mix_rate_; }
  int channels() const { return channels_; }
  bool is_running() const { return running_ && !warm_held_; }
  bool is_warm_held() const { return warm_held_; }

  // Activates and initialises the client, not started; nothing when a
  // client is held. A failure throws and holds nothing.
  void open();
  // Starts or resumes, then waits up to the first-frame time-out for a
  // packet; throws on a set-up or Start failure, on a device error during
  // that check, or "native_wasapi_zero_frames after 0.300s".
  void start();
  // One drain: true when at least one packet reached `on_frames`. Never
  // throws: a device failure becomes the hard-error state (no delivery until
  // the next start) and is reported once to `on_pump_error`.
  bool pump_once();
  // Up to `max_pumps` pumps, ending at the first with nothing delivered.
  int drain_remaining(int max_pumps = 8);
  // Drains what was already captured, stops, and either keeps the client
  // (warm hold) or releases it.
  void stop(bool hold_warm = false);
  // Full teardown without a drain. Idempotent.
  void release();

 private:
  void activate_and_initialize();  // with lock_ held
  void release_unlocked();         // with lock_ held
  void warn_on_low_endpoint_volume() const;
  void fail_pump(std::exception_ptr failure);
  double now() const;

  const std::string endpoint_id_;
  Options options_;
  platform::core_audio::ComPtr<platform::core_audio::IAudioClient> audio_client_;
  platform::core_audio::ComPtr<platform::core_audio::IAudioCaptureClient> capture_client_;
  platform::core_audio::EventHandle event_handle_ = nullptr;
  std::atomic<int> mix_rate_;
  std::atomic<int> channels_{1};
  PacketFormat format_;
  bool is_float_ = false;
  std::atomic<bool> opened_{false};
  std::atomic<bool> warm_held_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> pump_hard_error_{false};
  // While start's first-packet check runs, a device error is kept for start
  // to raise instead of being reported as a dead pump.
  bool first_packet_check_ = false;
  std::exception_ptr first_packet_error_;
  std::mutex lock_;
};

}  // namespace corvane::audio

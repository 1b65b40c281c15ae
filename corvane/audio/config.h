#pragma once
// The audio formats the whole engine shares and the knobs that steer
// microphone opening. The pipeline is 16 kHz mono signed 16-bit: voice
// activity and recognition both consume that rate, so a microphone running
// at another rate is resampled in the capture callback, never by the
// operating system.
//
// The knobs are read once, when the engine first asks for them, and are
// constants from then on; a later change to the environment does not reach a
// running engine. Tests load their own configuration from a fake
// environment.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::env {
class Environment;
}

namespace corvane::audio {

// The rate of every sample written into the ring and of its capture clock.
inline constexpr std::int64_t VAD_SAMPLE_RATE_HZ = 16000;
// The rate capture resamples to.
inline constexpr std::int64_t SAMPLE_RATE = VAD_SAMPLE_RATE_HZ;
inline constexpr std::int64_t CHANNELS = 1;
inline constexpr std::string_view DTYPE = "int16";
// One voice-activity chunk: 32 ms.
inline constexpr std::int64_t VAD_CHUNK_SAMPLES = 512;
inline constexpr std::int64_t DEFAULT_STT_CHUNK_DURATION_MS = 50;
// The recognition wire rates that are accepted; any other becomes 16000.
inline constexpr std::array<std::int64_t, 5> STT_ALLOWED_RATES = {8000, 16000, 22050, 44100, 48000};
// The mix-down keeps the loudest channel alone when it is at least this much
// louder (RMS, about 12 dB) than the quietest.
inline constexpr double DOMINANT_CHANNEL_RMS_RATIO = 4.0;

struct AudioConfig {
  std::int64_t stt_sample_rate_hz = 16000;                             // STT_SAMPLE_RATE_HZ
  std::int64_t stt_chunk_duration_ms = DEFAULT_STT_CHUNK_DURATION_MS;  // STT_CHUNK_DURATION_MS, 50..480
  // Source (16 kHz) samples per recognition chunk, and samples per chunk at
  // the wire rate.
  std::int64_t stt_source_samples = 800;
  std::int64_t stt_chunk_samples = 800;
  std::int64_t audio_capture_rate = SAMPLE_RATE;  // AUDIO_CAPTURE_RATE, 0..192000; 0 = the device's own
  std::string audio_host_api = {};                // AUDIO_HOST_API, trimmed, lower-cased
  std::string audio_latency = "low";              // AUDIO_LATENCY, trimmed, lower-cased
  bool audio_wasapi_exclusive = false;            // AUDIO_WASAPI_EXCLUSIVE
  bool audio_dither_off = true;                   // AUDIO_DITHER_OFF

  bool operator==(const AudioConfig&) const = default;
};

// Reads the knobs from `env` in their fixed order and writes the two
// load-time log lines (a chunk duration other than 50 ms, a fixed capture
// rate other than 16 kHz). Never fails: an unusable value takes its default.
AudioConfig load_audio_config(const platform::env::Environment& env);

// The engine's configuration, loaded from the process environment on the
// first call.
const AudioConfig& audio_config();

}  // namespace corvane::audio

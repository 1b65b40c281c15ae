/*
 * Builds the audio configuration in one pass over the environment and keeps one shared copy for
 * the process. The recognition rate is settled before the chunk sizes because the wire size is
 * derived from it. Text settings are normalised on the way in, so readers can compare them with
 * lower-case words directly.
 */
#include "corvane/audio/config.h"

#include <algorithm>

#include "base/log.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/audio/resampling.h"
#include "corvane/config/config.h"
#include "platform/env/environment.h"

namespace corvane::audio {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.audio.config");
  return log;
}

// Works on code points rather than bytes, so stripping and lower-casing also hold for text outside
// ASCII.
std::string trimmed_lower(std::string_view text) {
  const std::u32string wide = base::utf8_to_u32(text);
  return base::u32_to_utf8(base::unicode::to_lower(base::unicode::strip(wide)));
}

}  // namespace

AudioConfig load_audio_config(const platform::env::Environment& env) {
  AudioConfig config;
  const std::int64_t wire_rate = env_int(env, "STT_SAMPLE_RATE_HZ", 16000, 8000, 48000);
  const bool allowed = std::find(STT_ALLOWED_RATES.begin(), STT_ALLOWED_RATES.end(), wire_rate) != STT_ALLOWED_RATES.end();
  // A rate within 8000..48000 can still be missing from the list: 32000 becomes 16000.
  config.stt_sample_rate_hz = allowed ? wire_rate : 16000;

  config.stt_chunk_duration_ms = env_int(env, "STT_CHUNK_DURATION_MS", DEFAULT_STT_CHUNK_DURATION_MS, 50, 480);
  // The double-precision product decides, as it does for the recognition
  // client's own chunk size (71 ms at 48 kHz is 3407 samples, not 3408).
  const double chunk_s = static_cast<double>(config.stt_chunk_duration_ms) / 1000.0;
  // Both casts drop the fraction: 50 ms gives 800 source samples, and at a 22050 Hz wire rate
  // 1102.5 becomes 1102.
  config.stt_source_samples = static_cast<std::int64_t>(chunk_s * static_cast<double>(VAD_SAMPLE_RATE_HZ));
  config.stt_chunk_samples = static_cast<std::int64_t>(chunk_s * static_cast<double>(config.stt_sample_rate_hz));
  if (config.stt_chunk_duration_ms != DEFAULT_STT_CHUNK_DURATION_MS) {
    logger().info("STT chunk duration overridden via env: {} ms ({} source samples @ 16kHz)",
                  config.stt_chunk_duration_ms, config.stt_source_samples);
  }

  config.audio_capture_rate = env_int(env, "AUDIO_CAPTURE_RATE", SAMPLE_RATE, 0, 192000);
  config.audio_host_api = trimmed_lower(env_str(env, "AUDIO_HOST_API", ""));
  config.audio_latency = trimmed_lower(env_str(env, "AUDIO_LATENCY", "low"));
  config.audio_wasapi_exclusive = env_bool(env, "AUDIO_WASAPI_EXCLUSIVE", false);
  config.audio_dither_off = env_bool(env, "AUDIO_DITHER_OFF", true);

  // 0 leaves the rate to the device, so there is no ratio to compute or log yet.
  if (config.audio_capture_rate > 0 && config.audio_capture_rate != SAMPLE_RATE) {
    const ResampleFactors factors = compute_resample_factors(config.audio_capture_rate, SAMPLE_RATE);
    logger().info("Audio resampling enabled: {} Hz \u2192 {} Hz (poly up={} down={})", config.audio_capture_rate,
                  SAMPLE_RATE, factors.up, factors.down);
  }
  return config;
}

const AudioConfig& audio_config() {
  // Initialised once even when several threads make the first call; the returned reference stays
  // valid until static destruction at exit.
  static const AudioConfig config = load_audio_config(platform::env::process_environment());
  return config;
}

}  // namespace corvane::audio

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

template <class T>
T clamp_between(T value, std::optional<T> min_value, std::optional<T> max_value) {
  if (min_value && !(value > *min_value)) value = *min_value;
  if (max_value && !(value < *max_value)) value = *max_value;
  return value;
}

std::string trimmed_lower(std::string_view text) {
  const std::u32string wide = base::utf8_to_u32(text);
  return base::u32_to_utf8(base::unicode::to_lower(base::unicode::strip(wide)));
}

}  // namespace

std::string env_text(const platform::env::Environment& env, std::string_view name, std::string_view default_value) {
  if (auto value = env.get(name)) return *value;
  return std::string(default_value);
}

bool env_flag(const platform::env::Environment& env, std::string_view name, bool default_value) {
  const std::optional<std::string> value = env.get(name);
  if (!value) return default_value;
  const std::string word = trimmed_lower(*value);
  for (std::string_view yes : {"1", "true", "yes", "y", "on"}) {
    if (word == yes) return true;
  }
  for (std::string_view no : {"0", "false", "no", "n", "off"}) {
    if (word == no) return false;
  }
  return default_value;
}

std::int64_t env_integer(const platform::env::Environment& env, std::string_view name, std::int64_t default_value,
                         std::optional<std::int64_t> min_value, std::optional<std::int64_t> max_value) {
  const std::optional<std::string> value = env.get(name);
  if (!value) return default_value;
  const std::optional<std::int64_t> parsed = parse_int_text(*value);
  if (!parsed) return default_value;
  return clamp_between(*parsed, min_value, max_value);
}

double env_real(const platform::env::Environment& env, std::string_view name, double default_value,
                std::optional<double> min_value, std::optional<double> max_value) {
  const std::optional<std::string> value = env.get(name);
  if (!value) return default_value;
  const std::optional<double> parsed = parse_float_text(*value);
  if (!parsed) return default_value;
  return clamp_between(*parsed, min_value, max_value);
}

AudioConfig load_audio_config(const platform::env::Environment& env) {
  AudioConfig config;
  const std::int64_t wire_rate = env_integer(env, "STT_SAMPLE_RATE_HZ", 16000, 8000, 48000);
  const bool allowed = std::find(STT_ALLOWED_RATES.begin(), STT_ALLOWED_RATES.end(), wire_rate) != STT_ALLOWED_RATES.end();
  config.stt_sample_rate_hz = allowed ? wire_rate : 16000;

  config.stt_chunk_duration_ms = env_integer(env, "STT_CHUNK_DURATION_MS", DEFAULT_STT_CHUNK_DURATION_MS, 50, 480);
  // The double-precision product decides, as it does for the recognition
  // client's own chunk size (71 ms at 48 kHz is 3407 samples, not 3408).
  const double chunk_s = static_cast<double>(config.stt_chunk_duration_ms) / 1000.0;
  config.stt_source_samples = static_cast<std::int64_t>(chunk_s * static_cast<double>(VAD_SAMPLE_RATE_HZ));
  config.stt_chunk_samples = static_cast<std::int64_t>(chunk_s * static_cast<double>(config.stt_sample_rate_hz));
  if (config.stt_chunk_duration_ms != DEFAULT_STT_CHUNK_DURATION_MS) {
    logger().info("STT chunk duration overridden via env: {} ms ({} source samples @ 16kHz)",
                  config.stt_chunk_duration_ms, config.stt_source_samples);
  }

  config.audio_capture_rate = env_integer(env, "AUDIO_CAPTURE_RATE", SAMPLE_RATE, 0, 192000);
  config.audio_host_api = trimmed_lower(env_text(env, "AUDIO_HOST_API", ""));
  config.audio_latency = trimmed_lower(env_text(env, "AUDIO_LATENCY", "low"));
  config.audio_wasapi_exclusive = env_flag(env, "AUDIO_WASAPI_EXCLUSIVE", false);
  config.audio_dither_off = env_flag(env, "AUDIO_DITHER_OFF", true);

  if (config.audio_capture_rate > 0 && config.audio_capture_rate != SAMPLE_RATE) {
    const ResampleFactors factors = compute_resample_factors(config.audio_capture_rate, SAMPLE_RATE);
    logger().info("Audio resampling enabled: {} Hz \u2192 {} Hz (poly up={} down={})", config.audio_capture_rate,
                  SAMPLE_RATE, factors.up, factors.down);
  }
  return config;
}

const AudioConfig& audio_config() {
  static const AudioConfig config = load_audio_config(platform::env::process_environment());
  return config;
}

}  // namespace corvane::audio

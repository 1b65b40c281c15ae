#include "corvane/session/engine_knobs.h"

#include <algorithm>

#include "corvane/audio/ring_buffer.h"
#include "corvane/config/config.h"
#include "platform/env/environment.h"

namespace corvane {

namespace {

// CONTEXT_RING_MAX_WORDS bypasses the shared readers: any whole number, no
// bounds; text that is none leaves the constructor's value.
std::int64_t read_context_ring_size(std::int64_t parameter) {
  const auto raw = platform::env::get("CONTEXT_RING_MAX_WORDS");
  if (!raw) return parameter;
  return parse_int_text(*raw).value_or(parameter);
}

}  // namespace

EngineKnobs read_engine_knobs(const KnobDefaults& defaults) {
  EngineKnobs knobs;
  std::int64_t pending_age = env_int("LLM_MAX_PENDING_AGE_MS", defaults.llm_max_pending_age_ms, 200, 30000);
  std::int64_t pending_age_while_speaking = env_int(
      "LLM_MAX_PENDING_AGE_WHILE_SPEAKING_MS", defaults.llm_max_pending_age_while_speaking_ms, 200, 30000);
  knobs.post_edit_enabled = env_bool("POST_EDIT_ENABLED", true);
  knobs.post_edit_timeout_ms = env_int("POST_EDIT_TIMEOUT_MS", 8000, 200, 30000);
  knobs.llm_age_floor_bypass = env_bool("LLM_AGE_FLOOR_BYPASS", false);
  if (!knobs.llm_age_floor_bypass) {
    pending_age = std::max(pending_age, PENDING_AGE_FLOOR_MS);
    pending_age_while_speaking = std::max(pending_age_while_speaking, PENDING_AGE_WHILE_SPEAKING_FLOOR_MS);
  }
  knobs.default_llm_max_pending_age_ms = pending_age;
  knobs.default_llm_max_pending_age_while_speaking_ms = pending_age_while_speaking;

  if (env_bool("AGC_ENABLED", false)) {
    audio::AgcSettings agc;
    agc.target_rms = env_float("AGC_TARGET_RMS", 0.1);
    agc.max_gain = env_float("AGC_MAX_GAIN", 32.0);
    agc.attack_ms = env_float("AGC_ATTACK_MS", 80.0);
    agc.release_ms = env_float("AGC_RELEASE_MS", 300.0);
    agc.level_ms = env_float("AGC_LEVEL_MS", 1200.0);
    agc.noise_floor = env_float("AGC_NOISE_FLOOR", 0.0005);
    agc.speech_ratio = env_float("AGC_SPEECH_RATIO", 3.0);
    agc.peak_ceiling = env_float("AGC_PEAK_CEILING", 0.89);
    agc.sample_rate = audio::SAMPLE_RATE;
    agc.chunk_size = audio::VAD_CHUNK_SAMPLES;
    agc.log_every_n = env_int("AGC_LOG_EVERY_N", 1000, 0, 100000);
    knobs.agc = agc;
  }

  knobs.krisp_nc_enabled = env_bool("KRISP_NC_ENABLED", false);
  if (knobs.krisp_nc_enabled) {
    knobs.krisp_model_path = env_str("KRISP_MODEL_PATH", "");
    knobs.krisp_suppression_level = env_int("KRISP_SUPPRESSION_LEVEL", 100, 0, 100);
    knobs.krisp_frame_duration_ms = env_int("KRISP_FRAME_DURATION_MS", 20, 10, 32);
  }

  knobs.amplitude_gain = env_float("AMPLITUDE_GAIN", 2.5, 1.0, 5.0);
  knobs.u3pro_command_hold_ms = env_int("U3PRO_COMMAND_HOLD_MS", 1200, 0, 8000);
  knobs.sync_select_range_hold_ms = env_int("SYNC_SELECT_RANGE_HOLD_MS", 600, 0, 4000);
  knobs.phonetic_fuzzy_match_enabled = env_bool("PHONETIC_FUZZY_MATCH_ENABLED", false);
  knobs.phonetic_edit_distance_ratio = env_float("PHONETIC_PERSONAL_EDIT_DISTANCE_RATIO", 0.6, 0.0, 1.0);
  knobs.context_ring_max_words = read_context_ring_size(defaults.context_ring_max_words);
  knobs.session_idle_timeout_s = env_float("SESSION_IDLE_TIMEOUT_S", 60.0, 10.0, 7200.0);
  knobs.session_max_duration_s = env_float("SESSION_MAX_DURATION_S", 3600.0, 60.0, 86400.0);
  return knobs;
}

}  // namespace corvane

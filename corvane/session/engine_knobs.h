#pragma once
// The tuning knobs the session orchestrator reads when it is built: each
// from its environment variable through the shared readers, with its default
// and bounds. An absent variable gives the default, unbounded; text that
// cannot be read gives the default; a read number is clamped to its bounds.
#include <cstdint>
#include <optional>
#include <string>

#include "corvane/audio/conditioning.h"

namespace corvane {

// The constructor parameters that are knob defaults.
struct KnobDefaults {
  std::int64_t llm_max_pending_age_ms = 1800;
  std::int64_t llm_max_pending_age_while_speaking_ms = 2200;
  std::int64_t context_ring_max_words = 30;
};

inline constexpr std::int64_t PENDING_AGE_FLOOR_MS = 1500;
inline constexpr std::int64_t PENDING_AGE_WHILE_SPEAKING_FLOOR_MS = 1800;

struct EngineKnobs {
  // LLM_MAX_PENDING_AGE_MS / LLM_MAX_PENDING_AGE_WHILE_SPEAKING_MS (200..30000)
  // after the floors, unless LLM_AGE_FLOOR_BYPASS.
  std::int64_t default_llm_max_pending_age_ms = 1800;
  std::int64_t default_llm_max_pending_age_while_speaking_ms = 2200;
  bool post_edit_enabled = true;          // POST_EDIT_ENABLED
  std::int64_t post_edit_timeout_ms = 8000;  // POST_EDIT_TIMEOUT_MS, 200..30000
  bool llm_age_floor_bypass = false;      // LLM_AGE_FLOOR_BYPASS

  // AGC_ENABLED; the leveller's knobs are read only when it is on.
  std::optional<audio::AgcSettings> agc = {};

  // KRISP_NC_ENABLED; the model path, suppression level (0..100) and frame
  // duration (10..32 ms) are read only when it is on.
  bool krisp_nc_enabled = false;
  std::string krisp_model_path = {};
  std::int64_t krisp_suppression_level = 100;
  std::int64_t krisp_frame_duration_ms = 20;

  double amplitude_gain = 2.5;                    // AMPLITUDE_GAIN, 1.0..5.0
  std::int64_t u3pro_command_hold_ms = 1200;      // U3PRO_COMMAND_HOLD_MS, 0..8000
  std::int64_t sync_select_range_hold_ms = 600;   // SYNC_SELECT_RANGE_HOLD_MS, 0..4000
  bool phonetic_fuzzy_match_enabled = false;      // PHONETIC_FUZZY_MATCH_ENABLED
  double phonetic_edit_distance_ratio = 0.6;      // PHONETIC_PERSONAL_EDIT_DISTANCE_RATIO, 0..1
  std::int64_t context_ring_max_words = 30;       // CONTEXT_RING_MAX_WORDS, no bounds
  double session_idle_timeout_s = 60.0;           // SESSION_IDLE_TIMEOUT_S, 10..7200
  double session_max_duration_s = 3600.0;         // SESSION_MAX_DURATION_S, 60..86400

  bool operator==(const EngineKnobs&) const = default;
};

// Reads every knob above once, in the order the constructor uses them.
EngineKnobs read_engine_knobs(const KnobDefaults& defaults = {});

}  // namespace corvane

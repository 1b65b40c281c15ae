#include "corvane/session/engine_commit_profile.h"

#include <algorithm>
#include <cmath>

#include "base/json.h"
#include "corvane/config/config.h"
#include "corvane/config/engine_log.h"

namespace corvane {
namespace {

using engine_log::logger;

// A finite number, or none.
std::optional<double> finite_number(const base::Json& value) {
  std::optional<double> number;
  if (value.is_number()) {
    number = value.get<double>();
  } else if (value.is_string()) {
    number = parse_float_text(value.get<std::string>());
  }
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

}  // namespace

std::int64_t profile_knob(const EnvLookup& getenv, std::string_view name, std::int64_t default_value,
                          std::int64_t min_value, std::int64_t max_value) {
  const std::optional<std::string> raw = getenv ? getenv(name) : std::nullopt;
  if (!raw) return default_value;
  const std::optional<std::int64_t> parsed = parse_int_text(*raw);
  if (!parsed) return default_value;
  return std::clamp(*parsed, min_value, max_value);
}

CommitProfile commit_mode_profile(bool final_only, bool coarse_segments, std::optional<std::int64_t> default_age_ms,
                                  std::optional<std::int64_t> default_while_speaking_ms, const EnvLookup& getenv) {
  CommitProfile profile;
  if (final_only) {
    const std::int64_t backstop = profile_knob(getenv, kFinalOnlyMaxPendingAgeEnv, 10000, 1000, 60000);
    profile.max_pending_age_ms = backstop;
    profile.max_pending_age_while_speaking_ms = backstop;
    logger().info("U3-Pro final-only commits: partial gates off, backstop={}ms", backstop);
    return profile;
  }
  if (coarse_segments) {
    const std::int64_t max_age = profile_knob(getenv, kMaxPendingAgeEnv, 2800, 200, 30000);
    const std::int64_t speaking = profile_knob(getenv, kMaxPendingAgeWhileSpeakingEnv, 2900, 200, 30000);
    profile.max_pending_age_ms = max_age;
    profile.max_pending_age_while_speaking_ms = std::max(speaking, max_age);
    profile.word_count_settle_ms = profile_knob(getenv, kWordCountSettleEnv, 300, 0, 5000);
    logger().info("U3-Pro partial backstop active: max_age={}ms max_age_speaking={}ms word_count_settle={}ms", max_age,
                  speaking, profile.word_count_settle_ms);
    return profile;
  }
  profile.max_pending_age_ms = default_age_ms.value_or(1500);
  profile.max_pending_age_while_speaking_ms =
      std::max(default_while_speaking_ms.value_or(2200), profile.max_pending_age_ms);
  return profile;
}

VadKnobs apply_remote_vad_knobs(const base::Json& config, VadKnobs current) {
  if (!config.is_object()) return current;
  struct Knob {
    const char* key;
    double VadKnobs::*field;
    double min_value;
    double max_value;
  };
  static constexpr Knob kKnobs[] = {
      {"vad_soft_pause_ms", &VadKnobs::soft_pause_ms, 50.0, 2000.0},
      {"vad_hard_pause_ms", &VadKnobs::hard_pause_ms, 100.0, 5000.0},
      {"vad_speech_threshold", &VadKnobs::speech_threshold, 0.0, 1.0},
  };
  for (const Knob& knob : kKnobs) {
    const auto found = config.find(knob.key);
    if (found == config.end() || found->is_null()) continue;
    // A value that is not a finite number would pass any clamp unchanged.
    if (const std::optional<double> value = finite_number(*found)) {
      current.*knob.field = std::clamp(*value, knob.min_value, knob.max_value);
    }
  }
  if (current.soft_pause_ms >= current.hard_pause_ms) {
    current.soft_pause_ms = std::max(50.0, current.hard_pause_ms - 50.0);
  }
  return current;
}

}  // namespace corvane

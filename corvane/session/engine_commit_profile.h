#pragma once
// The session's commit profile: how long words may wait in the pending
// buffer, chosen by the commit mode and the recogniser's kind, and the
// voice-activity knobs the proxy's engine configuration may set.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.h"

namespace corvane {

inline constexpr std::string_view kFinalOnlyMaxPendingAgeEnv = "U3PRO_FINAL_ONLY_MAX_PENDING_AGE_MS";
inline constexpr std::string_view kMaxPendingAgeEnv = "U3PRO_MAX_PENDING_AGE_MS";
inline constexpr std::string_view kMaxPendingAgeWhileSpeakingEnv = "U3PRO_MAX_PENDING_AGE_WHILE_SPEAKING_MS";
inline constexpr std::string_view kWordCountSettleEnv = "U3PRO_WORD_COUNT_SETTLE_MS";

struct CommitProfile {
  std::int64_t max_pending_age_ms = 0;
  std::int64_t max_pending_age_while_speaking_ms = 0;
  std::int64_t word_count_settle_ms = 0;

  bool operator==(const CommitProfile&) const = default;
};

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// An integer knob: the default when unset or unreadable, else the value
// clamped to [min_value, max_value].
std::int64_t profile_knob(const EnvLookup& getenv, std::string_view name, std::int64_t default_value,
                          std::int64_t min_value, std::int64_t max_value);

// Final-only: one backstop for both ages and no settle. Partial with coarse
// segments: the partial ages (the while-speaking one never shorter) and the
// settle. Any other recogniser: the construction's defaults (1500 and
// 2200 ms where missing) and no settle. The two recogniser profiles log
// their values.
CommitProfile commit_mode_profile(bool final_only, bool coarse_segments, std::optional<std::int64_t> default_age_ms,
                                  std::optional<std::int64_t> default_while_speaking_ms, const EnvLookup& getenv);

// The classifier's pause lengths and speech threshold.
struct VadKnobs {
  double soft_pause_ms = 0.0;
  double hard_pause_ms = 700.0;
  double speech_threshold = 0.5;

  bool operator==(const VadKnobs&) const = default;
};

// `current` with the engine configuration's "vad_soft_pause_ms" (50 to
// 2000), "vad_hard_pause_ms" (100 to 5000) and "vad_speech_threshold" (0 to
// 1) applied, each clamped (a number or a numeric text); a null, unreadable
// or non-finite value leaves its knob alone. A soft pause not shorter than
// the hard one becomes 50 ms shorter (at least 50). Anything but a map
// changes nothing.
VadKnobs apply_remote_vad_knobs(const base::Json& config, VadKnobs current);

}  // namespace corvane

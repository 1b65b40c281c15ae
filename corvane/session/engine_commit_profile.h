#pragma once
// The session's commit profile: how long words may wait in the pending
// buffer, chosen by the commit mode and the recogniser's kind, and the
// voice-activity knobs the proxy's engine configuration may set. Then the
// session's rollout arm: the commit mode the proxy's announcement settles
// (a local pin still wins), stamped on the session's turn-timing rows and
// reported in its statistics.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.h"
#include "corvane/audio/pause_classifier.h"
#include "corvane/commit/turn_timing_tracker.h"
#include "corvane/session/engine.h"
#include "corvane/stt/stt_session_config.h"

namespace corvane {

inline constexpr std::string_view kFinalOnlyMaxPendingAgeEnv = "U3PRO_FINAL_ONLY_MAX_PENDING_AGE_MS";
inline constexpr std::string_view kMaxPendingAgeEnv = "U3PRO_MAX_PENDING_AGE_MS";
inline constexpr std::string_view kMaxPendingAgeWhileSpeakingEnv = "U3PRO_MAX_PENDING_AGE_WHILE_SPEAKING_MS";
inline constexpr std::string_view kWordCountSettleEnv = "U3PRO_WORD_COUNT_SETTLE_MS";
// The switches of the coarse-segment profile, read at every mode refresh.
inline constexpr std::string_view kLeanProfileEnv = "U3PRO_LEAN_PROFILE_ENABLED";
inline constexpr std::string_view kDezEndpointingEnv = "U3PRO_DEZ_ENDPOINTING_ENABLED";
inline constexpr std::string_view kTurnReplaceEnv = "U3PRO_TURN_REPLACE_ENABLED";
// The boundary holds of coarse-segment recognition, read once, when the
// engine is built on such a client.
inline constexpr std::string_view kInWordContinuationHoldEnv = "U3PRO_IN_WORD_CONTINUATION_HOLD_MS";
inline constexpr std::string_view kMaxAgeFragmentGraceEnv = "U3PRO_MAX_AGE_FRAGMENT_GRACE_MS";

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

// A switch read like env_bool: the default when unset or unreadable.
bool profile_flag(const EnvLookup& getenv, std::string_view name, bool default_value);

// Final-only commits or partial ones: the local pin (PARTIAL_COMMITS_ENV)
// first, else the proxy's announced mode, else partial.
bool final_only_commits_for(const EnvLookup& getenv, std::optional<std::string_view> announced_mode);

// Final-only: one backstop for both ages and no settle. Partial with coarse
// segments: the partial ages (the while-speaking one never shorter) and the
// settle. Any other recogniser: the construction's defaults (1500 and
// 2200 ms where missing) and no settle. The two recogniser profiles log
// their values.
CommitProfile commit_mode_profile(bool final_only, bool coarse_segments, std::optional<std::int64_t> default_age_ms,
                                  std::optional<std::int64_t> default_while_speaking_ms, const EnvLookup& getenv);

// `current` with the engine configuration's "vad_soft_pause_ms" (50 to
// 2000), "vad_hard_pause_ms" (100 to 5000) and "vad_speech_threshold" (0 to
// 1) applied, each clamped (a number or a numeric text); a null, unreadable
// or non-finite value leaves its knob alone. A soft pause not shorter than
// the hard one becomes 50 ms shorter (at least 50). Anything but a map
// changes nothing.
PauseKnobs apply_remote_vad_knobs(const base::Json& config, PauseKnobs current);

// -- Over the engine ----------------------------------------------------------------
// All of these run on the engine's loop (the first mode refresh excepted,
// which runs in the engine's construction).

// The model and medical mode serving the session: the proxy's announced
// values win over what the client asked for, each on its own.
struct SttModelFields {
  std::optional<std::string> stt_model;
  std::optional<bool> medical_mode;

  bool operator==(const SttModelFields&) const = default;
};

// The session's rollout arm. Announced values are absent without an
// announcement; the commit mode is always the engine's own.
struct SessionArmFields {
  std::string commit_mode;
  std::optional<std::string> force_endpoint_policy;
  std::optional<bool> turn_protocol_v2;
  std::optional<bool> turn_lifecycle_telemetry;
  std::optional<bool> confirm_turn_head;
  std::optional<std::string> shadow_stream;
  std::optional<std::string> stt_model;
  std::optional<bool> medical_mode;

  // The statistics' map, keys in the order above, absent values null.
  base::Json to_json() const;
  // What the turn-timing rows carry (no shadow stream).
  TurnTimingArm turn_timing_arm() const;

  bool operator==(const SessionArmFields&) const = default;
};

// Sizes the commit profile for the engine's current mode flags: the
// session's pending age, the while-speaking age (also on the token path's
// scheduler) and the word-count settle.
void apply_commit_mode_profile(Corvane::Impl& impl);

// The client's hook for each session_created: stores the announcement;
// for a coarse-segment client also settles the commit mode (the local pin
// first), re-sizes the profile when the mode changed, and stamps the arm.
void apply_server_session_config(Corvane::Impl& impl, const SttSessionConfig& config);

// The arm as the engine holds it now onto the current session's tracker.
void stamp_turn_timing_arm(Corvane::Impl& impl);

SessionArmFields session_arm_fields(const Corvane::Impl& impl);
SttModelFields stt_model_fields(const Corvane::Impl& impl);

}  // namespace corvane

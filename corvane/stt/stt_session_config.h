#pragma once
// The session arm the proxy announces in session_created: which pauses to
// report, the turn max age it enforces, the commit mode, lifecycle
// telemetry and the model actually serving the session. Older proxies send
// none of it, so every field is optional and an absent one keeps the
// engine's earlier behaviour. The record never changes once built, so any
// thread may hold and read it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.h"

namespace corvane {

inline constexpr std::string_view COMMIT_MODE_FINAL_ONLY = "final_only";
inline constexpr std::string_view COMMIT_MODE_PARTIAL = "partial";
// Pins the commit mode locally, whatever the proxy announces.
inline constexpr std::string_view PARTIAL_COMMITS_ENV = "U3PRO_PARTIAL_COMMITS_ENABLED";

struct SttSessionConfig {
  std::optional<std::string> force_endpoint_policy;
  std::optional<std::int64_t> force_turn_max_age_ms;
  std::optional<std::int64_t> force_turn_max_age_ceiling_ms;
  std::optional<std::string> commit_mode;
  std::optional<bool> turn_lifecycle_telemetry;
  std::optional<bool> confirm_turn_head;
  std::optional<std::string> speech_model;
  std::optional<bool> medical_mode;
  std::optional<std::string> shadow_stream;

  // Never fails on a missing key or a value of an unexpected type: such a
  // value reads as absent or is converted by the lenient readers below.
  static SttSessionConfig from_session_created(const base::Json& event);

  // Absent when the commit mode is; otherwise whether it is final-only.
  std::optional<bool> turn_protocol_v2() const;

  bool operator==(const SttSessionConfig&) const = default;
};

// True for final-only commits. A local pin of 0/false/no/off forces them
// and 1/true/yes/on forces partial commits; any other pin defers to the
// server, whose silence means partial commits.
bool resolve_final_only_commits(std::optional<std::string_view> env_value,
                                std::optional<std::string_view> server_commit_mode);

// The lenient readers. A text: any value as text, trimmed and lower-cased,
// empty as absent. An integer: integers, truncated reals, flags as 1/0 and
// decimal texts (saturated to 64 bits); anything else absent. A flag: the
// value's truth; null absent.
std::optional<std::string> optional_str(const base::Json& value);
std::optional<std::int64_t> optional_int(const base::Json& value);
std::optional<bool> optional_bool(const base::Json& value);

}  // namespace corvane

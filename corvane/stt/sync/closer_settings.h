#pragma once
// The slice closer's settings: local values from the environment (with
// built-in defaults), overridden by the proxy's settings reply; the lenient
// readers of that reply; and the HTTP origin of the sync endpoints.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.h"

namespace platform::env {
class Environment;
}

namespace corvane {

class SyncSliceScheduler;

inline constexpr std::string_view kSyncLogPrefix = "V STT SYNC";
inline constexpr std::string_view kSyncPath = "/v1/tarvik/dareduziv/stt/sync";
inline constexpr std::string_view kSyncConfigPath = "/v1/tarvik/dareduziv/stt/sync/config";
inline constexpr double kSyncConfigFetchTimeoutS = 2.0;
inline constexpr std::int64_t kMinSliceMs = 80;  // the shortest slice ever posted
inline constexpr std::int64_t kContextMaxCharsCap = 4096;

struct CloserSettings {
  std::int64_t silence_close_ms = 600;
  std::int64_t max_slice_ms = 20000;
  std::int64_t min_close_ms = 2000;
  double vad_grace_s = 0.1;
  std::int64_t pre_roll_ms = 600;
  std::int64_t silence_close_floor_ms = 250;
  std::int64_t silence_leak_ms = 100;
  std::int64_t trailing_silence_keep_ms = 40;
  std::int64_t context_max_chars = 2400;
  double http_timeout_s = 50.0;
  std::int64_t vad_hard_pause_ms = 665;
  std::string system_prompt = {};
  std::string isolated_prompt = {};
  double silence_rms_abs = 65.536;  // absolute quiet floor, int16 units

  // The scheduler's initial pause policy; not kept on the closer itself.
  bool on_vad = true;
  std::string vad_pause = "hard";

  bool operator==(const CloserSettings&) const = default;
};

// Every setting from its environment variable, clamped to its range; an
// unset or unreadable one keeps its default. The quiet-run cap applies.
CloserSettings closer_settings_from_environment(const platform::env::Environment& env);

// A quiet run at or above the hard-pause length becomes max(80, hard - 50).
void cap_silence_close(CloserSettings& settings);

// Lenient readers of one reply field; they never throw. A value they cannot
// read gives `default_value`, returned unclamped; a read one is clamped.
std::int64_t coerce_int(const base::Json& value, std::int64_t default_value, std::int64_t min_value,
                        std::int64_t max_value);
double coerce_float(const base::Json& value, double default_value, double min_value, double max_value);
bool coerce_bool(const base::Json& value, bool default_value);

// Overrides the settings from a settings reply and pushes the pause policy
// and the maximum slice age to the scheduler. False (nothing changed) when
// `cfg` is not an object.
bool apply_engine_config(const base::Json& cfg, CloserSettings& settings, SyncSliceScheduler& scheduler);

// The HTTP origin of the sync endpoints, without a trailing "/":
// VESTREL_API_URL when set, else the streaming URL turned to http(s) with
// its "/ws/..." path and the API prefix removed.
std::string sync_http_origin(const platform::env::Environment& env, std::string_view streaming_url);

// Audio and the token travel to this origin: https, or plain http to a
// loopback host only. Otherwise the reason it is refused.
std::optional<std::string> sync_origin_refusal(std::string_view origin);

}  // namespace corvane

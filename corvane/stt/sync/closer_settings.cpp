/*
 * Builds the slice closer's settings in two passes, from the environment at start and then field
 * by field from a settings reply. Both passes clamp with the same ranges and end in
 * cap_silence_close, which compares two settings and so has to come after both are known. A reply
 * field that cannot be read falls back to the value already held, so one bad field does not
 * disturb the rest. The pause policy goes on to the scheduler. The two functions at the end work
 * out the HTTP origin of the sync requests and decide whether it may be used.
 */
#include "corvane/stt/sync/closer_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/json.h"
#include "corvane/config/config.h"
#include "base/url_parts.h"
#include "corvane/stt/sync/slice_scheduler.h"
#include "corvane/stt/sync/sync_log.h"
#include "platform/env/environment.h"

namespace corvane {

namespace {

// Both bounds are inclusive. One range serves the environment variable and the reply field of the
// same setting, so neither source can reach a value the other cannot.
struct IntRange {
  std::int64_t min;
  std::int64_t max;
};

constexpr IntRange kSilenceRange{80, 2000};
constexpr IntRange kMaxSliceRange{1000, 120000};
// The lower end is kMinSliceMs, so no configured minimum can fall below the length flush demands
// of every slice.
constexpr IntRange kMinCloseRange{kMinSliceMs, 20000};
constexpr IntRange kGraceRange{0, 500};
constexpr IntRange kPreRollRange{0, 2000};
constexpr IntRange kFloorRange{80, 700};
constexpr IntRange kLeakRange{0, 200};
constexpr IntRange kKeepRange{0, 200};
constexpr IntRange kContextRange{0, kContextMaxCharsCap};
constexpr IntRange kHardPauseRange{100, 5000};
constexpr double kTimeoutMin = 10.0;
constexpr double kTimeoutMax = 90.0;

// The grace is stored in seconds but configured in milliseconds. This turns the current value
// back, so it can stand in for an unreadable reply field.
std::int64_t grace_ms(const CloserSettings& s) { return static_cast<std::int64_t>(s.vad_grace_s * 1000.0); }

// A finite real as an integer, truncated toward zero and saturated to 64 bits.
std::int64_t saturating_trunc(double value) {
  // 2^63 is exact as a double, while the largest 64-bit integer is not and would round up to it.
  // Comparing with >= therefore catches every value too large for the cast, which would be
  // undefined behaviour.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

std::optional<std::int64_t> read_int(const base::Json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      // An unsigned value above the signed maximum saturates. Converted directly, 2^64 - 1 would
      // turn into -1 and be clamped to the bottom of the range instead of the top.
      auto u = value.get<std::uint64_t>();
      return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? std::numeric_limits<std::int64_t>::max()
                 : static_cast<std::int64_t>(u);
    }
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    double d = value.get<double>();
    // NaN and infinity count as unreadable and lead to the default, whereas a huge finite value
    // such as 1e300 saturates and is then clamped to the maximum.
    if (!std::isfinite(d)) return std::nullopt;
    return saturating_trunc(d);
  }
  if (value.is_string()) return parse_int_text(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<double> read_float(const base::Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parse_float_text(value.get_ref<const std::string&>());
  return std::nullopt;
}

}  // namespace

void cap_silence_close(CloserSettings& s) {
  // The result stays below the hard-pause length, which its range keeps at 100 or more. With a
  // hard pause of 665, a quiet run of 600 is kept and one of 700 becomes 615; with a hard pause of
  // 100 the result is 80, the bottom of kSilenceRange.
  if (s.silence_close_ms >= s.vad_hard_pause_ms) s.silence_close_ms = std::max<std::int64_t>(80, s.vad_hard_pause_ms - 50);
}

// The member initialisers of CloserSettings supply most of the defaults, since each knob passes
// the field's own starting value.
CloserSettings closer_settings_from_environment(const platform::env::Environment& env) {
  CloserSettings s;
  auto int_knob = [&env](std::string_view name, std::int64_t def, IntRange r) {
    return env_int(env, name, def, r.min, r.max);
  };
  s.min_close_ms = int_knob("SYNC_SLICE_MIN_MS", s.min_close_ms, kMinCloseRange);
  s.silence_close_ms = int_knob("SYNC_SLICE_SILENCE_MS", s.silence_close_ms, kSilenceRange);
  s.on_vad = env_bool(env, "SYNC_SLICE_ON_VAD", true);
  s.vad_pause = normalise_pause_mode(env_str(env, "SYNC_SLICE_VAD_PAUSE", "hard")).value_or("hard");
  s.max_slice_ms = int_knob("SYNC_SLICE_MAX_MS", s.max_slice_ms, kMaxSliceRange);
  // Read in whole milliseconds and stored in seconds, the unit the closer hands to its timer hook:
  // 100 becomes 0.1.
  s.vad_grace_s = static_cast<double>(int_knob("SYNC_SLICE_VAD_GRACE_MS", 100, kGraceRange)) / 1000.0;
  s.pre_roll_ms = int_knob("SYNC_SLICE_PRE_ROLL_MS", s.pre_roll_ms, kPreRollRange);
  s.silence_close_floor_ms = int_knob("SYNC_SLICE_SILENCE_CLOSE_FLOOR_MS", s.silence_close_floor_ms, kFloorRange);
  s.silence_leak_ms = int_knob("SYNC_SLICE_SILENCE_LEAK_MS", s.silence_leak_ms, kLeakRange);
  s.trailing_silence_keep_ms = int_knob("SYNC_SLICE_TRAILING_SILENCE_KEEP_MS", s.trailing_silence_keep_ms, kKeepRange);
  s.context_max_chars = int_knob("SYNC_CONTEXT_MAX_CHARS", s.context_max_chars, kContextRange);
  s.http_timeout_s = env_float(env, "SYNC_ENGINE_HTTP_TIMEOUT_S", s.http_timeout_s, kTimeoutMin, kTimeoutMax);
  s.system_prompt = std::string(strip_whitespace(env_str(env, "SYNC_SYSTEM_PROMPT", "")));
  s.isolated_prompt = std::string(strip_whitespace(env_str(env, "SYNC_ISOLATED_PROMPT", "")));
  s.vad_hard_pause_ms = int_knob("VAD_HARD_PAUSE_MS", s.vad_hard_pause_ms, kHardPauseRange);
  double energy = env_float(env, "VAD_MIN_SIGNAL_ENERGY", 0.002, 0.0, 1.0);
  // The energy is a fraction of int16 full scale: 0.002 * 32768 = 65.536. The lower bound of 1.0
  // matters at energy 0, because the closer tests for quiet with a strict "less than" and pure
  // silence has a level of 0.
  s.silence_rms_abs = std::max(1.0, energy * 32768.0);
  cap_silence_close(s);
  return s;
}

std::int64_t coerce_int(const base::Json& value, std::int64_t default_value, std::int64_t min_value,
                        std::int64_t max_value) {
  if (value.is_boolean() || value.is_null()) return default_value;
  std::optional<std::int64_t> read = read_int(value);
  if (!read) return default_value;
  return std::max(min_value, std::min(max_value, *read));
}

double coerce_float(const base::Json& value, double default_value, double min_value, double max_value) {
  if (value.is_boolean() || value.is_null()) return default_value;
  std::optional<double> read = read_float(value);
  if (!read) return default_value;
  // NaN counts as read, so it gives the upper bound and not the default. Stating it here keeps the
  // result independent of how min and max order a NaN.
  if (std::isnan(*read)) return max_value;
  return std::max(min_value, std::min(max_value, *read));
}

// Numbers are not taken as booleans: a 1 or 0 in the reply gives the default.
bool coerce_bool(const base::Json& value, bool default_value) {
  if (value.is_boolean()) return value.get<bool>();
  if (!value.is_string()) return default_value;
  return parse_bool_text(value.get_ref<const std::string&>()).value_or(default_value);
}

bool apply_engine_config(const base::Json& cfg, CloserSettings& s, SyncSliceScheduler& scheduler) {
  if (!cfg.is_object()) return false;
  // A missing key leaves the field alone, and an unreadable value is replaced by the field's
  // current one. A readable one is clamped: silence_ms of 5000 becomes 2000.
  auto int_field = [&cfg](std::string_view key, std::int64_t& field, IntRange r) {
    auto it = cfg.find(key);
    if (it != cfg.end()) field = coerce_int(*it, field, r.min, r.max);
  };
  int_field("silence_ms", s.silence_close_ms, kSilenceRange);
  int_field("max_slice_ms", s.max_slice_ms, kMaxSliceRange);
  int_field("min_close_ms", s.min_close_ms, kMinCloseRange);
  if (auto it = cfg.find("vad_grace_ms"); it != cfg.end()) {
    s.vad_grace_s = static_cast<double>(coerce_int(*it, grace_ms(s), kGraceRange.min, kGraceRange.max)) / 1000.0;
  }
  int_field("pre_roll_ms", s.pre_roll_ms, kPreRollRange);
  int_field("silence_close_floor_ms", s.silence_close_floor_ms, kFloorRange);
  int_field("silence_leak_ms", s.silence_leak_ms, kLeakRange);
  int_field("trailing_silence_keep_ms", s.trailing_silence_keep_ms, kKeepRange);
  int_field("context_max_chars", s.context_max_chars, kContextRange);
  if (auto it = cfg.find("http_timeout_s"); it != cfg.end()) {
    s.http_timeout_s = coerce_float(*it, s.http_timeout_s, kTimeoutMin, kTimeoutMax);
  }
  int_field("vad_hard_pause_ms", s.vad_hard_pause_ms, kHardPauseRange);
  // Has to follow vad_hard_pause_ms. A reply that only lowers the hard pause to 500 also pulls a
  // quiet run of 600 down to 450.
  cap_silence_close(s);

  // An empty optional tells the scheduler that the reply had no usable value for that part. The
  // settings' own on_vad and vad_pause are not updated, as they only seed the scheduler.
  std::optional<bool> on_vad;
  if (auto it = cfg.find("on_vad"); it != cfg.end()) on_vad = coerce_bool(*it, scheduler.vad_enabled());
  std::optional<std::string_view> pause;
  // The view points into `cfg`, which outlives the call to the scheduler below.
  if (auto it = cfg.find("vad_pause"); it != cfg.end() && it->is_string()) pause = it->get_ref<const std::string&>();
  scheduler.apply(on_vad, pause, s.max_slice_ms);

  sync_log().info("{} remote config silence_ms={} max_slice_ms={} min_close_ms={} pre_roll_ms={} vad={} pause={}",
                  kSyncLogPrefix, s.silence_close_ms, s.max_slice_ms, s.min_close_ms, s.pre_roll_ms,
                  scheduler.vad_enabled() ? "on" : "off", scheduler.vad_pause());
  return true;
}

std::string sync_http_origin(const platform::env::Environment& env, std::string_view streaming_url) {
  auto strip_trailing_slashes = [](std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
  };
  // A value of only whitespace counts as unset. A set one loses its trailing slashes but gets no
  // change of scheme or path.
  std::string api = std::string(strip_whitespace(env.get("VESTREL_API_URL").value_or("")));
  if (!api.empty()) return strip_trailing_slashes(std::move(api));

  std::string url(streaming_url);
  auto replace_all = [&url](std::string_view from, std::string_view to) {
    for (std::size_t at = url.find(from); at != std::string::npos; at = url.find(from, at + to.size())) {
      url.replace(at, from.size(), to);
    }
  };
  replace_all("wss://", "https://");
  replace_all("ws://", "http://");
  auto remove_suffix = [&url](std::string_view suffix) {
    if (url.size() >= suffix.size() && url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0) {
      url.resize(url.size() - suffix.size());
    }
  };
  remove_suffix("/ws/stt/assembly");
  remove_suffix("/ws/stt");
  constexpr std::string_view kApiPrefix = "/v1/tarvik/dareduziv";
  // The prefix can be matched at the end only once the socket suffix is gone:
  // "/v1/tarvik/dareduziv/ws/stt" first loses "/ws/stt" and then the whole prefix. Otherwise a
  // remaining socket path is cut from its last "/ws/".
  if (url.size() >= kApiPrefix.size() && url.compare(url.size() - kApiPrefix.size(), kApiPrefix.size(), kApiPrefix) == 0) {
    url.resize(url.size() - kApiPrefix.size());
  } else if (std::size_t ws = url.rfind("/ws/"); ws != std::string::npos) {
    url.resize(ws);
  }
  return strip_trailing_slashes(std::move(url));
}

// An empty result means the origin is accepted; a text is the reason to refuse it.
std::optional<std::string> sync_origin_refusal(std::string_view origin) {
  std::optional<base::UrlParts> parts = base::parse_url_parts(origin);
  if (!parts) return "the sync origin is not an absolute URL";
  if (parts->scheme == "https") return std::nullopt;
  if (parts->scheme == "http" && base::is_loopback_host(parts->host)) return std::nullopt;
  if (parts->scheme == "http") return "plain http to a host that is not loopback";
  return "the sync origin's scheme is neither https nor http";
}

}  // namespace corvane

#include "corvane/stt/stt_session_config.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/json.h"
#include "base/text_forms.h"
#include "corvane/stt/frame_fields.h"

namespace corvane {
namespace {

const base::Json& field(const base::Json& object, const char* key) {
  static const base::Json absent;
  const auto found = object.find(key);
  return found == object.end() ? absent : *found;
}

}  // namespace

std::optional<std::string> optional_str(const base::Json& value) {
  std::string text;
  switch (value.type()) {
    case base::Json::value_t::null:
    case base::Json::value_t::discarded: return std::nullopt;
    case base::Json::value_t::string: text = value.get<std::string>(); break;
    case base::Json::value_t::boolean: text = value.get<bool>() ? "true" : "false"; break;
    case base::Json::value_t::number_float: text = base::real_text(value.get<double>()); break;
    default: text = value.dump(); break;
  }
  std::string out = folded_text(text);
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::int64_t> optional_int(const base::Json& value) {
  switch (value.type()) {
    case base::Json::value_t::number_integer: return value.get<std::int64_t>();
    case base::Json::value_t::number_unsigned: {
      const auto n = value.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return static_cast<std::int64_t>(n);
    }
    case base::Json::value_t::number_float: {
      const double truncated = std::trunc(value.get<double>());
      // 2^63 is exact as a double; anything at or past it does not fit.
      if (!std::isfinite(truncated) || truncated >= 9223372036854775808.0 || truncated < -9223372036854775808.0) {
        return std::nullopt;
      }
      return static_cast<std::int64_t>(truncated);
    }
    case base::Json::value_t::boolean: return value.get<bool>() ? 1 : 0;
    case base::Json::value_t::string: {
      std::string text = folded_text(value.get<std::string>());
      std::string_view digits = text;
      bool negative = false;
      if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
      }
      if (digits.empty()) return std::nullopt;
      for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      }
      std::uint64_t magnitude = 0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
      if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
      const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
      if (magnitude > limit) return std::nullopt;
      return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    }
    default: return std::nullopt;
  }
}

std::optional<bool> optional_bool(const base::Json& value) {
  switch (value.type()) {
    case base::Json::value_t::null:
    case base::Json::value_t::discarded: return std::nullopt;
    case base::Json::value_t::boolean: return value.get<bool>();
    case base::Json::value_t::number_integer: return value.get<std::int64_t>() != 0;
    case base::Json::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
    case base::Json::value_t::number_float: return value.get<double>() != 0.0;
    case base::Json::value_t::string: return !value.get<std::string>().empty();
    default: return !value.empty();
  }
}

SttSessionConfig SttSessionConfig::from_session_created(const base::Json& event) {
  if (!event.is_object()) return {};
  const base::Json& frame = event;
  static const base::Json absent;
  // Only the nested key counts: a top-level turn_lifecycle_telemetry is not
  // part of the frame's layout.
  const base::Json& telemetry = field(frame, "telemetry");
  const base::Json& lifecycle = telemetry.is_object() ? field(telemetry, "turn_lifecycle") : absent;
  SttSessionConfig config;
  config.force_endpoint_policy = optional_str(field(frame, "force_endpoint_policy"));
  config.force_turn_max_age_ms = optional_int(field(frame, "force_turn_max_age_ms"));
  config.force_turn_max_age_ceiling_ms = optional_int(field(frame, "force_turn_max_age_ceiling_ms"));
  config.commit_mode = optional_str(field(frame, "commit_mode"));
  config.turn_lifecycle_telemetry = optional_bool(lifecycle);
  config.confirm_turn_head = optional_bool(field(frame, "confirm_turn_head"));
  config.speech_model = optional_str(field(frame, "speech_model"));
  config.medical_mode = optional_bool(field(frame, "medical_mode"));
  config.shadow_stream = optional_str(field(frame, "shadow_stream"));
  return config;
}

std::optional<bool> SttSessionConfig::turn_protocol_v2() const {
  if (!commit_mode) return std::nullopt;
  return *commit_mode == COMMIT_MODE_FINAL_ONLY;
}

bool resolve_final_only_commits(std::optional<std::string_view> env_value,
                                std::optional<std::string_view> server_commit_mode) {
  const std::string pin = folded_text(env_value.value_or(std::string_view()));
  if (pin == "0" || pin == "false" || pin == "no" || pin == "off") return true;
  if (pin == "1" || pin == "true" || pin == "yes" || pin == "on") return false;
  return folded_text(server_commit_mode.value_or(std::string_view())) == COMMIT_MODE_FINAL_ONLY;
}

}  // namespace corvane

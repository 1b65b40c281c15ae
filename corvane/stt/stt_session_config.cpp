#include "corvane/stt/stt_session_config.h"


#include "base/json.h"
#include "base/text_forms.h"
#include "corvane/records/command_values.h"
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

std::optional<std::int64_t> optional_int(const base::Json& value) { return command_values::try_coerce_int(value); }

std::optional<bool> optional_bool(const base::Json& value) {
  if (value.is_null() || value.is_discarded()) return std::nullopt;
  return command_values::truthy(value);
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

#include "corvane/audio/mic_open.h"

#include "base/json.h"
#include "base/text_forms.h"

namespace corvane::audio {

namespace {

template <class T>
void put(base::Json& json, const char* key, const std::optional<T>& value) {
  if (value) json[key] = *value;
}

}  // namespace

void to_json(base::Json& json, const MicDeviceRef& value) {
  json = base::Json::object();
  put(json, "portaudio_index", value.portaudio_index);
  json["host_api"] = value.host_api;
  json["canonical_name"] = value.canonical_name;
  put(json, "windows_endpoint_id", value.windows_endpoint_id);
  put(json, "device_ref", value.device_ref);
}

void to_json(base::Json& json, const MicOpenCandidate& value) {
  json = base::Json::object();
  put(json, "device_index", value.device_index);
  json["fallback_reason"] = value.fallback_reason;
  json["host_api"] = value.host_api;
  json["canonical_name"] = value.canonical_name;
  json["allow_low_cv_pass"] = value.allow_low_cv_pass;
  json["skinny_wasapi_ladder"] = value.skinny_wasapi_ladder;
}

void to_json(base::Json& json, const MicOpenAttempt& value) {
  json = base::Json::object();
  json["attempt_id"] = value.attempt_id;
  put(json, "device_index", value.device_index);
  json["host_api"] = value.host_api;
  put(json, "endpoint_id", value.endpoint_id);
  json["rate_hz"] = value.rate_hz;
  json["result"] = value.result == AttemptResult::ok ? "ok" : "fail";
  put(json, "err", value.err);
  json["elapsed_ms"] = value.elapsed_ms;
}

void to_json(base::Json& json, const MicOpenSummary& value) {
  json = base::Json::object();
  json["attempt_id"] = value.attempt_id;
  json["chosen_host"] = value.chosen_host;
  put(json, "chosen_device_index", value.chosen_device_index);
  json["attempts"] = base::Json::array();
  for (const MicOpenAttempt& attempt : value.attempts) json["attempts"].push_back(attempt);
  json["total_ms"] = value.total_ms;
  json["warm_resume"] = value.warm_resume;
  json["fallback"] = value.fallback;
  json["user_visible"] = value.user_visible == UserVisible::error ? "error" : "none";
}

std::string render_map_line(const base::Json& map) {
  switch (map.type()) {
    case base::Json::value_t::object: {
      std::string out = "{";
      for (auto it = map.begin(); it != map.end(); ++it) {
        if (out.size() > 1) out += ", ";
        out += base::repr_text(it.key()) + ": " + render_map_line(it.value());
      }
      return out + "}";
    }
    case base::Json::value_t::array: {
      std::string out = "[";
      for (const base::Json& item : map) {
        if (out.size() > 1) out += ", ";
        out += render_map_line(item);
      }
      return out + "]";
    }
    case base::Json::value_t::string:
      return base::repr_text(map.get<std::string>());
    case base::Json::value_t::boolean:
      return std::string(base::bool_text(map.get<bool>()));
    case base::Json::value_t::number_float:
      return base::real_text(map.get<double>());
    case base::Json::value_t::null:
      return "None";
    default:
      return map.dump();
  }
}

std::string summary_log_text(const MicOpenSummary& summary) {
  return "mic_open_summary " + render_map_line(base::Json(summary));
}

}  // namespace corvane::audio

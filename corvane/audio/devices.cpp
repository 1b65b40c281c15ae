/*
 * Converts the device records to and from JSON. A catalogue entry goes both ways, and its optional
 * sample rate and endpoint id are written as null when absent, so the key set stays the same for
 * each entry. A snapshot is only written here.
 */
#include "corvane/audio/devices.h"

#include "base/json.h"
#include "corvane/records/record_json.h"

namespace corvane::audio {

void to_json(base::Json& json, const DeviceCatalogEntry& value) {
  json = base::Json::object();
  json["index"] = value.index;
  json["device_id"] = value.device_id;
  json["name"] = value.name;
  json["match_key"] = value.match_key;
  json["hostapi"] = value.hostapi;
  json["max_input_channels"] = value.max_input_channels;
  json["default_samplerate"] =
      value.default_samplerate ? base::Json(*value.default_samplerate) : base::Json(nullptr);
  json["is_default"] = value.is_default;
  json["windows_endpoint_id"] = base::json_or_null(value.windows_endpoint_id);
}

void from_json(const base::Json& json, DeviceCatalogEntry& value) {
  namespace rj = record_json;
  // Clears the target first, so a reused entry keeps no old value where the JSON lacks a field.
  value = DeviceCatalogEntry{};
  rj::read(json, "index", value.index);
  rj::read(json, "device_id", value.device_id);
  rj::read(json, "name", value.name);
  rj::read(json, "match_key", value.match_key);
  rj::read(json, "hostapi", value.hostapi);
  rj::read(json, "max_input_channels", value.max_input_channels);
  // The null that to_json writes for an absent rate fails is_number, so it reads back as absent; a
  // whole number such as 48000 is accepted too.
  if (const base::Json* rate = rj::member(json, "default_samplerate"); rate && rate->is_number()) {
    value.default_samplerate = rate->get<double>();
  }
  rj::read(json, "is_default", value.is_default);
  if (const base::Json* endpoint = rj::member(json, "windows_endpoint_id"); endpoint && endpoint->is_string()) {
    value.windows_endpoint_id = endpoint->get<std::string>();
  }
}

void to_json(base::Json& json, const DeviceSnapshot& value) {
  json = base::Json::object();
  json["device_id"] = value.device_id;
  json["device_name"] = value.device_name;
  // A plain string here, so a missing endpoint id goes out as empty text, not as null.
  json["windows_endpoint_id"] = value.windows_endpoint_id;
  json["hostapi"] = value.hostapi;
  json["is_default"] = value.is_default;
}

}  // namespace corvane::audio

#include "corvane/diagnostics/session_recording.h"

#include <type_traits>

#include "base/json.h"
#include "corvane/link/event_bus.h"

namespace corvane {
namespace {

template <class T>
void read_field(const base::Json& json, const char* key, T& out) {
  const auto it = json.find(key);
  if (it == json.end()) return;
  if constexpr (std::is_same_v<T, std::string>) {
    if (it->is_string()) out = it->template get<std::string>();
  } else if constexpr (std::is_same_v<T, double>) {
    if (it->is_number()) out = it->template get<double>();
  } else {
    if (it->is_number_integer()) out = it->template get<T>();
  }
}

}  // namespace

void to_json(base::Json& json, const RecordingMetadata& value) {
  json = base::Json::object();
  json["session_id"] = value.session_id;
  json["file_name"] = value.file_name;
  json["created_at"] = value.created_at;
  json["duration_s"] = value.duration_s;
  json["sample_rate"] = value.sample_rate;
  json["channels"] = value.channels;
  json["file_size_bytes"] = value.file_size_bytes;
  json["total_samples"] = value.total_samples;
}

void from_json(const base::Json& json, RecordingMetadata& value) {
  value = RecordingMetadata{};
  if (!json.is_object()) return;
  read_field(json, "session_id", value.session_id);
  read_field(json, "file_name", value.file_name);
  read_field(json, "created_at", value.created_at);
  read_field(json, "duration_s", value.duration_s);
  read_field(json, "sample_rate", value.sample_rate);
  read_field(json, "channels", value.channels);
  read_field(json, "file_size_bytes", value.file_size_bytes);
  read_field(json, "total_samples", value.total_samples);
}

RecordingSavedEvent recording_saved_event(const RecordingMetadata& metadata) {
  RecordingSavedEvent event;
  event.session_id = metadata.session_id;
  event.file_name = metadata.file_name;
  event.duration_s = metadata.duration_s;
  event.file_size_bytes = metadata.file_size_bytes;
  event.sample_rate = metadata.sample_rate;
  return event;
}

std::filesystem::path sidecar_path_for(const std::filesystem::path& wav_path) {
  std::filesystem::path sidecar = wav_path;
  sidecar.replace_extension(".json");
  return sidecar;
}

}  // namespace corvane

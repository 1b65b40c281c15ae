#include "app/hotkeys/audio/local_input_devices.h"

#include <set>

#include <QString>

#include "base/json.h"

namespace app {

namespace {

Text memberText(const base::Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return Text();
  return toText(it->get<std::string>());
}

}  // namespace

bool isBlankText(const Text& text) { return QString::fromStdU32String(text).trimmed().isEmpty(); }

std::vector<LocalInputDevice> localInputDevices(const std::vector<uiruntime::AudioInputDevice>& listed) {
  std::vector<LocalInputDevice> out;
  std::set<QString> seen;
  for (const uiruntime::AudioInputDevice& device : listed) {
    if (device.id.trimmed().isEmpty() || !seen.insert(device.id).second) continue;
    out.push_back(LocalInputDevice({.id = device.id.toStdU32String(),
                                    .label = device.label.isEmpty() ? Text(U"Unknown Device") : device.label.toStdU32String()}));
  }
  return out;
}

Text deviceLabel(const LocalInputDevice& device) {
  return device->label.empty() ? Text(U"Unknown Device") : device->label;
}

std::string preferenceJsonText(const SelectedMicrophonePreference& preference) {
  base::Json object = base::Json::object();
  object["local_endpoint_id"] = toUtf8(preference->localEndpointId->value);
  object["local_label"] = toUtf8(preference->localLabel.value_or(Text()));
  object["engine_mic_ref"] = preference->engineMicRef ? toUtf8((*preference->engineMicRef)->value) : std::string();
  object["engine_device_name"] = toUtf8(preference->engineDeviceName.value_or(Text()));
  object["engine_windows_endpoint_id"] = toUtf8(preference->engineWindowsEndpointId.value_or(Text()));
  object["engine_host_api"] = toUtf8(preference->engineHostApi.value_or(Text()));
  return object.dump();
}

std::optional<SelectedMicrophonePreference> preferenceFromJsonText(std::string_view text) {
  const base::Json object = base::Json::parse(text, nullptr, false);
  if (!object.is_object()) return std::nullopt;
  const Text ref = memberText(object, "engine_mic_ref");
  return SelectedMicrophonePreference(
      {.localEndpointId = LocalMicEndpointId({.value = memberText(object, "local_endpoint_id")}),
       .localLabel = memberText(object, "local_label"),
       .engineMicRef = isBlankText(ref) ? std::nullopt : std::optional<EngineMicRef>(EngineMicRef({.value = ref})),
       .engineDeviceName = memberText(object, "engine_device_name"),
       .engineWindowsEndpointId = memberText(object, "engine_windows_endpoint_id"),
       .engineHostApi = memberText(object, "engine_host_api")});
}

SelectedMicrophonePreference preferenceFromLegacyId(const Text& id) {
  return SelectedMicrophonePreference({.localEndpointId = LocalMicEndpointId({.value = id}),
                                       .localLabel = Text(),
                                       .engineMicRef = std::nullopt,
                                       .engineDeviceName = Text(),
                                       .engineWindowsEndpointId = Text(),
                                       .engineHostApi = Text()});
}

}  // namespace app

#pragma once
// Account preferences and the backend's service notices.
#include <optional>

#include "app/store/enums/telemetry_enums.h"
#include "app/store/records/record.h"

namespace app {

// One account preference. Its value is any JSON value, compared and hashed
// deeply.
struct PreferenceFields {
  Text name{};
  JsonValue value{};
  bool editable = true;
  std::optional<Text> reasonIfNotEditable{};
  bool locked = false;
  bool hidden = false;
};
APP_RECORD(Preference, name, value, editable, reasonIfNotEditable, locked, hidden);

struct PreferencesFields {
  List<Preference> entries{};
};
APP_RECORD(Preferences, entries);

// An outage notice of the backend.
struct ServiceOutageFields {
  Text message{};
  ServiceOutageSeverity severity = ServiceOutageSeverity::unknown;
  // The notice shows as a persistent banner.
  bool isPersistent = false;
  std::optional<Text> actionUrl{};
  std::optional<Text> actionLabel{};
};
APP_RECORD(ServiceOutage, message, severity, isPersistent, actionUrl, actionLabel);

}  // namespace app

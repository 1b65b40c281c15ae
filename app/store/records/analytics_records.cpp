#include "app/store/records/analytics_records.h"

#include "app/store/records/record_impl.h"
#include "base/json.h"

namespace app {

APP_RECORD_INSTANCE(AnalyticsEvent);

void AnalyticsEventFields::appendOwnString(std::string& out) const {
  out += "AnalyticsEvent(";
  out += memberName(type);
  out += ", ";
  appendValue(out, timestamp);
  out += ", ";
  appendValue(out, properties);
  out += ')';
}

AnalyticsEvent analyticsEventNow(AnalyticsEventType type, const WallClock& clock, JsonMap properties) {
  return AnalyticsEvent({.type = type, .timestamp = clock.now().toLocal(), .properties = std::move(properties)});
}

AnalyticsEvent dareduzivErrorEvent(const std::string& errorType, const WallClock& clock) {
  return analyticsEventNow(AnalyticsEventType::dareduzivError, clock, JsonMap(base::Json{{"error_type", errorType}}));
}

base::Json toJson(const AnalyticsEvent& event) {
  base::Json out = base::Json::object();
  out["type"] = memberName(event->type);
  out["timestamp"] = event->timestamp.toLocal().toIso8601();
  out["properties"] = event->properties.get();
  return out;
}

}  // namespace app

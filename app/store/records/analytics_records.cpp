#include "app/store/records/analytics_records.h"

#include "app/store/records/record_impl.h"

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

}  // namespace app

#pragma once
// Local analytics events.
#include <string>

#include "app/store/enums/telemetry_enums.h"
#include "app/store/records/clock.h"
#include "app/store/records/record.h"

namespace app {

// One local analytics event. No value equality.
struct AnalyticsEventFields {
  static constexpr bool kValueEquality = false;
  AnalyticsEventType type = AnalyticsEventType::appLaunched;
  // Local time at construction.
  TimePoint timestamp{};
  JsonMap properties{};

  // "AnalyticsEvent(appLaunched, <timestamp>, {key: value})": the type's
  // member name alone.
  void appendOwnString(std::string& out) const;
};
APP_RECORD(AnalyticsEvent, type, timestamp, properties);

// An event stamped with the clock's current local time; the properties are
// empty when not given.
AnalyticsEvent analyticsEventNow(AnalyticsEventType type, const WallClock& clock, JsonMap properties = {});

// A dictation that failed or was cancelled, by the kind of its end
// ("stt_terminal_failure", "cancelled"): {"error_type": errorType}.
AnalyticsEvent dareduzivErrorEvent(const std::string& errorType, const WallClock& clock);

// {"type": the type's name, "timestamp": the local time in ISO-8601,
// "properties": as they are}, in that order.
base::Json toJson(const AnalyticsEvent& event);

}  // namespace app

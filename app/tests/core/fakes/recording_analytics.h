#pragma once
// Usage analytics as a test holds them: each event's name and properties,
// in order, and the events made by their callers as they came.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/store/records/analytics_records.h"
#include "app/telemetry/analytics.h"
#include "base/json.h"

namespace app::test {

class RecordingAnalytics final : public AnalyticsService {
 public:
  void track(std::string_view action, const base::Json& payload) override {
    events.emplace_back(std::string(action), payload);
  }
  void trackEvent(const AnalyticsEvent& event) override {
    events.emplace_back(std::string(memberName(event->type)), event->properties.get());
    madeEvents.push_back(event);
  }
  std::vector<std::pair<std::string, base::Json>> events;
  std::vector<AnalyticsEvent> madeEvents;
};

}  // namespace app::test

#pragma once
// Usage analytics as a test holds them: each event's name and properties,
// in order.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/telemetry/analytics.h"
#include "base/json.h"

namespace app::test {

class RecordingAnalytics final : public AnalyticsService {
 public:
  void track(std::string_view action, const base::Json& payload) override {
    events.emplace_back(std::string(action), payload);
  }
  std::vector<std::pair<std::string, base::Json>> events;
};

}  // namespace app::test

#pragma once
// What the module's screens and dictation record as usage analytics.
#include <string_view>

#include "base/json_fwd.h"

namespace app {

template <class F>
class Record;
struct AnalyticsEventFields;
using AnalyticsEvent = Record<AnalyticsEventFields>;

class AnalyticsService {
 public:
  virtual ~AnalyticsService() = default;
  // An event of the type named `action` (errorOccurred for a name no type
  // has) with these properties.
  virtual void track(std::string_view action, const base::Json& properties) = 0;
  // An event made by its caller (its type, time and properties as they are).
  virtual void trackEvent(const AnalyticsEvent& event) = 0;
};

}  // namespace app

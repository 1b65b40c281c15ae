#pragma once
// The background post-edit's bookkeeping: counters keyed by reason code
// (never reset; their summary goes into the scheduling and apply log
// lines) and the degraded mode that slows scheduling after repeated
// selection failures in the target field.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class PostEditCounters {
 public:
  void increment(std::string_view code);
  std::int64_t get(std::string_view code) const;
  // "none", or every counter as "code=count" in code order joined by ", ".
  std::string summary() const;

 private:
  std::map<std::string, std::int64_t, std::less<>> counts_;
};

// Five selection failures within 30 s turn it on; the next successful
// selection or a field change turns it off.
class DegradedMode {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::seconds kWindow{30};
  static constexpr std::size_t kFailures = 5;
  // While on, every schedule waits at least this long.
  static constexpr std::chrono::milliseconds kMinimumDelay{500};

  // True when this failure turned degraded mode on.
  bool noteFailure(Instant now);
  // True when this success turned it off.
  bool noteSuccess();
  void reset();
  bool active() const { return active_; }
  std::size_t recentFailures() const { return failures_.size(); }

 private:
  std::vector<Instant> failures_;
  bool active_ = false;
};

}  // namespace app

#pragma once
// The start path's timing: named marks from the key press onward (each
// recorded once, in the order first recorded) with the breakdown line they
// print, and the bounded latency samples kept per name.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/store/records/engine_link_records.h"

namespace app {

class StartTimingMarks {
 public:
  using Clock = std::chrono::steady_clock;
  explicit StartTimingMarks(Clock::time_point start) : start_(start) {}

  // A second mark of the same name keeps the first value.
  void mark(std::string_view name, Clock::time_point now);
  std::optional<std::int64_t> valueOf(std::string_view name) const;
  const std::vector<std::pair<std::string, std::int64_t>>& marks() const { return marks_; }
  Clock::time_point start() const { return start_; }
  std::string breakdownLine(std::optional<std::int64_t> engineCaptureLiveMs) const;

 private:
  Clock::time_point start_;
  std::vector<std::pair<std::string, std::int64_t>> marks_;
};

// The two lines of the first "pipeline.started" of a timed session.
std::string captureLiveLine(std::optional<std::int64_t> engineCaptureLiveMs, std::int64_t timeToPipelineStartedMs,
                            std::string_view fallbackReason, const std::optional<EngineMicDevice>& opened);

// Latency samples by metric name, the newest 1000 of each; each sample is
// also handed to `forward` (the performance monitor's own store).
class PerfLatencies {
 public:
  static constexpr std::size_t kSamplesKept = 1000;
  using Forward = std::function<void(const std::string& name, std::int64_t milliseconds)>;
  explicit PerfLatencies(std::function<void(std::string_view)> debug = {}, Forward forward = {})
      : debug_(std::move(debug)), forward_(std::move(forward)) {}

  void recordLatency(const std::string& name, std::int64_t milliseconds);
  const std::vector<std::int64_t>& samples(const std::string& name) const;
  // Every metric with its samples, by name.
  const std::map<std::string, std::vector<std::int64_t>, std::less<>>& all() const { return samples_; }
  void clear() { samples_.clear(); }

 private:
  std::function<void(std::string_view)> debug_;
  Forward forward_;
  std::map<std::string, std::vector<std::int64_t>, std::less<>> samples_;
};

}  // namespace app

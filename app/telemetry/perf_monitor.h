#pragma once
// The module's memory use and the latencies other parts report: a memory
// line every minute and, every fifth sample, a snapshot sent once as a
// tracking event (never retried) and as analytics events; the latency
// samples start again after each snapshot.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/time/restartable_timer.h"
#include "app/dictation/start_timing.h"
#include "app/store/records/performance_records.h"
#include "base/json.h"

namespace app {

class AnalyticsService;
class DareduzivEventService;
class DetachedTasks;
class LoggingService;

// The metric name as a key: every character other than A-Z, a-z, 0-9 and
// "_" becomes "_", runs of "_" one, a leading "_" dropped.
std::string snapshotKeyOf(std::string_view metric);

// The resident set of this process in bytes, from /proc/self/statm;
// throws when it cannot be read.
std::int64_t residentMemoryBytes();

struct PerfMonitorDeps {
  LoggingService& logging;
  AnalyticsService& analytics;
  DareduzivEventService& events;
  Scheduler& scheduler;
  DetachedTasks& tasks;
  std::function<std::int64_t()> memoryBytes = residentMemoryBytes;
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

class PerfMonitor {
 public:
  static constexpr std::chrono::seconds kSampleInterval{60};
  static constexpr int kExportEverySamples = 5;

  explicit PerfMonitor(PerfMonitorDeps deps);
  ~PerfMonitor();
  PerfMonitor(const PerfMonitor&) = delete;
  PerfMonitor& operator=(const PerfMonitor&) = delete;

  void start();
  void sample();
  void exportSnapshot();
  void recordLatency(const std::string& name, std::int64_t milliseconds);
  // Each metric with its figures, in the order its first sample came;
  // metrics without samples are left out.
  std::vector<std::pair<std::string, LatencyStats>> latencyStats() const;

 private:
  void armSample();
  // Since the baseline; 0 without one.
  double growthMiB() const;

  PerfMonitorDeps deps_;
  RestartableTimer timer_;
  bool monitoring_ = false;
  std::optional<std::chrono::steady_clock::time_point> start_time_;
  std::int64_t current_memory_bytes_ = 0;
  std::optional<std::int64_t> baseline_memory_bytes_;
  std::int64_t sample_interval_seconds_ = 30;
  int export_every_samples_ = 10;
  std::int64_t sample_count_ = 0;
  PerfLatencies latencies_;
  // The metrics' names in the order their first sample came.
  std::vector<std::string> metric_order_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app

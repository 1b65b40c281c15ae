#include "app/telemetry/perf_monitor.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "app/telemetry/dareduziv_event_service.h"
#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/telemetry/analytics.h"
#include "base/failure.h"

namespace app {
namespace {

constexpr std::string_view kTag = "PerfMonitor";
constexpr double kMiB = 1048576.0;

std::string oneDecimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

}  // namespace

std::string snapshotKeyOf(std::string_view metric) {
  std::string key;
  for (const char c : metric) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    const char out = kept ? c : '_';
    if (out == '_' && (key.empty() || key.back() == '_')) continue;
    key.push_back(out);
  }
  return key;
}

std::int64_t residentMemoryBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0;
  std::int64_t resident = 0;
  if (!(statm >> size >> resident)) throw std::runtime_error("cannot read /proc/self/statm");
  return resident * static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
}

PerfMonitor::PerfMonitor(PerfMonitorDeps deps) : deps_(std::move(deps)), timer_(deps_.scheduler) {}

PerfMonitor::~PerfMonitor() { *alive_ = false; }

void PerfMonitor::start() {
  if (monitoring_) {
    deps_.logging.debug("Already monitoring", kTag);
    return;
  }
  monitoring_ = true;
  start_time_ = deps_.now();
  sample_interval_seconds_ = kSampleInterval.count();
  export_every_samples_ = kExportEverySamples;
  sample_count_ = 0;
  deps_.logging.info("Started performance monitoring (interval: 60s, export every 5 samples)", kTag);
  sample();
  baseline_memory_bytes_ = current_memory_bytes_;
  armSample();
}

void PerfMonitor::armSample() {
  timer_.start(kSampleInterval, [this, alive = alive_] {
    if (!*alive) return;
    armSample();
    sample();
  });
}

double PerfMonitor::growthMiB() const {
  return baseline_memory_bytes_ ? static_cast<double>(current_memory_bytes_ - *baseline_memory_bytes_) / kMiB : 0.0;
}

void PerfMonitor::sample() {
  try {
    try {
      current_memory_bytes_ = deps_.memoryBytes();
    } catch (...) {
      deps_.logging.warning("Failed to get memory usage: " + base::failure_message(std::current_exception()), kTag,
                            LogDetails{});
    }
    const double growthMb = growthMiB();
    deps_.logging.info("Memory: " + oneDecimal(static_cast<double>(current_memory_bytes_) / kMiB) +
                           " MB (growth: " + (growthMb >= 0 ? "+" : "") + oneDecimal(growthMb) + " MB)",
                       kTag);
    ++sample_count_;
    if (export_every_samples_ > 0 && sample_count_ % export_every_samples_ == 0) exportSnapshot();
  } catch (...) {
    deps_.logging.warning("Failed to sample metrics: " + base::failure_message(std::current_exception()), kTag,
                          LogDetails{});
  }
}

void PerfMonitor::recordLatency(const std::string& name, std::int64_t milliseconds) {
  if (latencies_.samples(name).empty()) metric_order_.push_back(name);
  latencies_.recordLatency(name, milliseconds);
}

std::vector<std::pair<std::string, LatencyStats>> PerfMonitor::latencyStats() const {
  std::vector<std::pair<std::string, LatencyStats>> out;
  for (const std::string& name : metric_order_) {
    if (std::optional<LatencyStats> stats = latencyStatsOf(toText(name), latencies_.samples(name))) {
      out.emplace_back(name, std::move(*stats));
    }
  }
  return out;
}

void PerfMonitor::exportSnapshot() {
  const double memoryMb = static_cast<double>(current_memory_bytes_) / kMiB;
  const double growthMb = growthMiB();
  const std::int64_t uptime =
      start_time_ ? std::chrono::duration_cast<std::chrono::seconds>(deps_.now() - *start_time_).count() : 0;
  const std::vector<std::pair<std::string, LatencyStats>> stats = latencyStats();
  try {
    base::Json snapshot = base::Json::object();
    snapshot["memory_mb"] = memoryMb;
    snapshot["memory_growth_mb"] = growthMb;
    snapshot["uptime_seconds"] = uptime;
    snapshot["sample_interval_seconds"] = sample_interval_seconds_;
    if (baseline_memory_bytes_) snapshot["baseline_memory_mb"] = static_cast<double>(*baseline_memory_bytes_) / kMiB;
    for (const auto& [name, metric] : stats) {
      const std::string key = "latency_" + snapshotKeyOf(name);
      snapshot[key + "_p50_ms"] = metric->p50;
      snapshot[key + "_p95_ms"] = metric->p95;
      snapshot[key + "_p99_ms"] = metric->p99;
      snapshot[key + "_mean_ms"] = metric->mean;
      snapshot[key + "_count"] = metric->count;
    }
    deps_.logging.debug("PERFORMANCE_SNAPSHOT: memory_mb=" + snapshot["memory_mb"].dump() +
                            ", uptime_seconds=" + std::to_string(uptime),
                        "DareduzivEvent");
    DareduzivEvent event("SNAPSHOT", std::move(snapshot), std::nullopt, std::chrono::system_clock::now());
    DareduzivEventService* events = &deps_.events;
    deps_.tasks.spawn([events, event = std::move(event)]() -> QCoro::Task<> {
      QCoro::Task<> posting = events->post(event, false);
      co_await std::move(posting);
    });
  } catch (...) {
    deps_.logging.warning(
        "Tarvik performance snapshot failed (non-fatal): " + base::failure_message(std::current_exception()), kTag,
        LogDetails{});
  }
  deps_.analytics.track("performanceMetrics", base::Json{{"memory_mb", memoryMb},
                                                         {"memory_growth_mb", growthMb},
                                                         {"uptime_seconds", uptime},
                                                         {"sample_interval_seconds", sample_interval_seconds_}});
  for (const auto& [name, metric] : stats) {
    deps_.analytics.track("performanceLatencyStats", base::Json{{"metric", name},
                                                                {"count", metric->count},
                                                                {"p50", metric->p50},
                                                                {"p95", metric->p95},
                                                                {"p99", metric->p99},
                                                                {"mean", metric->mean}});
  }
  latencies_.clear();
  metric_order_.clear();
  deps_.logging.debug("Exported performance metrics and cleared latency stats", kTag);
}

}  // namespace app

#pragma once
// The records of the engine's back-pressure probe: one tick's readings of
// every real-time stage, the per-tick deltas of cumulative counters, and a
// published change of the judged pressure state.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json_fwd.h"

namespace corvane {

// One tick's readings. An absent value means that stage is not active this
// session and is not judged.
struct PressureSample {
  double loop_lag_p95_ms = 0.0;
  double stt_backlog_s = 0.0;
  double stt_dropped_ms_delta = 0.0;
  std::optional<std::int64_t> ingest_queue_depth = {};
  std::optional<std::int64_t> ingest_queue_capacity = {};
  std::optional<std::int64_t> ingest_dropped_delta = {};
  std::optional<double> vad_latency_p95_ms = {};
  std::optional<double> krisp_process_ms_avg = {};
  std::optional<double> krisp_frame_ms = {};

  bool operator==(const PressureSample&) const = default;
};

// The metrics map sent to the client: "loop_lag_p95_ms" (1 decimal),
// "stt_backlog_s" (2 decimals), "stt_dropped_ms_delta",
// "ingest_queue_depth", "ingest_dropped_delta", "vad_latency_p95_ms"
// (1 decimal), "krisp_process_ms_avg"; an absent reading is null.
base::Json as_metrics(const PressureSample& sample);

// Turns running totals into per-tick increases.
class CounterDeltas {
 public:
  // The increase of `total` over the previous total under `key` (never
  // below 0); 0 for the first reading of the key since the last reset.
  double delta(const std::string& key, double total);
  void reset() { last_.clear(); }

 private:
  std::map<std::string, double> last_;
};

// A published change of the judged state.
struct PressureTransition {
  std::int64_t at_ms = 0;  // since the judge started
  std::string state = "ok";  // "ok", "degraded" or "critical"
  std::vector<std::string> reasons = {};

  bool operator==(const PressureTransition&) const = default;
};

}  // namespace corvane

#include "corvane/diagnostics/pipeline_pressure.h"

#include <algorithm>

#include "base/json.h"
#include "base/text_forms.h"

namespace corvane {

base::Json as_metrics(const PressureSample& sample) {
  base::Json metrics = base::Json::object();
  metrics["loop_lag_p95_ms"] = base::round_half_even(sample.loop_lag_p95_ms, 1);
  metrics["stt_backlog_s"] = base::round_half_even(sample.stt_backlog_s, 2);
  metrics["stt_dropped_ms_delta"] = sample.stt_dropped_ms_delta;
  metrics["ingest_queue_depth"] = base::json_or_null(sample.ingest_queue_depth);
  metrics["ingest_dropped_delta"] = base::json_or_null(sample.ingest_dropped_delta);
  metrics["vad_latency_p95_ms"] =
      sample.vad_latency_p95_ms ? base::Json(base::round_half_even(*sample.vad_latency_p95_ms, 1)) : base::Json(nullptr);
  metrics["krisp_process_ms_avg"] = base::json_or_null(sample.krisp_process_ms_avg);
  return metrics;
}

double CounterDeltas::delta(const std::string& key, double total) {
  const auto it = last_.find(key);
  const double increase = it == last_.end() ? 0.0 : std::max(0.0, total - it->second);
  last_[key] = total;
  return increase;
}

}  // namespace corvane

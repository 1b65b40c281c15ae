#pragma once
// The engine's back-pressure verdicts: one tick's readings of every
// real-time stage, the per-tick deltas of cumulative counters, the judgement
// of one sample with a reason for every signal out of bounds, and the
// hysteresis that publishes a changed level only after a streak of ticks at
// it, with the session's roll-up. The per-session task that ticks them is
// pressure_monitor.h.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"

namespace platform::env {
class Environment;
}

namespace corvane {

// The levels, as they travel to the app.
inline constexpr std::string_view PRESSURE_OK = "ok";
inline constexpr std::string_view PRESSURE_DEGRADED = "degraded";
inline constexpr std::string_view PRESSURE_CRITICAL = "critical";

inline constexpr int ESCALATE_AFTER_TICKS = 2;
inline constexpr int RECOVER_AFTER_TICKS = 5;
inline constexpr std::size_t MAX_RECORDED_TRANSITIONS = 20;
inline constexpr double DEFAULT_TICK_S = 1.0;

// One tick's readings. An absent value means that stage is not active this
// session and is not judged.
struct PressureSample {
  double loop_lag_p95_ms = 0.0;
  double stt_backlog_s = 0.0;
  std::int64_t stt_dropped_ms_delta = 0;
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
  std::int64_t delta(const std::string& key, std::int64_t total);
  void reset() { last_.clear(); }

 private:
  std::map<std::string, std::int64_t> last_;
};

// A published change of the judged state.
struct PressureTransition {
  std::int64_t at_ms = 0;  // since the judge started
  std::string state = "ok";  // "ok", "degraded" or "critical"
  std::vector<std::string> reasons = {};

  bool operator==(const PressureTransition&) const = default;
};

// The bounds of the judged stages. Any dropped recognition audio or phone
// frame is critical whatever the bounds.
struct PressureThresholds {
  double loop_lag_degraded_ms = 100.0;
  double loop_lag_critical_ms = 250.0;
  double stt_backlog_degraded_s = 1.5;
  double stt_backlog_critical_s = 3.0;
  double ingest_queue_degraded_fraction = 0.5;  // of the queue's capacity, inclusive
  double vad_latency_degraded_ms = 32.0;
  double vad_latency_critical_ms = 100.0;
  double krisp_process_degraded_fraction = 0.5;  // of the frame's duration
  double krisp_process_critical_fraction = 1.0;

  // Each field from "PRESSURE_" and its name in upper case; an unset or
  // unparsable value keeps the field's default.
  static PressureThresholds from_env(const platform::env::Environment& env);
};

// The fields as the environment names them, in declared order: the one
// list from_env reads, so a new bound is tunable once it is listed here.
struct PressureThresholdField {
  std::string_view name;
  double PressureThresholds::*member;
};
inline constexpr std::array<PressureThresholdField, 9> PRESSURE_THRESHOLD_FIELDS = {{
    {"loop_lag_degraded_ms", &PressureThresholds::loop_lag_degraded_ms},
    {"loop_lag_critical_ms", &PressureThresholds::loop_lag_critical_ms},
    {"stt_backlog_degraded_s", &PressureThresholds::stt_backlog_degraded_s},
    {"stt_backlog_critical_s", &PressureThresholds::stt_backlog_critical_s},
    {"ingest_queue_degraded_fraction", &PressureThresholds::ingest_queue_degraded_fraction},
    {"vad_latency_degraded_ms", &PressureThresholds::vad_latency_degraded_ms},
    {"vad_latency_critical_ms", &PressureThresholds::vad_latency_critical_ms},
    {"krisp_process_degraded_fraction", &PressureThresholds::krisp_process_degraded_fraction},
    {"krisp_process_critical_fraction", &PressureThresholds::krisp_process_critical_fraction},
}};

// One tick's judgement: the most severe level raised, and the reasons in
// the order the checks raised them (empty exactly when the state is ok).
struct PressureVerdict {
  std::string state = "ok";
  std::vector<std::string> reasons = {};
  PressureSample sample = {};

  bool is_ok() const { return state == PRESSURE_OK; }
};

// Pure. Five checks in order, each raising at most one reason: the event
// loop's lag p95 ("event loop lag p95 312ms"); the recognition backlog,
// where dropped audio ("STT backlog dropped 96ms of audio") comes before the
// unsent seconds ("STT backlog 2.4s unsent"); the phone-audio ingest, where
// dropped frames ("phone-audio worker dropped 3 frames", critical) come
// before the queue depth ("phone-audio queue 10/20 deep", degraded); the
// VAD inference p95 ("VAD inference p95 40ms"); the noise canceller's time
// per frame ("Krisp 10.4ms per 10ms frame"). Absent stages are not judged.
// Every bound is strict except the queue's.
PressureVerdict judge_sample(const PressureSample& sample, const PressureThresholds& thresholds);

// Hysteresis around judge_sample: a worse level is published after
// `escalate_after` ticks in a row at it, a better one after `recover_after`
// (each at least 1); a tick at any other level starts a new streak. Keeps
// the session's roll-up: ticks per level, the worst level of any tick and
// the newest MAX_RECORDED_TRANSITIONS published changes.
class PressureJudge {
 public:
  // `monotonic_s` times the transitions from the last reset.
  explicit PressureJudge(std::function<double()> monotonic_s, PressureThresholds thresholds = {},
                         int escalate_after = ESCALATE_AFTER_TICKS, int recover_after = RECOVER_AFTER_TICKS);

  // A new session's bookkeeping; the published level returns to ok.
  void reset();
  // Judges one tick; the transition when the published level changed.
  std::optional<PressureTransition> observe(const PressureSample& sample);
  // "worst_state", "final_state", "degraded_s", "critical_s" (ticks times
  // `tick_s`, one decimal) and "transitions" (oldest first, each with
  // "at_ms", "state" and "reasons").
  base::Json summary(double tick_s) const;

  const std::string& state() const { return state_; }
  const std::optional<PressureVerdict>& last_verdict() const { return last_verdict_; }

 private:
  std::function<double()> monotonic_s_;
  PressureThresholds thresholds_;
  int escalate_after_;
  int recover_after_;
  std::string state_;
  std::string candidate_;
  int candidate_ticks_ = 0;
  double started_at_ = 0.0;
  std::map<std::string, std::int64_t> ticks_by_state_;
  std::string worst_state_;
  std::deque<PressureTransition> transitions_;
  std::optional<PressureVerdict> last_verdict_;
};

}  // namespace corvane

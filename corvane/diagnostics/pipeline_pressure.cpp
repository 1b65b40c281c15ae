/*
 * Grades each sample of pipeline readings as ok, degraded or critical, and publishes a change of
 * grade only once it has lasted. PressureJudge::observe passes the sample to the stateless
 * judge_sample, adds the raw verdict to the session totals, then lets a streak counter decide
 * whether the published state moves. The totals therefore count every judged tick, including
 * spikes that were never published. CounterDeltas keeps separate state with its own reset, which
 * the judge's reset does not touch.
 */
#include "corvane/diagnostics/pipeline_pressure.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include <fmt/format.h>

#include "base/json.h"
#include "base/text_forms.h"
#include "corvane/config/config.h"

namespace corvane {
namespace {

int severity(std::string_view level) {
  if (level == PRESSURE_CRITICAL) return 2;
  if (level == PRESSURE_DEGRADED) return 1;
  return 0;
}

}  // namespace

// Rounding applies to the map only; judge_sample works on the unrounded sample. The queue capacity
// and the frame length are left out.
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

std::int64_t CounterDeltas::delta(const std::string& key, std::int64_t total) {
  const auto it = last_.find(key);
  // Totals of 10, 14, 3 and 5 give 0, 4, 0 and 2: a total that falls becomes the new base instead
  // of a negative increase.
  const std::int64_t increase = it == last_.end() ? 0 : std::max<std::int64_t>(0, total - it->second);
  last_[key] = total;
  return increase;
}

PressureVerdict judge_sample(const PressureSample& sample, const PressureThresholds& thresholds) {
  PressureVerdict verdict;
  verdict.sample = sample;
  const auto raise = [&verdict](std::string_view level, std::string reason) {
    // The state only climbs, so a later degraded check cannot lower an earlier critical one, yet
    // its reason is still listed.
    if (severity(level) > severity(verdict.state)) verdict.state = std::string(level);
    verdict.reasons.push_back(std::move(reason));
  };
  const auto judge_above = [&raise](double value, double critical, double degraded, const std::string& reason) {
    // Critical is tested first because a value above it is normally above the degraded bound too.
    // With bounds of 250 and 100, a lag of exactly 250 is degraded.
    if (value > critical) {
      raise(PRESSURE_CRITICAL, reason);
    } else if (value > degraded) {
      raise(PRESSURE_DEGRADED, reason);
    }
  };
  judge_above(sample.loop_lag_p95_ms, thresholds.loop_lag_critical_ms, thresholds.loop_lag_degraded_ms,
              fmt::format("event loop lag p95 {:.0f}ms", sample.loop_lag_p95_ms));

  if (sample.stt_dropped_ms_delta > 0) {
    raise(PRESSURE_CRITICAL, fmt::format("STT backlog dropped {}ms of audio", sample.stt_dropped_ms_delta));
  } else {
    judge_above(sample.stt_backlog_s, thresholds.stt_backlog_critical_s, thresholds.stt_backlog_degraded_s,
                fmt::format("STT backlog {:.1f}s unsent", sample.stt_backlog_s));
  }

  if (sample.ingest_dropped_delta && *sample.ingest_dropped_delta != 0) {
    raise(PRESSURE_CRITICAL, fmt::format("phone-audio worker dropped {} frames", *sample.ingest_dropped_delta));
  } else if (sample.ingest_queue_depth && sample.ingest_queue_capacity && *sample.ingest_queue_capacity != 0 &&
             static_cast<double>(*sample.ingest_queue_depth) >=
                 static_cast<double>(*sample.ingest_queue_capacity) * thresholds.ingest_queue_degraded_fraction) {
    // Reached at 10 of 20 with a fraction of 0.5. A capacity of 0 is excluded by the condition, or
    // an empty queue would satisfy 0 >= 0 on every tick.
    raise(PRESSURE_DEGRADED,
          fmt::format("phone-audio queue {}/{} deep", *sample.ingest_queue_depth, *sample.ingest_queue_capacity));
  }

  if (sample.vad_latency_p95_ms) {
    judge_above(*sample.vad_latency_p95_ms, thresholds.vad_latency_critical_ms, thresholds.vad_latency_degraded_ms,
                fmt::format("VAD inference p95 {:.0f}ms", *sample.vad_latency_p95_ms));
  }

  // The bounds are fractions of the frame length, and the zero test guards the division: 6 ms per
  // 10 ms frame is 0.6, degraded by default.
  if (sample.krisp_process_ms_avg && sample.krisp_frame_ms && *sample.krisp_frame_ms != 0.0) {
    judge_above(*sample.krisp_process_ms_avg / *sample.krisp_frame_ms, thresholds.krisp_process_critical_fraction,
                thresholds.krisp_process_degraded_fraction,
                fmt::format("Krisp {:.1f}ms per {:.0f}ms frame", *sample.krisp_process_ms_avg, *sample.krisp_frame_ms));
  }
  return verdict;
}

PressureThresholds PressureThresholds::from_env(const platform::env::Environment& env) {
  PressureThresholds thresholds;
  for (const PressureThresholdField& field : PRESSURE_THRESHOLD_FIELDS) {
    std::string key = "PRESSURE_";
    for (char c : field.name) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The member pointer both reads the default and stores the result; loop_lag_degraded_ms is
    // looked up as PRESSURE_LOOP_LAG_DEGRADED_MS.
    thresholds.*field.member = env_float(env, key, thresholds.*field.member);
  }
  return thresholds;
}

PressureJudge::PressureJudge(std::function<double()> monotonic_s, PressureThresholds thresholds, int escalate_after,
                             int recover_after)
    : monotonic_s_(std::move(monotonic_s)),
      thresholds_(thresholds),
      escalate_after_(std::max(1, escalate_after)),
      recover_after_(std::max(1, recover_after)) {
  // Fills in the state strings, which start empty, and calls the clock, so monotonic_s must be
  // callable at construction.
  reset();
}

void PressureJudge::reset() {
  state_ = std::string(PRESSURE_OK);
  candidate_ = state_;
  worst_state_ = state_;
  candidate_ticks_ = 0;
  started_at_ = monotonic_s_();
  ticks_by_state_ = {{std::string(PRESSURE_OK), 0}, {std::string(PRESSURE_DEGRADED), 0},
                     {std::string(PRESSURE_CRITICAL), 0}};
  transitions_.clear();
  last_verdict_.reset();
}

std::optional<PressureTransition> PressureJudge::observe(const PressureSample& sample) {
  PressureVerdict verdict = judge_sample(sample, thresholds_);
  ++ticks_by_state_[verdict.state];
  // Updated before the streak test, so one critical tick can make worst_state critical while
  // final_state never leaves ok.
  if (severity(verdict.state) > severity(worst_state_)) worst_state_ = verdict.state;
  if (verdict.state == candidate_) {
    ++candidate_ticks_;
  } else {
    candidate_ = verdict.state;
    candidate_ticks_ = 1;
  }
  // Copied here, before the reasons are moved into the transition below.
  last_verdict_ = verdict;
  if (candidate_ == state_) return std::nullopt;
  // From ok with the default of 2, ticks of degraded, critical, critical publish critical at the
  // third, with no degraded in between; degraded and critical in strict alternation publish
  // nothing.
  const int needed = severity(candidate_) > severity(state_) ? escalate_after_ : recover_after_;
  if (candidate_ticks_ < needed) return std::nullopt;
  state_ = candidate_;
  PressureTransition transition;
  transition.at_ms = static_cast<std::int64_t>((monotonic_s_() - started_at_) * 1000.0);
  transition.state = state_;
  transition.reasons = std::move(verdict.reasons);
  transitions_.push_back(transition);
  if (transitions_.size() > MAX_RECORDED_TRANSITIONS) transitions_.pop_front();
  return transition;
}

base::Json PressureJudge::summary(double tick_s) const {
  const auto seconds_at = [&](std::string_view level) {
    const auto it = ticks_by_state_.find(std::string(level));
    const double ticks = it == ticks_by_state_.end() ? 0.0 : static_cast<double>(it->second);
    // Counts judged ticks, not clock time: 7 ticks of 1.0 s give 7.0, whatever level was published
    // meanwhile.
    return base::round_half_even(ticks * tick_s, 1);
  };
  base::Json transitions = base::Json::array();
  for (const PressureTransition& transition : transitions_) {
    transitions.push_back(
        base::Json{{"at_ms", transition.at_ms}, {"state", transition.state}, {"reasons", transition.reasons}});
  }
  base::Json summary = base::Json::object();
  summary["worst_state"] = worst_state_;
  summary["final_state"] = state_;
  summary["degraded_s"] = seconds_at(PRESSURE_DEGRADED);
  summary["critical_s"] = seconds_at(PRESSURE_CRITICAL);
  summary["transitions"] = std::move(transitions);
  return summary;
}

}  // namespace corvane

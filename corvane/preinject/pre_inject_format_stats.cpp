/*
 * Keeps one session's running tallies and latency samples, and turns them into a JSON report on
 * demand. The recorders and the report take the same lock, so overlapping hops can record freely
 * and a report shows a single moment. Samples are stored raw in arrival order, rounded to a tenth
 * of a millisecond; percentiles, histograms, rates and averages are worked out only when the
 * report is built.
 */
#include "corvane/preinject/pre_inject_format_stats.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/json.h"
#include "base/log.h"

namespace corvane {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger instance("corvane.pre_inject_formatter");
  return instance;
}

// To `places` decimals, exact ties to even.
double round_to(double value, int places) {
  const double scale = std::pow(10.0, places);
  // With the default rounding mode, 0.25 to one place goes through 2.5 and 2 to 0.2, while 0.35
  // goes to 0.4.
  return std::nearbyint(value * scale) / scale;
}

std::int64_t count_of(const std::map<std::string, std::int64_t>& counts, std::string_view key) {
  // Looked up with find, so that asking for a status never seen yields 0 and adds no key.
  const auto found = counts.find(std::string(key));
  return found == counts.end() ? 0 : found->second;
}

base::Json map_json(const std::map<std::string, std::int64_t>& counts) {
  base::Json out = base::Json::object();
  for (const auto& [key, count] : counts) out[key] = count;
  return out;
}

base::Json samples_json(const std::vector<double>& samples) {
  base::Json out = base::Json::array();
  for (const double sample : samples) out.push_back(sample);
  return out;
}

// Takes a copy, so the stored samples keep their arrival order.
std::vector<double> sorted(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples;
}

}  // namespace

void PreInjectFormatStats::record_caret_reading() {
  const std::lock_guard guard(lock_);
  ++caret_readings_;
}

void PreInjectFormatStats::record_context(std::string_view source) {
  const std::lock_guard guard(lock_);
  ++by_context_source_[std::string(source)];
}

void PreInjectFormatStats::record_skipped(std::string_view boundary) {
  const std::lock_guard guard(lock_);
  ++skipped_by_boundary_[std::string(boundary)];
}

// One outcome lands in several tallies at once: an "unavailable" one whose text the local rules
// altered adds to the changed, passthrough and unavailable counts. The tallies therefore do not
// sum to the commits.
void PreInjectFormatStats::record(const FormatOutcome& outcome, std::string_view mode) {
  const std::lock_guard guard(lock_);
  ++commits_;
  ++by_mode_[std::string(mode)];
  if (outcome.changed) ++changed_;
  if (is_passthrough_status(outcome.status)) ++passthrough_;
  if (outcome.status == STATUS_UNAVAILABLE) ++unavailable_;
  if (outcome.error_detail == "circuit_open") ++circuit_opens_;
  if (outcome.error_detail == "kill_switch") ++kill_switch_hits_;
  retries_ += std::max<std::int64_t>(0, outcome.retries);
  ++by_status_[outcome.status];
  ++by_backend_[outcome.backend];
  if (!outcome.retry_kind.empty()) ++by_retry_kind_[outcome.retry_kind];
  if (!outcome.retry_outcome.empty()) ++by_retry_outcome_[outcome.retry_outcome];
  // The rounded wait is what gets stored, so the report's total and average are built from rounded
  // values; the log line below prints the raw latency.
  const double wait = round_to(outcome.latency_ms, 1);
  latency_ms_samples_.push_back(wait);
  if (outcome.retries != 0) {
    // This is the whole wait of a retried commit, not the extra time the retry cost, and it is in
    // the general samples as well.
    retry_latency_ms_samples_.push_back(wait);
    logger().info("pre-inject retried status={} kind={} outcome={} retries={} wait_ms={:.0f} mode={}", outcome.status,
                  outcome.retry_kind.empty() ? "-" : outcome.retry_kind,
                  outcome.retry_outcome.empty() ? "-" : outcome.retry_outcome, outcome.retries, outcome.latency_ms,
                  mode);
  }
  if (outcome.provider_latency_ms) provider_latency_ms_samples_.push_back(round_to(*outcome.provider_latency_ms, 1));
  // Overhead needs both readings: 412.0 from the server and 380.5 from the provider give 31.5. A
  // provider figure above the server's counts as 0, not as a negative time.
  if (outcome.server_latency_ms && outcome.provider_latency_ms) {
    server_overhead_ms_samples_.push_back(
        round_to(std::max(0.0, *outcome.server_latency_ms - *outcome.provider_latency_ms), 1));
  }
}

double PreInjectFormatStats::percentile(const std::vector<double>& sorted_samples, double fraction) {
  if (sorted_samples.empty()) return 0.0;
  const auto n = static_cast<std::int64_t>(sorted_samples.size());
  const auto rank = static_cast<std::int64_t>(std::nearbyint(fraction * static_cast<double>(n)));
  return sorted_samples[static_cast<std::size_t>(std::min(n - 1, std::max<std::int64_t>(0, rank - 1)))];
}

base::Json PreInjectFormatStats::histogram_ms(const std::vector<double>& samples) {
  base::Json out = base::Json::object();
  if (samples.empty()) return out;
  // Once there is a sample, each bucket is present even at zero; without samples the object stays
  // empty.
  for (const int edge : PRE_INJECT_WAIT_HIST_EDGES_MS) out[std::to_string(edge)] = 0;
  out["+Inf"] = 0;
  for (const double sample : samples) {
    // Buckets are not cumulative: a sample counts once, under the first edge it does not exceed,
    // so one equal to an edge belongs to that edge. This relies on the edges being listed in
    // ascending order.
    const auto edge = std::find_if(PRE_INJECT_WAIT_HIST_EDGES_MS.begin(), PRE_INJECT_WAIT_HIST_EDGES_MS.end(),
                                   [sample](int e) { return sample <= static_cast<double>(e); });
    const std::string key = edge == PRE_INJECT_WAIT_HIST_EDGES_MS.end() ? "+Inf" : std::to_string(*edge);
    out[key] = out[key].get<std::int64_t>() + 1;
  }
  return out;
}

base::Json PreInjectFormatStats::to_dict() const {
  // Held until the report is complete, sorting included, so recorders wait meanwhile. The helpers
  // called below take no lock of their own.
  const std::lock_guard guard(lock_);
  const std::vector<double> waits = sorted(latency_ms_samples_);
  const std::vector<double> provider = sorted(provider_latency_ms_samples_);
  const std::vector<double> overhead = sorted(server_overhead_ms_samples_);
  const std::vector<double> retry = sorted(retry_latency_ms_samples_);
  const std::int64_t success = count_of(by_status_, STATUS_OK) + count_of(by_status_, STATUS_NOOP);
  std::int64_t quality_retries = 0;
  std::int64_t calls_retried = 0;
  // Counts retried commits, not attempts: a commit of kind "hop" with two retries adds 1 here and
  // 2 to retries_.
  for (const auto& [kind, count] : by_retry_kind_) {
    calls_retried += count;
    if (kind.starts_with("quality_")) quality_retries += count;
  }
  // Adding tenths in binary leaves small residues, so the sum is rounded again.
  const double total_wait = round_to(std::accumulate(waits.begin(), waits.end(), 0.0), 1);

  base::Json out = base::Json::object();
  out["commits"] = commits_;
  out["changed"] = changed_;
  out["passthrough"] = passthrough_;
  out["unavailable"] = unavailable_;
  out["success"] = success;
  out["failure"] = std::max<std::int64_t>(0, commits_ - success);
  out["retries"] = retries_;
  out["hop_retries"] = count_of(by_retry_kind_, "hop");
  out["quality_retries"] = quality_retries;
  out["calls_retried"] = calls_retried;
  // Three retried commits out of 40 give 7.5. The zero test avoids a division by zero before the
  // first commit.
  out["retry_rate_pct"] =
      commits_ == 0 ? 0.0 : round_to(100.0 * static_cast<double>(calls_retried) / static_cast<double>(commits_), 2);
  out["retry_recovered"] = count_of(by_retry_outcome_, "recovered");
  out["retry_fallback"] = count_of(by_retry_outcome_, "fallback");
  out["retry_failed"] = count_of(by_retry_outcome_, "failed");
  out["circuit_opens"] = circuit_opens_;
  out["kill_switch_hits"] = kill_switch_hits_;
  out["caret_readings"] = caret_readings_;
  out["skipped_by_boundary"] = map_json(skipped_by_boundary_);
  out["by_context_source"] = map_json(by_context_source_);
  out["by_status"] = map_json(by_status_);
  out["by_backend"] = map_json(by_backend_);
  out["by_mode"] = map_json(by_mode_);
  out["by_retry_kind"] = map_json(by_retry_kind_);
  out["by_retry_outcome"] = map_json(by_retry_outcome_);
  // A whole zero for a session without waits.
  out["total_wait_ms"] = waits.empty() ? base::Json(0) : base::Json(total_wait);
  // Each recorded commit adds exactly one wait, so dividing by the commits is a true mean.
  out["avg_wait_ms"] = commits_ == 0 ? 0.0 : round_to(total_wait / static_cast<double>(commits_), 1);
  out["latency_ms_p50"] = percentile(waits, 0.5);
  out["latency_ms_p95"] = percentile(waits, 0.95);
  // The waits are sorted, so the last is the largest.
  out["latency_ms_max"] = waits.empty() ? 0.0 : waits.back();
  out["latency_ms_samples"] = samples_json(waits);
  out["latency_ms_hist"] = histogram_ms(waits);
  // Only outcomes that reported a provider time are in this list, so it can be shorter than the
  // waits and its percentiles may cover fewer commits.
  out["provider_latency_ms_p50"] = percentile(provider, 0.5);
  out["provider_latency_ms_p95"] = percentile(provider, 0.95);
  out["provider_latency_ms_samples"] = samples_json(provider);
  out["provider_latency_ms_hist"] = histogram_ms(provider);
  out["server_overhead_ms_p50"] = percentile(overhead, 0.5);
  out["server_overhead_ms_p95"] = percentile(overhead, 0.95);
  out["server_overhead_ms_samples"] = samples_json(overhead);
  out["retry_latency_ms_p50"] = percentile(retry, 0.5);
  out["retry_latency_ms_p95"] = percentile(retry, 0.95);
  out["retry_latency_ms_samples"] = samples_json(retry);
  out["retry_latency_ms_hist"] = histogram_ms(retry);
  return out;
}

}  // namespace corvane

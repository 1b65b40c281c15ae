#pragma once
// One session's tally of the pre-inject hop: what came back, how long the
// user waited, how often the proxy retried, and why commits skipped it.
// Made fresh at every session start; its to_dict goes into the session's
// statistics as "no_auto_punct_stats". Every operation holds the record's
// own mutex, a leaf lock, so hops on any thread may interleave.
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/preinject/format_outcome.h"

namespace corvane {

// The upper edges of the wait histograms, in milliseconds.
inline constexpr std::array<int, 11> PRE_INJECT_WAIT_HIST_EDGES_MS = {5,   10,  25,   50,   100, 200,
                                                                      400, 800, 1600, 3200, 6400};

class PreInjectFormatStats {
 public:
  void record_caret_reading();
  void record_context(std::string_view source);
  void record_skipped(std::string_view boundary);
  // Folds one outcome in; a retried one also gets a "pre-inject retried"
  // line.
  void record(const FormatOutcome& outcome, std::string_view mode = MODE_VERBATIM);
  // The 42 keys, percentiles precomputed; zeros for an empty session.
  base::Json to_dict() const;

  // Nearest rank over ascending samples; 0.0 for none.
  static double percentile(const std::vector<double>& sorted_samples, double fraction);
  // Interval counts per edge plus "+Inf"; empty for no samples.
  static base::Json histogram_ms(const std::vector<double>& samples);

 private:
  mutable std::mutex lock_;
  std::int64_t commits_ = 0;
  std::int64_t changed_ = 0;
  std::int64_t passthrough_ = 0;
  std::int64_t unavailable_ = 0;
  std::int64_t retries_ = 0;
  std::int64_t circuit_opens_ = 0;
  std::int64_t kill_switch_hits_ = 0;
  std::int64_t caret_readings_ = 0;
  std::map<std::string, std::int64_t> skipped_by_boundary_;
  std::map<std::string, std::int64_t> by_context_source_;
  std::map<std::string, std::int64_t> by_status_;
  std::map<std::string, std::int64_t> by_backend_;
  std::map<std::string, std::int64_t> by_mode_;
  std::map<std::string, std::int64_t> by_retry_kind_;
  std::map<std::string, std::int64_t> by_retry_outcome_;
  std::vector<double> latency_ms_samples_;
  std::vector<double> provider_latency_ms_samples_;
  std::vector<double> server_overhead_ms_samples_;
  std::vector<double> retry_latency_ms_samples_;
};

}  // namespace corvane

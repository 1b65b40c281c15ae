// The session's hop tally: the 42 keys of its snapshot, what each outcome
// adds, the nearest-rank percentiles and the wait histogram's edges.
#include "corvane/preinject/pre_inject_format_stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "base/log.h"

namespace corvane {
namespace {

// Fills in what the tests here need as a minimum; a test sets retries, provider times or error
// details itself, and whatever it leaves alone stays at its default.
FormatOutcome outcome(std::string status, double latency_ms) {
  FormatOutcome out;
  out.status = std::move(status);
  out.backend = "vestrel_qwen";
  out.latency_ms = latency_ms;
  return out;
}

TEST(PreInjectFormatStats, AnEmptySessionHasEveryKeyAtZero) {
  const base::Json dict = PreInjectFormatStats().to_dict();
  const std::vector<std::string> keys = {
      "commits", "changed", "passthrough", "unavailable", "success", "failure", "retries", "hop_retries",
      "quality_retries", "calls_retried", "retry_rate_pct", "retry_recovered", "retry_fallback", "retry_failed",
      "circuit_opens", "kill_switch_hits", "caret_readings", "skipped_by_boundary", "by_context_source", "by_status",
      "by_backend", "by_mode", "by_retry_kind", "by_retry_outcome", "total_wait_ms", "avg_wait_ms", "latency_ms_p50",
      "latency_ms_p95", "latency_ms_max", "latency_ms_samples", "latency_ms_hist", "provider_latency_ms_p50",
      "provider_latency_ms_p95", "provider_latency_ms_samples", "provider_latency_ms_hist", "server_overhead_ms_p50",
      "server_overhead_ms_p95", "server_overhead_ms_samples", "retry_latency_ms_p50", "retry_latency_ms_p95",
      "retry_latency_ms_samples", "retry_latency_ms_hist"};
  // Both lists are compared in order, so moving a key in the snapshot fails this test just as
  // adding or dropping one does.
  std::vector<std::string> got;
  for (const auto& [key, value] : dict.items()) got.push_back(key);
  EXPECT_EQ(got, keys);
  EXPECT_EQ(dict["commits"], 0);
  EXPECT_EQ(dict["total_wait_ms"], 0);
  // The type is checked apart from the value: before the first commit the total is an integer
  // zero, while the average below is a floating one.
  EXPECT_TRUE(dict["total_wait_ms"].is_number_integer());
  // With no commits there is nothing to divide by, and the average and the retry rate must still
  // come out as plain zeros.
  EXPECT_EQ(dict["avg_wait_ms"], 0.0);
  EXPECT_EQ(dict["retry_rate_pct"], 0.0);
  EXPECT_EQ(dict["latency_ms_p95"], 0.0);
  EXPECT_TRUE(dict["latency_ms_samples"].empty());
  EXPECT_TRUE(dict["latency_ms_hist"].empty());
  EXPECT_TRUE(dict["by_status"].empty());
}

TEST(PreInjectFormatStats, WhatEachOutcomeAdds) {
  PreInjectFormatStats stats;
  FormatOutcome noop = outcome("noop", 12.34);
  noop.provider_latency_ms = 8.0;
  noop.server_latency_ms = 10.0;
  stats.record(noop, "punctuated");
  FormatOutcome unavailable = outcome("unavailable", 0.0);
  unavailable.error_detail = "circuit_open";
  unavailable.changed = true;
  // No mode is given here or for the two outcomes recorded later, and all three are counted as
  // verbatim, which gives the 3 in by_mode.
  stats.record(unavailable);
  FormatOutcome retried = outcome("ok", 300.0);
  retried.retries = 2;
  retried.retry_kind = "quality_casing";
  retried.retry_outcome = "recovered";
  retried.provider_latency_ms = 250.0;
  retried.server_latency_ms = 200.0;
  FormatOutcome kill = outcome("unavailable", 1.0);
  kill.error_detail = "kill_switch";
  // Installed after the first two records, so the log check covers the retried outcome and the
  // kill switch; only the retried one may write a line.
  base::log::Capture capture;
  stats.record(retried);
  stats.record(kill);
  stats.record_context("caret");
  stats.record_skipped("own_tail");
  stats.record_skipped("own_tail");
  EXPECT_EQ(capture.messages("corvane.pre_inject_formatter"),
            (std::vector<std::string>{
                "pre-inject retried status=ok kind=quality_casing outcome=recovered retries=2 wait_ms=300 mode=verbatim"}));

  const base::Json d = stats.to_dict();
  EXPECT_EQ(d["commits"], 4);
  // The one change comes from the unavailable outcome: a commit whose hop failed can still count
  // as changed.
  EXPECT_EQ(d["changed"], 1);
  EXPECT_EQ(d["success"], 2);
  EXPECT_EQ(d["failure"], 2);
  EXPECT_EQ(d["passthrough"], 2);
  EXPECT_EQ(d["unavailable"], 2);
  // retries adds up the attempts (2), whereas quality_retries and calls_retried count the one call
  // that made them.
  EXPECT_EQ(d["retries"], 2);
  EXPECT_EQ(d["quality_retries"], 1);
  EXPECT_EQ(d["calls_retried"], 1);
  // One retried call out of four commits.
  EXPECT_EQ(d["retry_rate_pct"], 25.0);
  EXPECT_EQ(d["retry_recovered"], 1);
  EXPECT_EQ(d["circuit_opens"], 1);
  EXPECT_EQ(d["kill_switch_hits"], 1);
  EXPECT_EQ(d["skipped_by_boundary"], (base::Json{{"own_tail", 2}}));
  EXPECT_EQ(d["by_context_source"], (base::Json{{"caret", 1}}));
  EXPECT_EQ(d["by_mode"], (base::Json{{"punctuated", 1}, {"verbatim", 3}}));
  // Samples come out sorted, not in the order recorded, and rounded to one decimal: 12.34 becomes
  // 12.3. The unavailable outcome's 0.0 is a sample too.
  EXPECT_EQ(d["latency_ms_samples"], (base::Json{0.0, 1.0, 12.3, 300.0}));
  EXPECT_EQ(d["latency_ms_max"], 300.0);
  // 12.3 + 0 + 300 + 1 = 313.3; divided by four commits that is 78.325, shown as 78.3 on the next
  // line.
  EXPECT_EQ(d["total_wait_ms"], 313.3);
  EXPECT_EQ(d["avg_wait_ms"], 78.3);
  // Two of the four outcomes carry a provider time; the others add no sample, not a zero.
  EXPECT_EQ(d["provider_latency_ms_samples"], (base::Json{8.0, 250.0}));
  // A provider time above the server's is no negative overhead.
  EXPECT_EQ(d["server_overhead_ms_samples"], (base::Json{0.0, 2.0}));
  EXPECT_EQ(d["retry_latency_ms_samples"], (base::Json{300.0}));
}

TEST(PreInjectFormatStats, NearestRankPercentiles) {
  EXPECT_DOUBLE_EQ(PreInjectFormatStats::percentile({}, 0.5), 0.0);
  // Half of 3, 5 and 95% of 10 give the ranks 1.5, 2.5 and 9.5, which settle on 2, 2 and 10. A tie
  // goes to the even rank, so the median of five values is the second, 20, and not 30.
  EXPECT_DOUBLE_EQ(PreInjectFormatStats::percentile({10, 20, 30}, 0.5), 20.0);
  EXPECT_DOUBLE_EQ(PreInjectFormatStats::percentile({10, 20, 30, 40, 50}, 0.5), 20.0);
  EXPECT_DOUBLE_EQ(PreInjectFormatStats::percentile({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.95), 10.0);
}

TEST(PreInjectFormatStats, HistogramEdges) {
  const base::Json hist = PreInjectFormatStats::histogram_ms({5.0, 5.1, 6400.0, 6400.1, 0.0});
  // An edge belongs to its own bucket: 5.0 joins 0.0 under "5" while 5.1 goes to "10". The counts
  // are per bucket, not running totals, or "10" would hold 3.
  EXPECT_EQ(hist["5"], 2);
  EXPECT_EQ(hist["10"], 1);
  EXPECT_EQ(hist["6400"], 1);
  EXPECT_EQ(hist["+Inf"], 1);
  // Once there is a sample, buckets without hits are listed with 0; only a session with no samples
  // has an empty histogram.
  EXPECT_EQ(hist["800"], 0);
  EXPECT_EQ(hist.size(), 12u);
}

TEST(PreInjectFormatStats, TheAverageComesFromTheRoundedTotal) {
  PreInjectFormatStats stats;
  stats.record(outcome("ok", 0.04));
  stats.record(outcome("ok", 0.04));
  const base::Json d = stats.to_dict();
  // Rounding happens as each wait is recorded: 0.04 becomes 0.0 twice. Rounding the sum 0.08 at
  // the end would give 0.1 instead.
  EXPECT_EQ(d["total_wait_ms"], 0.0);
  EXPECT_EQ(d["avg_wait_ms"], 0.0);
}

}  // namespace
}  // namespace corvane

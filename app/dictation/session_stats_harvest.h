#pragma once
// The figures a finished session's health record keeps of the engine's
// end-of-session statistics: the post-edit counts and latencies, the
// spellcheck audit in counts, the token total and the transport and voice
// activity figures. Pure computation.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/records/session_health_records.h"
#include "app/store/records/session_stats_records.h"

namespace app {

// The nearest-rank sample on the lower side (index floor(n × fraction),
// the fraction held within 0 and 1); none without samples.
std::optional<double> latencyPercentile(std::span<const std::int64_t> samples, double fraction);
// The same rounded to the nearest integer, halves away from zero.
std::optional<std::int64_t> roundedPercentile(std::span<const std::int64_t> samples, double fraction);
// "p50", "p90", "p95", "p99" (rounded percentiles), "max" and "n", in that
// order; only for a non-empty list.
Map<Text, std::int64_t> latencySummary(std::span<const std::int64_t> samples);

// The histograms' bounds in milliseconds: commits and injection stages, and
// the post-edit and recognition latencies, which run longer.
inline constexpr std::array<std::int64_t, 11> kCommitLatencyLadder{5, 10, 25, 50, 100, 200, 400, 800, 1600, 3200, 6400};
inline constexpr std::array<std::int64_t, 11> kPostEditLatencyLadder{50,   100,  200,  400,  800,  1500,
                                                                     3000, 5000, 8000, 12000, 20000};
// Counts per bound of the ladder, then "+Inf": a sample counts under the
// first bound it does not exceed. Every bound is listed, zero counts
// included; empty without samples.
Map<Text, std::int64_t> latencyHistogram(std::span<const std::int64_t> samples,
                                         std::span<const std::int64_t, 11> ladder);

// The value as fixed-point text with two decimals, read back.
double roundTo2(double value);

// The length of a UTF-8 text in UTF-16 code units (a character beyond the
// Basic Multilingual Plane counts two).
std::int64_t utf16Length(std::string_view utf8);

// The audit rows in counts: each row's "status" counted once by kind,
// its corrections, positive word counts, the output's growth over the input
// in UTF-16 units and its positive latencies (p50 and p95 of them).
SpellcheckAuditSummary summarizeSpellcheckAudit(const List<JsonMap>& rows);

SessionStatsHarvest harvestSessionStats(const SessionStats& stats);

// The health record with its harvest taken from the statistics.
SessionHealthState withStatsHarvest(const SessionHealthState& health, const SessionStats& stats);
// The health record with each application's samples (a non-empty name with
// a count above 0) added to its own.
SessionHealthState withTargetAppSamples(const SessionHealthState& health,
                                        const std::vector<std::pair<std::string, std::int64_t>>& samples);

}  // namespace app

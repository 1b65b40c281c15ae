/*
 * Condenses one session's raw statistics into the compact figures its health record keeps.
 * harvestSessionStats copies plain counters across, turns latency samples into percentiles and
 * histograms, and has summarizeSpellcheckAudit fold the audit rows into counts; withStatsHarvest
 * then puts the result on a health record. The percentiles share one sorted-rank rule, so they
 * name a sample that really occurred, not an interpolated value. The functions share no state:
 * they read their arguments and return a result, and withTargetAppSamples adds application counts
 * in the same way.
 */
#include "app/dictation/session_stats_harvest.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "base/json.h"
#include "base/text_forms.h"

namespace app {
namespace {

// The sample at index floor(n × fraction) of an ascending, non-empty list.
template <class T>
T rankOfSorted(const std::vector<T>& sorted, double fraction) {
  const double held = std::clamp(fraction, 0.0, 1.0);
  const auto last = static_cast<std::int64_t>(sorted.size()) - 1;
  // A fraction of 1.0 would give index n, one past the end, so the index is held to the last
  // sample. Of 4 samples, 0.5 takes index 2 and 1.0 takes index 3.
  const auto index = std::clamp(static_cast<std::int64_t>(std::floor(static_cast<double>(sorted.size()) * held)),
                                std::int64_t{0}, last);
  return sorted[static_cast<std::size_t>(index)];
}

// Takes the list by value, so sorting leaves the caller's order alone. Of 10 samples, 0.95 gives
// floor(9.5) = 9, the largest.
template <class T>
std::optional<T> lowerRank(std::vector<T> sorted, double fraction) {
  // rankOfSorted needs at least one element: an empty list would give it a last index of -1.
  if (sorted.empty()) return std::nullopt;
  std::sort(sorted.begin(), sorted.end());
  return rankOfSorted(sorted, fraction);
}

// A missing member and one of another type both read as empty text, so callers need no check of
// their own.
std::string stringMember(const base::Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::int64_t utf16Length(std::string_view utf8) {
  std::int64_t units = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    // Continuation bytes (10xxxxxx) add nothing; the lead byte stands for the whole character. An
    // "a", an "é" and an emoji of four bytes are 7 bytes and give 1 + 1 + 2 = 4 units.
    if ((byte & 0xC0) == 0x80) continue;
    // A four-byte sequence lies beyond the BMP: a surrogate pair.
    units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

std::optional<double> latencyPercentile(std::span<const std::int64_t> samples, double fraction) {
  const std::optional<std::int64_t> rank =
      lowerRank(std::vector<std::int64_t>(samples.begin(), samples.end()), fraction);
  if (!rank) return std::nullopt;
  return static_cast<double>(*rank);
}

std::optional<std::int64_t> roundedPercentile(std::span<const std::int64_t> samples, double fraction) {
  const std::optional<double> value = latencyPercentile(samples, fraction);
  if (!value) return std::nullopt;
  return static_cast<std::int64_t>(std::llround(*value));
}

// For 10, 20, 30, 40, 50 the p50 is 30 (index 2), and p90, p95 and p99 are 50 (index 4). An empty
// list gives 0 under each key, and n = 0 tells that apart from samples of 0.
Map<Text, std::int64_t> latencySummary(std::span<const std::int64_t> samples) {
  // One sort serves the four percentiles and the maximum.
  std::vector<std::int64_t> sorted(samples.begin(), samples.end());
  std::sort(sorted.begin(), sorted.end());
  Map<Text, std::int64_t>::Storage entries;
  for (const auto& [key, fraction] : {std::pair{U"p50", 0.5}, {U"p90", 0.9}, {U"p95", 0.95}, {U"p99", 0.99}}) {
    entries.emplace_back(key, sorted.empty() ? 0 : rankOfSorted(sorted, fraction));
  }
  entries.emplace_back(U"max", sorted.empty() ? 0 : sorted.back());
  entries.emplace_back(U"n", static_cast<std::int64_t>(sorted.size()));
  return Map<Text, std::int64_t>(std::move(entries));
}

Map<Text, std::int64_t> latencyHistogram(std::span<const std::int64_t> samples,
                                         std::span<const std::int64_t, 11> ladder) {
  if (samples.empty()) return {};
  std::array<std::int64_t, 12> counts{};
  for (const std::int64_t sample : samples) {
    // lower_bound finds the first bound not below the sample, which needs an ascending ladder.
    // With the post-edit ladder, 50 counts under 50, 51 under 100, and 20001 gets the end
    // position, the "+Inf" slot. The counts are not cumulative.
    const auto bound = std::lower_bound(ladder.begin(), ladder.end(), sample);
    ++counts[static_cast<std::size_t>(bound - ladder.begin())];
  }
  Map<Text, std::int64_t>::Storage entries;
  for (std::size_t i = 0; i < ladder.size(); ++i) entries.emplace_back(toText(std::to_string(ladder[i])), counts[i]);
  entries.emplace_back(U"+Inf", counts.back());
  return Map<Text, std::int64_t>(std::move(entries));
}

// The fixed-point formatter rounds the exact binary value half to even.
double roundTo2(double value) { return base::round_half_even(value, 2); }

SpellcheckAuditSummary summarizeSpellcheckAudit(const List<JsonMap>& rows) {
  SpellcheckAuditSummaryFields summary;
  std::vector<double> latencies;
  for (const JsonMap& row : rows) {
    const base::Json& entry = row.get();
    ++summary.total;
    // A status outside the listed ones, or none, raises only the total, so the kinds can sum to
    // less than it. The figures further down are taken from the row whatever its status.
    const std::string status = stringMember(entry, "status");
    if (status == "ok") {
      ++summary.ok;
    } else if (status == "noop") {
      ++summary.noop;
    } else if (status == "timeout" || status == "emit_timeout") {
      ++summary.timeouts;
    } else if (status == "error") {
      ++summary.errors;
    } else if (status == "skipped") {
      ++summary.skipped;
    } else if (status == "dropped_post_force_skip") {
      ++summary.droppedPostForceSkip;
    }
    if (const auto corrections = entry.find("corrections"); corrections != entry.end() && corrections->is_array()) {
      summary.totalCorrectionsApplied += static_cast<std::int64_t>(corrections->size());
    }
    if (const auto words = entry.find("word_count"); words != entry.end() && words->is_number()) {
      const double count = words->get<double>();
      if (count > 0) summary.totalWordCount += static_cast<std::int64_t>(count);
    }
    // Negative when the output is shorter: "very very" made "very" adds 4 - 9 = -5.
    summary.correctionsCharDelta += utf16Length(stringMember(entry, "output_text")) -
                                    utf16Length(stringMember(entry, "input_text"));
    // A latency of 0 is no measurement.
    if (const auto latency = entry.find("latency_ms"); latency != entry.end() && latency->is_number()) {
      const double ms = latency->get<double>();
      if (ms > 0) latencies.push_back(ms);
    }
  }
  // A 0 here means that no row had a positive latency. Each call sorts its own copy of the list.
  summary.latencyP50Ms = lowerRank(latencies, 0.5).value_or(0.0);
  summary.latencyP95Ms = lowerRank(latencies, 0.95).value_or(0.0);
  return SpellcheckAuditSummary(std::move(summary));
}

SessionStatsHarvest harvestSessionStats(const SessionStats& stats) {
  const std::span<const std::int64_t> server = stats->postEditServerLatencyMsSamples.view();
  const std::span<const std::int64_t> provider = stats->postEditProviderLatencyMsSamples.view();
  std::optional<Text> krisp;
  if (stats->krispStats) {
    const base::Json& block = stats->krispStats->get();
    if (const auto status = block.find("status"); status != block.end() && status->is_string()) {
      krisp = toText(status->get<std::string>());
    }
  }
  // The token total takes the larger of the two counters for each direction and then adds: prompts
  // of 100 and 300 with outputs of 50 and 20 give 300 + 50 = 350. Latency percentiles without
  // samples stay none, unlike the spellcheck ones, which become 0.
  return SessionStatsHarvest(SessionStatsHarvestFields{
      .bpeServerRequestCount = stats->postEditRequestCount,
      .bpeServerEditsApplied = stats->postEditEditsApplied,
      .bpeServerRequestsFailed = stats->postEditRequestsFailed,
      .bpeServerRequestsProviderError = stats->postEditRequestsProviderError,
      .bpeServerRequestsTimeout = stats->postEditRequestsTimeout,
      .bpeServerLatencyP50Ms = roundedPercentile(server, 0.5),
      .bpeServerLatencyP95Ms = roundedPercentile(server, 0.95),
      .bpeProviderLatencyP50Ms = roundedPercentile(provider, 0.5),
      .bpeProviderLatencyP95Ms = roundedPercentile(provider, 0.95),
      .spellcheck = Shared<SpellcheckAuditSummary>::make(summarizeSpellcheckAudit(stats->spellcheckAudit)),
      .totalTokens = std::max(stats->llmPromptTokens, stats->postEditPromptTokens) +
                     std::max(stats->llmOutputTokens, stats->postEditOutputTokens),
      .estimatedCostUsd = stats->estimatedCostUsd,
      .sttAudioMsSentTotal = stats->sttAudioMsSentTotal,
      .sttTotalChunksSent = stats->sttTotalChunksSent,
      .vadSpeechMs = stats->vadSpeechMs,
      .vadAudioFrames = stats->vadAudioFrames,
      .vadSignalFrames = stats->vadSignalFrames,
      .vadPeakEnergyMilli = stats->vadPeakEnergyMilli,
      .vadSileroSpeechFrames = stats->vadSileroSpeechFrames,
      .sttFirstTokenLatencyMs = stats->sttFirstTokenLatencyMs,
      .sttFirstTokenSinceSpeechMs = stats->sttFirstTokenSinceSpeechMs,
      .sttFinalTokenLagMs = stats->sttFinalTokenLagMs,
      .sttWsHandshakeMs = stats->sttWsHandshakeMs,
      .krispStatus = krisp,
      .sttStreamingLagHistMs = latencyHistogram(stats->sttStreamingLagMsSamples.view(), kPostEditLatencyLadder),
      .bpeServerLatencyHistMs = latencyHistogram(server, kPostEditLatencyLadder),
      .bpeProviderLatencyHistMs = latencyHistogram(provider, kPostEditLatencyLadder),
      .noAutoPunct = stats->noAutoPunctStats,
  });
}

SessionHealthState withStatsHarvest(const SessionHealthState& health, const SessionStats& stats) {
  // The other fields carry over; a harvest already on the record is replaced, not merged.
  SessionHealthStateFields fields = health.fields();
  fields.statsHarvest = harvestSessionStats(stats);
  return SessionHealthState(std::move(fields));
}

SessionHealthState withTargetAppSamples(const SessionHealthState& health,
                                        const std::vector<std::pair<std::string, std::int64_t>>& samples) {
  Map<Text, std::int64_t>::Storage counts(health->targetAppSamples.begin(), health->targetAppSamples.end());
  bool added = false;
  for (const auto& [app, count] : samples) {
    if (app.empty() || count <= 0) continue;
    const Text name = toText(app);
    // Looked up afresh for each sample, since an append can move the entries. A name repeated in
    // the samples adds up: with A 2 held, the samples A 3, B 1, B 4 give A 5, B 5.
    const auto held =
        std::find_if(counts.begin(), counts.end(), [&](const auto& entry) { return entry.first == name; });
    if (held != counts.end()) {
      held->second += count;
    } else {
      counts.emplace_back(name, count);
    }
    added = true;
  }
  if (!added) return health;
  SessionHealthStateFields fields = health.fields();
  fields.targetAppSamples = Map<Text, std::int64_t>(std::move(counts));
  return SessionHealthState(std::move(fields));
}

}  // namespace app

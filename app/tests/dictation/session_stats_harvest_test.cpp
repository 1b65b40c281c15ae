// What a finished session's health record keeps of the engine's
// statistics: percentiles, the post-edit latency histogram, the spellcheck
// audit in counts, the token total, and the foreground applications added
// to the record.
#include "app/dictation/session_stats_harvest.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"

namespace app {
namespace {

// Writes the entries in the map's own order, so one string comparison checks the order of the
// bounds as well as the counts.
std::string histogramText(const Map<Text, std::int64_t>& histogram) {
  std::string out;
  for (const auto& [bound, count] : histogram) out += toUtf8(bound) + "=" + std::to_string(count) + " ";
  return out;
}

TEST(SessionStatsHarvestTest, PercentilesTakeTheLowerNearestRank) {
  struct Case {
    std::vector<std::int64_t> samples;
    double fraction;
    std::optional<std::int64_t> expected;
  };
  // The rows agree with sorting the samples and taking the index n × fraction, rounded down and
  // held within the list. Four samples at 0.5 give index 2, which is 30 once 40, 10, 30, 20 are
  // sorted. At 1.5 the index is past the end and the largest is taken; at -1.0 it is the smallest.
  // No samples give no value.
  const std::array cases{
      Case{{}, 0.5, std::nullopt},
      Case{{42}, 0.5, 42},
      Case{{42}, 0.99, 42},
      Case{{40, 10, 30, 20}, 0.5, 30},
      Case{{10, 20, 30, 40}, 0.9, 40},
      Case{{10, 20, 30, 40}, 0.99, 40},
      // Ten samples: 0.5 is the sixth smallest, 0.9 the largest.
      Case{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.5, 6},
      Case{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.9, 10},
      Case{{1, 2, 3}, 1.5, 3},
      Case{{1, 2, 3}, -1.0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(roundedPercentile(c.samples, c.fraction), c.expected) << c.samples.size() << " at " << c.fraction;
  }
}

TEST(SessionStatsHarvestTest, TheHistogramCountsEachSampleUnderTheFirstBoundItDoesNotExceed) {
  // No samples give an empty map, not a row of zeros, so a reader can tell "nothing measured" from
  // "nothing this slow".
  EXPECT_TRUE(latencyHistogram({}, kPostEditLatencyLadder).empty());
  // Chosen around the bounds: 100 still belongs to the bound 100, 101 moves on to 200, and 25000
  // exceeds the last bound and lands in +Inf. Counts are per bound and do not add up along the
  // ladder.
  const std::vector<std::int64_t> samples{0, 100, 101, 25000};
  EXPECT_EQ(histogramText(latencyHistogram(samples, kPostEditLatencyLadder)),
            "50=1 100=1 200=1 400=0 800=0 1500=0 3000=0 5000=0 8000=0 12000=0 20000=0 +Inf=1 ");
  EXPECT_EQ(histogramText(latencyHistogram(samples, kCommitLatencyLadder)),
            "5=1 10=0 25=0 50=0 100=1 200=1 400=0 800=0 1600=0 3200=0 6400=0 +Inf=1 ");
  const std::vector<std::int64_t> one{7000};
  // A single sample already yields the full ladder: eleven bounds, with zeros where nothing fell,
  // and +Inf.
  EXPECT_EQ(latencyHistogram(one, kPostEditLatencyLadder).size(), 12u);
}

TEST(SessionStatsHarvestTest, TheLatencySummaryNamesItsSixFiguresInOrder) {
  const std::vector<std::int64_t> four{40, 10, 30, 20};
  // With four samples the ranks for p90, p95 and p99 all fall on the last one, so they equal the
  // maximum.
  EXPECT_EQ(histogramText(latencySummary(four)), "p50=30 p90=40 p95=40 p99=40 max=40 n=4 ");
  const std::vector<std::int64_t> one{7};
  EXPECT_EQ(histogramText(latencySummary(one)), "p50=7 p90=7 p95=7 p99=7 max=7 n=1 ");
}

TEST(SessionStatsHarvestTest, TwoDecimalRoundingFollowsTheFixedPointText) {
  struct Case {
    double value;
    double expected;
  };
  // 0.125 is exact in binary: the tie goes to the even digit; 1.005 lies
  // just below its decimal text.
  for (const Case& c : {Case{33.3333, 33.33}, Case{2.0, 2.0}, Case{0.125, 0.12}, Case{1.005, 1.0},
                        Case{-0.666, -0.67}, Case{50.0, 50.0}}) {
    EXPECT_DOUBLE_EQ(roundTo2(c.value), c.expected) << c.value;
  }
}

TEST(SessionStatsHarvestTest, TheAuditSummaryCountsEachRowOnce) {
  std::vector<JsonMap> rows;
  // The rows mix good and odd input: a fractional and a negative word count, an unknown status, no
  // status at all, and corrections that are not a list.
  for (const char* row : {
           R"({"status": "ok", "corrections": [1, 2], "word_count": 4.7, "latency_ms": 30,
               "input_text": "abc", "output_text": "abcd"})",
           R"({"status": "emit_timeout", "word_count": -3, "latency_ms": 10})",
           R"({"status": "timeout", "latency_ms": 0})",
           R"({"status": "surprise", "input_text": "longer text", "output_text": "short", "latency_ms": 20})",
           R"({"word_count": 2, "corrections": "none"})",
           R"({"status": "dropped_post_force_skip", "output_text": "é"})",
       }) {
    rows.emplace_back(base::parse_json(row));
  }
  const SpellcheckAuditSummary summary = summarizeSpellcheckAudit(List<JsonMap>(std::move(rows)));
  // The total covers rows that fit no group. One ok, two timeouts and one dropped make 4; the
  // unknown status and the missing one make up the 6 without counting as errors.
  EXPECT_EQ(summary->total, 6);
  EXPECT_EQ(summary->ok, 1);
  EXPECT_EQ(summary->timeouts, 2);
  EXPECT_EQ(summary->droppedPostForceSkip, 1);
  EXPECT_EQ(summary->errors + summary->noop + summary->skipped, 0);
  // Corrections count by the length of the list, so the text "none" adds nothing.
  EXPECT_EQ(summary->totalCorrectionsApplied, 2);
  // 4.7 is cut to 4 and the negative count adds nothing, so 4 + 2 gives 6.
  EXPECT_EQ(summary->totalWordCount, 6);
  // +1, -6 and +1 (one UTF-16 unit for "é").
  EXPECT_EQ(summary->correctionsCharDelta, -4);
  // Latencies 10, 20, 30: p50 the middle, p95 the largest.
  EXPECT_EQ(summary->latencyP50Ms, 20.0);
  EXPECT_EQ(summary->latencyP95Ms, 30.0);
  // An empty audit reports 0.0 here, unlike the harvest's percentiles, which are absent without
  // samples.
  EXPECT_EQ(summarizeSpellcheckAudit({})->latencyP95Ms, 0.0);
}

TEST(SessionStatsHarvestTest, TheHarvestTakesTheLargerTokenCountersAndTheNoiseStatus) {
  SessionStatsFields fields;
  fields.llmPromptTokens = 0;
  fields.postEditPromptTokens = 0;
  // The two output counters are alternatives, not parts of a sum: the larger of 7 and 9 is taken
  // and added to the 0 prompt tokens, giving 9 and not 16.
  fields.llmOutputTokens = 7;
  fields.postEditOutputTokens = 9;
  fields.postEditRequestsFailed = 2;
  // Deliberately out of order: sorted they are 80, 120, 400, so the median is 120 and p95 is 400.
  fields.postEditServerLatencyMsSamples = List<std::int64_t>({120, 80, 400});
  fields.krispStats = JsonMap(base::Json{{"status", "init_failed"}});
  const SessionStatsHarvest harvest = harvestSessionStats(SessionStats(std::move(fields)));
  EXPECT_EQ(harvest->totalTokens, 9);
  EXPECT_EQ(harvest->bpeServerRequestsFailed, 2);
  EXPECT_EQ(harvest->bpeServerLatencyP50Ms, 120);
  EXPECT_EQ(harvest->bpeServerLatencyP95Ms, 400);
  // No provider samples were given, so that percentile is absent and its histogram empty, while
  // the server side has its full twelve entries.
  EXPECT_FALSE(harvest->bpeProviderLatencyP50Ms);
  EXPECT_TRUE(harvest->bpeProviderLatencyHistMs.empty());
  EXPECT_EQ(harvest->bpeServerLatencyHistMs.size(), 12u);
  EXPECT_EQ(harvest->krispStatus, U"init_failed");
  // The spellcheck summary is present although no audit rows were set.
  ASSERT_TRUE(harvest->spellcheck);

  // An empty status is a status; no map or no status entry is none.
  const std::pair<std::optional<JsonMap>, std::optional<Text>> noise[] = {
      {JsonMap(base::Json{{"status", ""}}), Text()},
      {JsonMap(base::Json{{"frames", 3}}), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [stats, status] : noise) {
    // Built anew for each row, because the fields are moved into the statistics object below.
    SessionStatsFields reported;
    reported.krispStats = stats;
    EXPECT_EQ(harvestSessionStats(SessionStats(std::move(reported)))->krispStatus, status);
  }
}

TEST(SessionStatsHarvestTest, ForegroundApplicationSamplesAddToTheRecord) {
  SessionHealthStateFields fields;
  fields.targetAppSamples = Map<Text, std::int64_t>({{U"chrome.exe", 2}});
  const SessionHealthState health(std::move(fields));
  // chrome.exe goes from 2 to 5. The entry without a name and the one with a count of 0 are
  // skipped, so neither appears in the record, and epic.exe is added as new.
  const SessionHealthState added =
      withTargetAppSamples(health, {{"chrome.exe", 3}, {"", 5}, {"notepad.exe", 0}, {"epic.exe", 1}});
  std::string counts;
  for (const auto& [app, count] : added->targetAppSamples) counts += toUtf8(app) + "=" + std::to_string(count) + " ";
  EXPECT_EQ(counts, "chrome.exe=5 epic.exe=1 ");
  // Nothing to add leaves the record as it was.
  EXPECT_EQ(withTargetAppSamples(health, {{"", 4}}), health);
}

}  // namespace
}  // namespace app

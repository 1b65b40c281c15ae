/*
 * Checks the counting, the timing of the summary and the exact summary line of
 * PostEditRequestTally. Each test feeds outcomes through record and then reads the results, which
 * depend on the counts so far.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "corvane/postedit/request_tally.h"

namespace corvane {
namespace {

// Zero is a multiple of the interval, so a tally is due before its first record.
TEST(PostEditRequestTally, ANewTallyReadsZeroAndIsDue) {
  const PostEditRequestTally tally;
  EXPECT_EQ(tally.failure_rate_pct(), 0.0);
  EXPECT_EQ(tally.summary_line(), "post-edit agg: 0 reqs, 0 ok, 0 failed (0.0%) [none]");
  EXPECT_TRUE(tally.is_summary_due());
}

TEST(PostEditRequestTally, SummaryFallsDueEveryIntervalOnly) {
  PostEditRequestTally tally;
  // Runs past 25, 50 and 75 to show that being due ends again with the next record.
  for (int n = 1; n <= 76; ++n) {
    tally.record(true);
    EXPECT_EQ(tally.is_summary_due(), n % 25 == 0) << n;
  }
  for (const std::int64_t interval : {0, -3}) {
    // An interval of zero or below switches summaries off, even at a count of zero, where the
    // default is due.
    PostEditRequestTally never(interval);
    for (int n = 0; n < 5; ++n) {
      EXPECT_FALSE(never.is_summary_due()) << interval;
      never.record(false, "timeout");
    }
  }
}

TEST(PostEditRequestTally, TheExampleLine) {
  PostEditRequestTally tally;
  for (int n = 0; n < 23; ++n) tally.record(true, "timeout");  // a success's kind is ignored
  tally.record(false, "timeout");
  tally.record(false, "provider_error");
  EXPECT_TRUE(tally.is_summary_due());
  EXPECT_EQ(tally.summary_line(), "post-edit agg: 25 reqs, 23 ok, 2 failed (8.0%) [provider_error=1 timeout=1]");
}

TEST(PostEditRequestTally, KindsInCodePointOrderAndUnnamedFailures) {
  PostEditRequestTally tally;
  for (const char* kind : {"timeout", "proxy_error", "provider_error", "bad_response", "timeout"}) {
    tally.record(false, kind);
  }
  // Counts as failed but adds no kind, so 6 failures stand beside kinds that sum to 5.
  tally.record(false);
  EXPECT_EQ(tally.failed(), 6);
  EXPECT_EQ(tally.summary_line(),
            "post-edit agg: 6 reqs, 0 ok, 6 failed (100.0%) "
            "[bad_response=1 provider_error=1 proxy_error=1 timeout=2]");

  PostEditRequestTally unnamed;
  unnamed.record(false);
  unnamed.record(true);
  unnamed.record(true);
  EXPECT_EQ(unnamed.summary_line(), "post-edit agg: 3 reqs, 2 ok, 1 failed (33.3%) [none]");
}

}  // namespace
}  // namespace corvane

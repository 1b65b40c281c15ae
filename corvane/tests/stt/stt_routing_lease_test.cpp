/*
 * Exercises the lease that sends one SttMode to a fallback for a limited time. grant stores the
 * pair and its expiry, and the queries compare that expiry with the injected clock. A shed failure
 * carries the whole seconds left, and that number can be given to grant again, which is why its
 * rounding matters. The tests move time by assigning the fixture's clock value.
 */
#include "corvane/stt/stt_routing_lease.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "base/log.h"

namespace corvane {
namespace {

constexpr std::string_view kLogger = "corvane.stt_routing_lease";

// The lease reads `now` through the captured fixture at each query, so assigning it moves time at
// once. Times are in seconds.
struct LeaseFixture : ::testing::Test {
  double now = 1000.0;
  SttRoutingLease lease{[this] { return now; }};
  base::log::Capture capture;
};

TEST_F(LeaseFixture, AFreshHolderLeasesNothing) {
  EXPECT_EQ(lease.remaining_s(), 0.0);
  for (const SttMode mode : {SttMode::ASSEMBLY, SttMode::MISTRAL, SttMode::ASSEMBLY_SYNC}) {
    EXPECT_FALSE(lease.fallback_for(mode));
    EXPECT_FALSE(lease.shed_failure_for(mode));
  }
}

TEST_F(LeaseFixture, AGrantHoldsUntilItsExpiryAndIsDroppedThere) {
  lease.grant(SttMode::ASSEMBLY, SttMode::MISTRAL, 300);
  EXPECT_EQ(capture.messages(kLogger), std::vector<std::string>{"STT routing lease: ASSEMBLY -> MISTRAL for 300s"});
  now = 1100.0;
  EXPECT_DOUBLE_EQ(lease.remaining_s(), 200.0);
  EXPECT_EQ(lease.fallback_for(SttMode::ASSEMBLY), SttMode::MISTRAL);
  EXPECT_FALSE(lease.fallback_for(SttMode::MISTRAL));
  // A query for another mode leaves the lease in place.
  EXPECT_FALSE(lease.shed_failure_for(SttMode::MISTRAL));
  EXPECT_TRUE(lease.shed_failure_for(SttMode::ASSEMBLY));
  // The lease runs from 1000 for 300 s, and 1300 itself already counts as expired. This query is
  // also what drops it, which the step back to 1200 then shows.
  now = 1300.0;
  EXPECT_FALSE(lease.fallback_for(SttMode::ASSEMBLY));
  now = 1200.0;  // a clock set back finds nothing: the lease was dropped
  EXPECT_EQ(lease.remaining_s(), 0.0);
  EXPECT_FALSE(lease.shed_failure_for(SttMode::ASSEMBLY));
}

TEST_F(LeaseFixture, LengthsAreCappedAndNonPositiveOnesClear) {
  struct Case {
    const char* name;
    double seconds;
    double remaining;       // right after the grant
    const char* log_line;   // empty: none
  };
  // Lengths over 3600 s are cut to 3600. A lease of 0.4 s is still granted though its log line
  // rounds to 0s, and NaN clears like zero does, without a line.
  const std::array cases{
      Case{"over the cap", 7200.0, 3600.0, "STT routing lease: ASSEMBLY -> MISTRAL for 3600s"},
      Case{"under a second", 0.4, 0.4, "STT routing lease: ASSEMBLY -> MISTRAL for 0s"},
      Case{"zero", 0.0, 0.0, ""},
      Case{"negative", -5.0, 0.0, ""},
      Case{"not a number", std::numeric_limits<double>::quiet_NaN(), 0.0, ""},
  };
  for (const Case& c : cases) {
    lease.grant(SttMode::ASSEMBLY, SttMode::MISTRAL, 60);  // held before, so a clear shows
    capture.clear();
    lease.grant(SttMode::ASSEMBLY, SttMode::MISTRAL, c.seconds);
    // The expiry is stored on top of 1000, so 0.4 does not come back exactly in binary.
    EXPECT_NEAR(lease.remaining_s(), c.remaining, 1e-9) << c.name;
    const std::vector<std::string> lines = capture.messages(kLogger);
    if (*c.log_line) {
      EXPECT_EQ(lines, std::vector<std::string>{c.log_line}) << c.name;
    } else {
      EXPECT_TRUE(lines.empty()) << c.name;
    }
  }
}

// There is one lease in all, not one per mode: the shorter second grant removes the first even
// though that had 600 s left.
TEST_F(LeaseFixture, ASecondGrantReplacesTheFirst) {
  lease.grant(SttMode::ASSEMBLY, SttMode::MISTRAL, 600);
  lease.grant(SttMode::MISTRAL, SttMode::ASSEMBLY, 60);
  EXPECT_FALSE(lease.shed_failure_for(SttMode::ASSEMBLY));
  EXPECT_EQ(lease.fallback_for(SttMode::MISTRAL), SttMode::ASSEMBLY);
  EXPECT_DOUBLE_EQ(lease.remaining_s(), 60.0);
}

TEST_F(LeaseFixture, TheShedFailureRoundsItsTextAndTruncatesItsLease) {
  struct Case {
    double left;
    const char* detail;
    std::int64_t lease_s;
  };
  // With 41.6 s left the text rounds to 42 while the lease number is cut to 41, so passing it on
  // cannot lengthen the lease. At 0.3 s both read 0, yet the mode is still shed.
  const std::array cases{
      Case{41.6, "ASSEMBLY shed by routing policy; lease has 42s left", 41},
      Case{0.3, "ASSEMBLY shed by routing policy; lease has 0s left", 0},
  };
  for (const Case& c : cases) {
    lease.grant(SttMode::ASSEMBLY, SttMode::MISTRAL, c.left);
    const std::optional<SttFailure> failure = lease.shed_failure_for(SttMode::ASSEMBLY);
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, (SttFailure{"stt_provider_shed", "routing_lease", c.detail, false, 0, c.lease_s}));
  }
}

TEST_F(LeaseFixture, ARegrantFromTheShedFailureNeverExtendsTheLease) {
  lease.grant(SttMode::ASSEMBLY, SttMode::MISTRAL, 30);
  double previous_expiry = now + 30;
  // After 0.7 s there are 29.3 s left, granted again as 29, so the expiry moves from 1030 to
  // 1029.7. The later steps cut it to 1028.9, 1028.8 and 1028.3.
  for (double step : {0.7, 5.2, 10.9, 10.5}) {
    now += step;
    const std::optional<SttFailure> failure = lease.shed_failure_for(SttMode::ASSEMBLY);
    ASSERT_TRUE(failure);
    // Granting zero seconds clears the lease, so there would be no expiry left to compare.
    if (*failure->routing_lease_s == 0) break;
    lease.grant(SttMode::ASSEMBLY, SttMode::MISTRAL, static_cast<double>(*failure->routing_lease_s));
    const double expiry = now + lease.remaining_s();
    EXPECT_LE(expiry, previous_expiry);
    previous_expiry = expiry;
  }
  // Every skipped start gave up the part second it had left.
  EXPECT_LT(previous_expiry, 1029.0);
  now = 1030.0;
  EXPECT_FALSE(lease.shed_failure_for(SttMode::ASSEMBLY));
}

}  // namespace
}  // namespace corvane

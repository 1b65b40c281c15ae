// The hop's breaker on a fake clock: the trip rules (a run of faults, the
// ratio over the window), the backed-off cool-downs, the probe slot and
// what each verdict does in each state.
#include "corvane/preinject/pre_inject_latch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

struct FakeClockLatch {
  double now = 1000.0;
  PreInjectLatch latch{{}, [this] { return now; }};
  PreInjectLatchConfig config = {};

  void trip_by_run() {
    for (int i = 0; i < 5; ++i) latch.record_failure();
  }
};

TEST(PreInjectLatch, AClosedLatchReadsQuiet) {
  FakeClockLatch f;
  EXPECT_EQ(f.latch.state(), "closed");
  EXPECT_FALSE(f.latch.should_skip());
  EXPECT_DOUBLE_EQ(f.latch.remaining_cooldown_s(), 0.0);
  EXPECT_DOUBLE_EQ(f.latch.tripped_for_s(), 0.0);
  EXPECT_FALSE(f.latch.is_tripped());
  EXPECT_EQ(f.latch.consecutive_trips(), 0);
  EXPECT_DOUBLE_EQ(f.latch.cooldown_s(), 5.0);
  EXPECT_EQ(f.latch.record_success(), std::nullopt);
}

// Each sequence of verdicts ('F' fault, 'S' success) one second apart;
// whether the last fault trips.
TEST(PreInjectLatch, TripRules) {
  struct Case {
    const char* name;
    std::string verdicts;
    bool trips;
  };
  const Case cases[] = {
      {"five in a row", "FFFFF", true},
      {"four in a row", "FFFF", false},
      {"four, a success, one (5 of 6)", "FFFFSF", true},
      // Five faults among 17 outcomes, never five in a row: under 0.3.
      {"5 of 17", "SSSFSSFSSFSSFSSSF", false},
      {"6 of 18", "SSSFSSFSSFSSFSSSFF", true},
      {"6 of 20 (exactly 0.3)", "SSSSSFSSFSSFSSFSSSFF", true},
  };
  for (const Case& c : cases) {
    FakeClockLatch f;
    bool last = false;
    for (std::size_t i = 0; i < c.verdicts.size(); ++i) {
      f.now += 1.0;
      if (c.verdicts[i] == 'F') {
        last = f.latch.record_failure();
        if (i + 1 < c.verdicts.size()) {
          EXPECT_FALSE(last) << c.name << ": tripped early";
        }
      } else {
        f.latch.record_success();
      }
    }
    EXPECT_EQ(last, c.trips) << c.name;
    EXPECT_EQ(f.latch.is_tripped(), c.trips) << c.name;
  }
}

TEST(PreInjectLatch, FaultsOlderThanTheWindowAreForgotten) {
  FakeClockLatch f;
  for (int i = 0; i < 4; ++i) f.latch.record_failure();
  // Exactly 30 s old still counts...
  f.now += 30.0;
  EXPECT_TRUE(f.latch.record_failure());

  FakeClockLatch g;
  for (int i = 0; i < 4; ++i) g.latch.record_failure();
  // ...a moment older does not.
  g.now += 30.001;
  EXPECT_FALSE(g.latch.record_failure());
}

TEST(PreInjectLatch, ThresholdBelowOneTripsOnTheFirstFault) {
  double now = 0.0;
  PreInjectLatch latch({.failure_threshold = 0}, [&now] { return now; });
  EXPECT_TRUE(latch.record_failure());
}

TEST(PreInjectLatch, CoolDownProbeAndStaleProbe) {
  FakeClockLatch f;
  f.trip_by_run();
  EXPECT_EQ(f.latch.consecutive_trips(), 1);
  EXPECT_DOUBLE_EQ(f.latch.cooldown_s(), 5.0);
  f.now += 4.9;
  EXPECT_EQ(f.latch.state(), "open");
  EXPECT_TRUE(f.latch.should_skip());
  // A late fault of a hop posted before the trip changes nothing.
  EXPECT_FALSE(f.latch.record_failure());
  EXPECT_EQ(f.latch.consecutive_trips(), 1);
  f.now += 0.1;
  EXPECT_EQ(f.latch.state(), "half_open");
  EXPECT_FALSE(f.latch.should_skip()) << "the first caller is the probe";
  EXPECT_TRUE(f.latch.should_skip()) << "the slot is held";
  f.now += 2.999;
  EXPECT_TRUE(f.latch.should_skip());
  f.now += 0.001;
  EXPECT_FALSE(f.latch.should_skip()) << "a probe exactly 3.0 s old is stale";
  EXPECT_TRUE(f.latch.should_skip());
  f.latch.release_probe();
  EXPECT_FALSE(f.latch.should_skip()) << "a released slot admits the next hop";
  EXPECT_EQ(f.latch.state(), "half_open");
}

TEST(PreInjectLatch, BackedOffCoolDownsAndRecovery) {
  FakeClockLatch f;
  f.trip_by_run();
  const double first_trip = f.now;
  std::vector<double> cooldowns{f.latch.cooldown_s()};
  for (int i = 0; i < 5; ++i) {
    f.now += f.latch.cooldown_s();
    EXPECT_TRUE(f.latch.record_failure()) << "a half-open fault re-trips";
    cooldowns.push_back(f.latch.cooldown_s());
  }
  EXPECT_EQ(cooldowns, (std::vector<double>{5, 10, 20, 40, 60, 60}));
  EXPECT_EQ(f.latch.consecutive_trips(), 6);
  f.now += 1.0;
  const std::optional<LatchRecovery> recovery = f.latch.record_success();
  ASSERT_TRUE(recovery);
  EXPECT_EQ(recovery->trips, 6);
  EXPECT_DOUBLE_EQ(recovery->tripped_for_s, f.now - first_trip);
  EXPECT_EQ(f.latch.state(), "closed");
  EXPECT_EQ(f.latch.consecutive_trips(), 0);
  // The back-off starts over, and the window was emptied.
  f.trip_by_run();
  EXPECT_DOUBLE_EQ(f.latch.cooldown_s(), 5.0);
  EXPECT_EQ(f.latch.consecutive_trips(), 1);
}

TEST(PreInjectLatch, ASuccessWhileOpenClosesIt) {
  FakeClockLatch f;
  f.trip_by_run();
  f.now += 1.0;
  const std::optional<LatchRecovery> recovery = f.latch.record_success();
  ASSERT_TRUE(recovery);
  EXPECT_EQ(*recovery, (LatchRecovery{1.0, 1}));
  EXPECT_FALSE(f.latch.is_tripped());
}

TEST(PreInjectLatch, TripNowAndReset) {
  FakeClockLatch f;
  f.latch.record_failure();
  f.latch.trip_now();
  EXPECT_EQ(f.latch.state(), "open");
  EXPECT_EQ(f.latch.consecutive_trips(), 1);
  EXPECT_DOUBLE_EQ(f.latch.cooldown_s(), 5.0);
  f.now += 2.0;
  f.latch.trip_now();
  EXPECT_EQ(f.latch.consecutive_trips(), 2);
  EXPECT_DOUBLE_EQ(f.latch.cooldown_s(), 10.0);
  EXPECT_DOUBLE_EQ(f.latch.remaining_cooldown_s(), 10.0) << "restarted at now";
  EXPECT_DOUBLE_EQ(f.latch.tripped_for_s(), 2.0) << "counted from the first trip";
  f.latch.reset();
  EXPECT_EQ(f.latch.state(), "closed");
  EXPECT_DOUBLE_EQ(f.latch.cooldown_s(), 5.0);
  // The window was emptied: four faults do not trip.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(f.latch.record_failure());
}

}  // namespace
}  // namespace corvane

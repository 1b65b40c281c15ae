// The rating nudge's policy over its stored preferences and a set clock:
// which sessions count, the tenth nudged, one a day, the opt-out and the
// force switch, the day key, preferences of another kind, and failed
// reads and writes.
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/ratings/rating_nudge_policy.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "app/tests/store/db/support/run_task.h"
#include "app/tests/core/fakes/memory_preferences.h"

namespace app::test {
namespace {

// Time stands still unless a test assigns `time`, so the day changes exactly when the test says
// so.
class SetClock final : public WallClock {
 public:
  TimePoint now() const override { return time; }
  TimePoint time = *TimePoint::fromLocalFields(2025, 3, 7, 10, 0);
};

struct PolicyRig {
  PolicyRig() { setenv("TZ", "UTC", 1), tzset(); }
  bool check(std::int64_t ms, std::int64_t words) { return runTask(policy.checkSession(ms, words)); }
  // Reads the stored value directly, past the store, so it also works while reads are set to fail.
  // It throws when no count has been written yet.
  base::Json count() const { return preferences.values.at(std::string(kRatingNudgeSessionCountKey)); }

  MemoryPreferences preferences;
  CapturingLogger logger;
  StorageRunner runner{logger};
  RatingNudgeStore store{preferences, runner};
  SetClock clock;
  StoredRatingNudgePolicy policy{store, logger, clock};
};

TEST(RatingNudgePolicy, CountsQualifyingSessionsAndNudgesTheTenthOncePerDay) {
  PolicyRig rig;
  // Too short or too few words: nothing stored.
  EXPECT_FALSE(rig.check(14999, 500));
  // Each of these two calls misses just one limit: 14999 ms with plenty of words, then 19 words in
  // a long session. The calls below show that 15000 ms and 20 words are enough.
  EXPECT_FALSE(rig.check(60000, 19));
  EXPECT_TRUE(rig.preferences.values.empty());

  // Starting from 8, the first session makes 9 and stays quiet; the second makes 10, nudges, sets
  // the count back to 0 and stores the day.
  rig.preferences.values[std::string(kRatingNudgeSessionCountKey)] = 8;
  EXPECT_FALSE(rig.check(15000, 20));
  EXPECT_EQ(rig.count(), 9);
  EXPECT_TRUE(rig.check(15000, 20));
  EXPECT_EQ(rig.count(), 0);
  EXPECT_EQ(rig.preferences.values.at(std::string(kRatingNudgeLastShownDateKey)), "2025-3-7");

  // The same day: nothing changes, even with a high count.
  rig.preferences.values[std::string(kRatingNudgeSessionCountKey)] = 40;
  EXPECT_FALSE(rig.check(60000, 100));
  // Still 40, not 41: once a nudge was shown today, sessions are not even counted.
  EXPECT_EQ(rig.count(), 40);
  // Just after midnight is enough, as the calendar day counts and not 24 hours. The count goes on
  // from 40, so the limit is "ten or more", not exactly ten.
  rig.clock.time = *TimePoint::fromLocalFields(2025, 3, 8, 0, 1);
  EXPECT_TRUE(rig.check(60000, 100)) << "the next day";
}

TEST(RatingNudgePolicy, TheForceSwitchWinsOverEverythingAndTheOptOutOverTheRest) {
  PolicyRig rig;
  rig.preferences.values[std::string(kRatingNudgeOptedOutKey)] = true;
  rig.preferences.values[std::string(kRatingNudgeSessionCountKey)] = 9;
  // One more session would make ten, but the opt-out ends the check before counting, so the 9
  // stays.
  EXPECT_FALSE(rig.check(60000, 100));
  EXPECT_EQ(rig.count(), 9);
  rig.preferences.values[std::string(kRatingNudgeForceAlwaysKey)] = true;
  rig.preferences.values[std::string(kRatingNudgeLastShownDateKey)] = "2025-3-7";
  // The forced nudge passes over the length and word limits, the opt-out and the day, yet is
  // recorded like any other, which resets the count.
  EXPECT_TRUE(rig.check(1000, 1)) << "a 1 s session on an opted-out install, nudged again today";
  EXPECT_EQ(rig.count(), 0);
}

TEST(RatingNudgePolicy, DayKeysAndPreferencesOfAnotherKind) {
  setenv("TZ", "UTC", 1), tzset();
  EXPECT_EQ(ratingNudgeDayKey(*TimePoint::fromLocalFields(2025, 3, 7, 23, 59)), "2025-3-7");
  EXPECT_EQ(ratingNudgeDayKey(*TimePoint::fromLocalFields(2025, 12, 15, 0, 0)), "2025-12-15");

  PolicyRig rig;
  rig.preferences.values[std::string(kRatingNudgeSessionCountKey)] = "nine";
  rig.preferences.values[std::string(kRatingNudgeOptedOutKey)] = "yes";
  rig.preferences.values[std::string(kRatingNudgeLastShownDateKey)] = 7;
  const Outcome<RatingNudgeState> read = rig.store.readRatingNudgeState();
  ASSERT_TRUE(read.ok());
  // Values of the wrong kind count as absent: the read succeeds and gives the default state
  // instead of a failure.
  EXPECT_EQ(read.value(), RatingNudgeState());
}

TEST(RatingNudgePolicy, AFailedReadIsAFirstRunAndAFailedWriteOnlyWarns) {
  PolicyRig rig;
  rig.preferences.failReads = true;
  // The unreadable state is taken as the default one, so this session is the first of ten and its
  // count is still written.
  EXPECT_FALSE(rig.check(60000, 100));
  EXPECT_EQ(rig.count(), 1) << "counted from 0";
  rig.preferences.failReads = false;
  rig.preferences.values[std::string(kRatingNudgeSessionCountKey)] = 9;
  rig.preferences.failWrites = true;
  // The verdict is reached before the write, so a full disk costs the record of the nudge but not
  // the nudge.
  EXPECT_TRUE(rig.check(60000, 100)) << "the verdict stands";
  std::vector<std::string> warnings;
  for (const LogEntry& entry : rig.logger.at(LogEntry::Level::warning)) warnings.push_back(entry.message);
  // One line comes from the failed read of the first check. The failed write of the second is
  // reported twice, by the storage layer and then by the policy.
  EXPECT_EQ(warnings, (std::vector<std::string>{"storage: readRatingNudgeState failed \u2014 unreadable",
                                                "storage: recordNudgeShown failed \u2014 disk full",
                                                "Failed to record rating nudge shown"}));
}

}  // namespace
}  // namespace app::test

// The onboarding milestones over a real account-scoped store: one row per
// key, the first-seen day recorded once, what the dictation counts through
// its seam, and the first-seen day kept in step with the backend.
#include "app/onboarding/onboarding_milestone_store.h"

#include <gtest/gtest.h>

#include "app/onboarding/first_seen_day_recorder.h"
#include "app/onboarding/milestone_counts.h"
#include "app/tests/onboarding/tour_store_rig.h"

namespace app::test {
namespace {

// The interactions come first because the rig is built with them, and milestones is a reference
// into the rig, so this order of members must be kept.
class OnboardingMilestonesTest : public ::testing::Test {
 protected:
  // Goes to the rows themselves instead of the store's getter, which would hide a second row for
  // the same key.
  std::vector<OnboardingMilestoneEntity> allRows() { return rig.milestoneRows.query().find(); }
  std::vector<std::string> warnings() { return rig.logging.messages("OnboardingMilestoneStore", LogLevel::warning); }

  RecordingInteractions interactions;
  TourStoreRig rig{interactions};
  LocalOnboardingMilestoneStore& milestones = rig.milestones;
};

// Three writes to two keys must leave two rows: the second macro_dictations write replaces 1 with
// 2 in place. Each row carries the signed-in account.
TEST_F(OnboardingMilestonesTest, AKeyHasOneRowOfTheAccountAndALaterValueOverwritesIt) {
  EXPECT_EQ(milestones.getValue("macro_dictations"), std::nullopt);
  milestones.setMilestone("macro_dictations", 1);
  milestones.setMilestone("macro_dictations", 2);
  milestones.setMilestone("first_seen_reported", 1);
  EXPECT_EQ(milestones.getValue("macro_dictations"), 2);
  const std::vector<OnboardingMilestoneEntity> rows = allRows();
  ASSERT_EQ(rows.size(), 2u);
  for (const OnboardingMilestoneEntity& row : rows) EXPECT_EQ(row.tarvikAccountId, TourStoreRig::kAccount);
}

// Writing and reading differ on purpose of the caller: a failed write is swallowed with one
// warning, so recording a milestone cannot break what the user is doing, while a read lets the
// error out instead of passing for a missing value.
TEST_F(OnboardingMilestonesTest, SignedOutAWriteOnlyWarnsAndAReadThrows) {
  rig.signOut();
  milestones.setMilestone("macro_dictations", 3);
  ASSERT_EQ(warnings().size(), 1u);
  // A result of 0 from rfind with position 0 means the message starts with this text. What follows
  // the colon is the error's own wording and is left open.
  EXPECT_EQ(warnings()[0].rfind("Failed to persist onboarding milestone macro_dictations: ", 0), 0u) << warnings()[0];
  EXPECT_ANY_THROW(milestones.getValue("macro_dictations"));
}

// A day is stored as one number with the digits of year, month and day, so 1 March 2025 is
// 20250301, and 23:59 local time still belongs to that day. Such numbers sort in date order. On 9
// March the call returns the stored day and not the new one.
TEST_F(OnboardingMilestonesTest, TheFirstSeenDayIsTodayTheFirstTimeAndStaysAfter) {
  EXPECT_EQ(localDayNumber(TimePoint::fromLocalFields(2025, 3, 1, 23, 59).value()), 20250301);
  rig.clock.setLocal(2025, 3, 1);
  EXPECT_EQ(milestones.recordFirstSeenDay(rig.clock), 20250301);
  rig.clock.setLocal(2025, 3, 9);
  EXPECT_EQ(milestones.recordFirstSeenDay(rig.clock), 20250301);
  EXPECT_EQ(milestones.getValue("first_seen_day"), 20250301);
}

// What the dictation records through its seam lands in the store and in
// the counts the tours read; a new user reads their own counts.
TEST_F(OnboardingMilestonesTest, TheDictationsCountsAreStoredShownAndReadAgainForTheUser) {
  // The counts sit between the dictation and the store: recording writes through to the store and
  // also updates the values the tours read and tells the listener.
  MilestoneCounts counts(milestones, rig.logging.service);
  int changes = 0;
  counts.listen([&] { ++changes; });
  CapturingLogger dictationLog;
  const TaggedLogger log(dictationLog, "Dareduziv");
  recordMacroMilestones(counts, MacroDictation{.fields = 3}, log);
  recordMacroMilestones(counts, MacroDictation{.fields = 4, .padTarget = true}, log);
  recordMacroMilestones(counts, MacroDictation{.fields = 5, .inAppSession = true}, log);
  // Three dictations with fields were recorded, yet 2 count as macro dictations and 1 as an
  // autofill, so the pad and in-app flags decide what is counted, not the fields alone.
  EXPECT_EQ(milestones.getValue(kMacroDictationsMilestone), 2);
  EXPECT_EQ(milestones.getValue(kEhrAutofillMilestone), 1);
  EXPECT_EQ(counts.macroDictations(), 2);
  EXPECT_EQ(counts.ehrAutofillDictations(), 1);
  EXPECT_TRUE(counts.autofillOffered());
  EXPECT_GT(changes, 0);
  EXPECT_TRUE(dictationLog.entries().empty());

  rig.store.signIn(TourStoreRig::kAccount + 1);
  // The counts keep their own values, so a change of account takes effect for the tours only with
  // this reload. The other account has no rows and reads 0, and returning to the first brings 2
  // and 1 back from the store.
  counts.reloadForUser();
  EXPECT_EQ(counts.macroDictations(), 0);
  EXPECT_FALSE(counts.autofillOffered()) << "the offer starts false for every user";
  rig.store.signIn(TourStoreRig::kAccount);
  counts.reloadForUser();
  EXPECT_EQ(counts.macroDictations(), 2);
  EXPECT_EQ(counts.ehrAutofillDictations(), 1);

  rig.signOut();
  // The store throws on a read when signed out, so the reload has to absorb that and fall back to
  // 0.
  counts.reloadForUser();
  EXPECT_EQ(counts.macroDictations(), 0);
}

// The stored day ends as the earlier of the stored and the backend day. A backend day also counts
// as reported, so nothing is posted then. Without a readable one, the stored day or else today is
// kept and a report is sent, unless one was already marked as sent.
TEST_F(OnboardingMilestonesTest, TheFirstSeenDayFollowsTheBackendOrIsReportedOnce) {
  constexpr const char* kSeen = "seen ovelin_dareduziv_first_seen";
  // An unset storedDay or reported means no row for that key, and an unset reportedAfter means the
  // mark must still be missing. For example, 20250210 stored against 2025-01-05 from the backend
  // gives 20250105, while 2025-02-20 leaves it alone. In the last row the post fails: the day is
  // kept, but the mark is not set.
  const struct {
    const char* name;
    std::optional<std::int64_t> storedDay;
    std::optional<std::int64_t> reported;
    const char* createdAt;
    bool postFails;
    bool ok;
    std::optional<std::int64_t> day;
    std::optional<std::int64_t> reportedAfter;
    std::vector<std::string> posted;
  } rows[] = {
      {"a later backend day keeps the stored one", 20250210, std::nullopt,
       R"({"ovelin_dareduziv_first_seen": "2025-02-20T08:00:00"})", false, true, 20250210, 1, {}},
      {"an earlier backend day replaces it", 20250210, 1, R"({"ovelin_dareduziv_first_seen": "2025-01-05T08:00:00"})",
       false, true, 20250105, 1, {}},
      {"a backend day with none stored", std::nullopt, std::nullopt,
       R"({"ovelin_dareduziv_first_seen": "2025-01-05 08:00:00"})", false, true, 20250105, 1, {}},
      {"no backend day: today, reported", std::nullopt, std::nullopt, R"({"other": "2025-01-05T08:00:00"})", false,
       true, 20250301, 1, {kSeen}},
      {"no backend day, a stored day stays", 20250210, std::nullopt, "null", false, true, 20250210, 1, {kSeen}},
      {"an unreadable time counts as none", std::nullopt, std::nullopt,
       R"({"ovelin_dareduziv_first_seen": "yesterday"})", false, true, 20250301, 1, {kSeen}},
      {"a time of the wrong kind counts as none", std::nullopt, std::nullopt, R"({"ovelin_dareduziv_first_seen": 7})",
       false, true, 20250301, 1, {kSeen}},
      {"already reported: nothing", 20250210, 1, "{}", false, true, 20250210, 1, {}},
      {"a refused report stays unreported", std::nullopt, std::nullopt, "{}", true, false, 20250301, std::nullopt,
       {kSeen}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one rig, so what the previous row stored and posted is cleared first. The
    // clock is left at the rig's own start, which is where 20250301 comes from.
    rig.milestoneRows.removeAll();
    interactions.posted.clear();
    interactions.fails = row.postFails;
    if (row.storedDay) milestones.setMilestone(kFirstSeenDayMilestone, *row.storedDay);
    if (row.reported) milestones.setMilestone(kFirstSeenReportedMilestone, *row.reported);
    MilestoneFirstSeenDayRecorder recorder(milestones, interactions, rig.clock);
    const Outcome<Unit> synced = runTask(recorder.sync(base::Json::parse(row.createdAt)));
    EXPECT_EQ(synced.ok(), row.ok);
    EXPECT_EQ(milestones.getValue(kFirstSeenDayMilestone), row.day);
    EXPECT_EQ(milestones.getValue(kFirstSeenReportedMilestone), row.reportedAfter);
    EXPECT_EQ(interactions.posted, row.posted);
  }
}

// The day is stored on the first try even though the post is refused, so the retry three days
// later keeps 20250301 instead of 20250304. The recorder sets the reported mark only after a post
// succeeds, and the refused attempt is among the 2 posted.
TEST_F(OnboardingMilestonesTest, AReportRefusedOnceIsSentAgainAtTheNextFetch) {
  MilestoneFirstSeenDayRecorder recorder(milestones, interactions, rig.clock);
  interactions.fails = true;
  EXPECT_FALSE(runTask(recorder.sync(base::Json::object())).ok());
  interactions.fails = false;
  rig.clock.setLocal(2025, 3, 4);
  EXPECT_TRUE(runTask(recorder.sync(base::Json::object())).ok());
  EXPECT_EQ(interactions.posted.size(), 2u);
  EXPECT_EQ(milestones.getValue(kFirstSeenDayMilestone), 20250301) << "the day of the first try stays";
  EXPECT_EQ(milestones.getValue(kFirstSeenReportedMilestone), 1);
  // Reported: a later fetch sends nothing.
  EXPECT_TRUE(runTask(recorder.sync(base::Json::object())).ok());
  EXPECT_EQ(interactions.posted.size(), 2u);
}

// The store's error comes back as a failed outcome rather than an exception, and it comes before
// any post is made.
TEST_F(OnboardingMilestonesTest, SignedOutTheSyncFailsAndSendsNothing) {
  rig.signOut();
  MilestoneFirstSeenDayRecorder recorder(milestones, interactions, rig.clock);
  EXPECT_FALSE(runTask(recorder.sync(base::Json::object())).ok());
  EXPECT_TRUE(interactions.posted.empty());
}

}  // namespace
}  // namespace app::test

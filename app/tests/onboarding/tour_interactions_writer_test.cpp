// The user-info reply's UI interactions written back: the first entry that
// tells how a tour ended wins, whatever else the reply holds is passed
// over, and the scratchpad tips it names are marked seen for the account.
#include "app/onboarding/tour_interactions_writer.h"

#include <gtest/gtest.h>

#include "app/core/preferences/local_preferences.h"
#include "app/core/time/detached_tasks.h"
#include "app/onboarding/scratchpad_tip_seen_writer.h"
#include "app/scratchpad/scratchpad_tip_store.h"
#include "app/tests/onboarding/tour_store_rig.h"

namespace app::test {
namespace {

// The tests use each key twice: as a name in the reply, and as the tail of the preference that
// marks the tip seen.
constexpr const char* kNoFieldTip = "ovelin_dareduziv_scratchpad_no_field_notice_v1";
constexpr const char* kResizeTip = "ovelin_dareduziv_scratchpad_resize_hint_v2";

// Members are built in the order declared and destroyed in reverse, so whatever holds a reference
// comes after what it refers to: rig after interactions, store after preferences, account and
// tasks, writer last.
class TourInteractionsWriterTest : public ::testing::Test {
 protected:
  void reconcile(const char* json) {
    // Runs the coroutine to its end, so the rows and preferences can be checked on the next line.
    // The assertion below leaves only this helper when it fails; the calling test goes on.
    const Outcome<Unit> outcome = runTask(writer.reconcile(base::Json::parse(json)));
    ASSERT_TRUE(outcome.ok());
  }
  // Picks out the fine-level messages of this one logger, so what the stores log does not disturb
  // the comparisons.
  std::vector<std::string> debug() { return rig.logging.messages("TourInteractionsWriter", LogLevel::fine); }

  NullUiInteractionRepository interactions;
  TourStoreRig rig{interactions};
  UserScopedBox<TourProgressEntity>& rows = rig.rows;
  LocalTourProgressStore& progress = rig.progress;
  FileLocalPreferences preferences{std::filesystem::path()};
  // The store asks for the account through a lambda that reads this field at each call, so
  // resetting it in the middle of a test takes effect at once.
  std::optional<std::int64_t> account = TourStoreRig::kAccount;
  DetachedTasks tasks;
  ScratchpadTipStore store{{.preferences = preferences,
                            .accountId = [this] { return account; },
                            .interactions = interactions,
                            .tasks = tasks,
                            .logging = rig.logging.service}};
  ScratchpadTipSeenWriter tips{store};
  StoreTourInteractionsWriter writer{progress, tips, rig.logging.service};
};

TEST_F(TourInteractionsWriterTest, TheFirstEntryThatTellsTheOutcomeWins) {
  const struct {
    const char* list;
    // No value means that the reply must leave no row. In the first case "viewed" is passed over
    // and "skipped_reengagement" gives dismissed before "completed" is reached; the last two hold
    // a known word, but not inside a list.
    std::optional<TourStatus> status;
  } rowsTable[] = {
      {R"(["viewed", "skipped_reengagement", "completed"])", TourStatus::dismissed},
      {R"(["completed_reengagement", "skipped"])", TourStatus::completed},
      {R"(["skipped"])", TourStatus::dismissed},
      {R"([7, null, "completed"])", TourStatus::completed},
      {R"(["viewed", "seen"])", std::nullopt},
      {R"([])", std::nullopt},
      {R"("completed")", std::nullopt},
      {R"({"type": "completed"})", std::nullopt},
  };
  for (const auto& row : rowsTable) {
    SCOPED_TRACE(row.list);
    // Without this, a status written by one case would still be there for a later case that
    // expects none.
    rows.removeAll();
    // The key carries both parts of the lookup below: flow is the tour id and v1 its version.
    const std::string json = std::string(R"({"ovelin_dareduziv_flow_v1": )") + row.list + "}";
    reconcile(json.c_str());
    EXPECT_EQ(progress.statusOf(U"flow", 1), row.status);
    // Counting the rows also catches a status written under another tour or version, which the
    // lookup alone would miss.
    EXPECT_EQ(rows.query().find().size(), row.status ? 1u : 0u);
  }
}

TEST_F(TourInteractionsWriterTest, EveryTourOfTheCatalogueIsReadAndOtherKeysIgnored) {
  // Stored as completed first, so the dismissed expected below can only come from the reply's
  // "skipped".
  progress.save(U"welcome", 2, TourStatus::completed);
  reconcile(R"({"ovelin_dareduziv_welcome_v2": ["skipped"],
                "ovelin_dareduziv_welcome_v1": ["completed"],
                "ovelin_dareduziv_ehr_autofill_v1": ["completed"],
                "ovelin_dareduziv_bogus_v1": ["completed"],
                "something_else": 3})");
  // The backend's status replaces the local one.
  EXPECT_EQ(progress.statusOf(U"welcome", 2), TourStatus::dismissed);
  EXPECT_EQ(progress.statusOf(U"ehr_autofill", 1), TourStatus::completed);
  EXPECT_FALSE(progress.hasProgress(U"welcome", 1));
  EXPECT_FALSE(progress.hasProgress(U"bogus", 1));
  // The two are welcome version 2 and ehr_autofill version 1. Welcome version 1, the unknown tour
  // and the unrelated number are neither stored nor counted.
  EXPECT_EQ(debug(), std::vector<std::string>{"Reconciled 2 tour completion(s) from /user_info"});
}

TEST_F(TourInteractionsWriterTest, AnEmptyOrMissingMapChangesNothingAndLogsNothing) {
  // An empty object, and three values that are no object at all: each must be accepted as a
  // success.
  for (const char* json : {"{}", "null", "[]", R"("x")"}) {
    SCOPED_TRACE(json);
    reconcile(json);
  }
  EXPECT_TRUE(rows.query().find().empty());
  EXPECT_TRUE(debug().empty());
}

TEST_F(TourInteractionsWriterTest, ScratchpadTipsWithAnEntryAreMarkedSeenForTheAccount) {
  // One tip has an entry and the other an empty list, so that being named in the reply is not
  // enough to count as seen.
  const std::string key = std::string(R"({")") + kNoFieldTip + R"(": ["seen"], ")" + kResizeTip + R"(": []})";
  reconcile(key.c_str());
  EXPECT_EQ(preferences.read(std::string("scratchpad_tip_41_") + kNoFieldTip), base::Json(true));
  EXPECT_FALSE(preferences.read(std::string("scratchpad_tip_41_") + kResizeTip));
  // The line is logged even with a count of 0, since this map was not empty; an empty one logs
  // nothing.
  EXPECT_EQ(debug(), std::vector<std::string>{"Reconciled 0 tour completion(s) from /user_info"});

  // With no account stored, the device's scope.
  account.reset();
  // Uses the tip left unseen above, so its mark under the device scope must come from this second
  // reply.
  const std::string resize = std::string(R"({")") + kResizeTip + R"(": ["seen"]})";
  reconcile(resize.c_str());
  EXPECT_EQ(preferences.read(std::string("scratchpad_tip_device_") + kResizeTip), base::Json(true));
}

}  // namespace
}  // namespace app::test

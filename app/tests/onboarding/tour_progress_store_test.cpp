// The tour status store over a real account-scoped store: one row per
// tour and version, the outcome posted as a UI interaction, unreadable or
// foreign rows reading as no status, and the listeners it notifies.
#include "app/onboarding/tour_progress_store.h"
#include "app/onboarding/tour_status_watch.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

#include "app/core/failures/api_runner.h"
#include "app/core/failures/error_mapper.h"
#include "app/core/http/http_client.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/onboarding/tour_store_rig.h"

namespace app::test {
namespace {

// Drives the tour status store over the rig's real box and checks both its answers and the rows it
// leaves behind. Rows that stand for earlier data are put straight into the box, while saves and
// recorded outcomes go through the store. Recording an outcome also posts to a fake that notes
// "type key" strings, and failures are seen as warnings under the store's log name. The last test
// leaves the fixture aside and posts through the HTTP repository to a scripted server.
class TourProgressStoreTest : public ::testing::Test {
 protected:
  std::vector<TourProgressEntity> allRows() { return rows.query().find(); }
  void putRow(const char32_t* tourId, std::int64_t version, const char32_t* status) {
    // The account is left 0, yet the tests expect the store to find such a row for the signed-in
    // account, so scoping it is left to the box.
    TourProgressEntity row{.id = 0, .tarvikAccountId = 0, .tourId = tourId, .tourVersion = version, .status = status};
    rows.put(row);
  }
  std::vector<std::string> warnings() { return rig.logging.messages("TourProgressStore", LogLevel::warning); }

  // Must stay above the rig, which takes it by reference when constructed; the two references
  // below bind into the rig and so must follow it.
  RecordingInteractions interactions;
  TourStoreRig rig{interactions};
  UserScopedBox<TourProgressEntity>& rows = rig.rows;
  LocalTourProgressStore& progress = rig.progress;
};

TEST_F(TourProgressStoreTest, TheInteractionKeyNamesTourAndVersion) {
  // The id goes in unchanged, underscores included, followed by "_v" and the version.
  EXPECT_EQ(tourInteractionKey(U"welcome", 2), "ovelin_dareduziv_welcome_v2");
  EXPECT_EQ(tourInteractionKey(U"ehr_try", 1), "ovelin_dareduziv_ehr_try_v1");
}

TEST_F(TourProgressStoreTest, RecordingSavesTheStatusAndPostsItsInteraction) {
  // The stored word and the posted word differ for a dismissal: "dismissed" in the row, "skipped"
  // in the interaction.
  const struct {
    TourStatus status;
    const char* stored;
    const char* posted;
  } rowsTable[] = {{TourStatus::dismissed, "dismissed", "skipped ovelin_dareduziv_welcome_v2"},
                   {TourStatus::completed, "completed", "completed ovelin_dareduziv_welcome_v2"}};
  for (const auto& row : rowsTable) {
    SCOPED_TRACE(row.stored);
    // Only the posts are cleared between passes. The row from the first pass stays, so the second
    // pass shows an overwrite.
    interactions.posted.clear();
    runTask(progress.recordStatus(U"welcome", 2, row.status));
    EXPECT_EQ(interactions.posted, std::vector<std::string>{row.posted});
    const std::vector<TourProgressEntity> stored = allRows();
    // One row for the tour and version; a later status overwrites it.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(toUtf8(stored[0].status), row.stored);
    EXPECT_EQ(stored[0].tarvikAccountId, TourStoreRig::kAccount);
    EXPECT_EQ(progress.statusOf(U"welcome", 2), row.status);
    EXPECT_TRUE(progress.hasProgress(U"welcome", 2));
  }
}

TEST_F(TourProgressStoreTest, AFailedPushWarnsAndKeepsTheLocalRow) {
  // The fake still notes the post, then returns a network failure whose text, "offline", ends the
  // expected warning.
  interactions.fails = true;
  runTask(progress.recordStatus(U"flow", 1, TourStatus::completed));
  EXPECT_EQ(progress.statusOf(U"flow", 1), TourStatus::completed);
  EXPECT_EQ(warnings(), std::vector<std::string>{"Tour interaction push failed for flow.v1: offline"});
}

TEST_F(TourProgressStoreTest, ARowOfAnotherVersionDoesNotCount) {
  putRow(U"welcome", 1, U"completed");
  EXPECT_FALSE(progress.hasProgress(U"welcome", 2));
  EXPECT_EQ(progress.statusOf(U"welcome", 2), std::nullopt);
  // Saving version 2 adds a row beside version 1 instead of replacing it, hence two rows at the
  // end.
  progress.save(U"welcome", 2, TourStatus::dismissed);
  // The old version's row stays as it was.
  EXPECT_EQ(progress.statusOf(U"welcome", 1), TourStatus::completed);
  EXPECT_EQ(allRows().size(), 2u);
}

TEST_F(TourProgressStoreTest, AnUnknownOrEmptyStatusReadsAsNone) {
  putRow(U"flow", 1, U"paused");
  putRow(U"ehr_try", 1, U"");
  EXPECT_EQ(progress.statusOf(U"flow", 1), std::nullopt);
  // Having progress needs only a row, even one whose status cannot be read.
  EXPECT_TRUE(progress.hasProgress(U"flow", 1));
  EXPECT_EQ(progress.statusOf(U"ehr_try", 1), std::nullopt);
  // One warning for two unreadable rows: "paused" is reported, the empty status reads as none
  // silently.
  EXPECT_EQ(warnings(), std::vector<std::string>{"Tour flow.v1 has an unknown status: no status named paused"});
}

TEST_F(TourProgressStoreTest, SignedOutReadsNoneAndASaveOnlyWarns) {
  // Saved while signed in, so the later empty answer comes from the sign-out and not from an empty
  // store.
  progress.save(U"flow", 1, TourStatus::completed);
  rig.store.secure.delete_("tarvik_account_id");
  EXPECT_EQ(progress.statusOf(U"flow", 1), std::nullopt);
  int notified = 0;
  progress.addListener([&] { ++notified; });
  progress.save(U"flow", 1, TourStatus::dismissed);
  EXPECT_EQ(notified, 0);
  ASSERT_EQ(warnings().size(), 1u);
  // A prefix match: rfind from position 0 returns 0 only if the message starts so. The failure's
  // own text after it is left open.
  EXPECT_EQ(warnings()[0].rfind("Failed to persist tour status flow.v1: ", 0), 0u) << warnings()[0];
}

TEST_F(TourProgressStoreTest, ListenersHearEverySaveAndMayLeaveWhileCalled) {
  std::vector<std::string> heard;
  // Declared ahead of the lambda, which captures it by reference and reads the id only when a save
  // calls it, after the assignment.
  TourProgressStore::ListenerId first = 0;
  first = progress.addListener([&] {
    heard.push_back("first");
    progress.removeListener(first);
  });
  progress.addListener([&] { heard.push_back("second"); });
  progress.save(U"flow", 1, TourStatus::completed);
  progress.save(U"flow", 1, TourStatus::dismissed);
  // The first save reaches both listeners although the first removes itself midway; the second
  // save reaches only the one left.
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second", "second"}));
}

TEST_F(TourProgressStoreTest, TheRevisionCountsChangesWhileItLives) {
  int heard = 0;
  {
    TourProgressRevision revision(progress);
    revision.listen([&] { ++heard; });
    progress.save(U"flow", 1, TourStatus::completed);
    progress.save(U"flow", 1, TourStatus::dismissed);
    // Two saves, two changes, even though both hit the same tour and version.
    EXPECT_EQ(revision.value(), 2);
  }
  // Gone: the store no longer calls it.
  progress.save(U"flow", 1, TourStatus::completed);
  EXPECT_EQ(heard, 2);
}

TEST_F(TourProgressStoreTest, ATourStatusIsReadAtItsCatalogueVersion) {
  putRow(U"welcome", 1, U"completed");
  // A row exists for this id, but the lookup still gives none, as it needs a catalogue version to
  // read at.
  putRow(U"nope", 1, U"completed");
  EXPECT_EQ(tourStatus(progress, U"welcome"), std::nullopt);
  EXPECT_EQ(tourStatus(progress, U"nope"), std::nullopt);
  // Welcome is read at version 2, so the completed row of version 1 gave none until this one was
  // put.
  putRow(U"welcome", 2, U"dismissed");
  EXPECT_EQ(tourStatus(progress, U"welcome"), TourStatus::dismissed);
}

// The record over HTTP: one POST of its JSON; a refused post is a failure.
TEST(UiInteractionRepositoryTest, PostsTheRecordAndMapsARefusal) {
  ScriptedHttpServer server;
  QNetworkAccessManager network;
  HttpClient client{{.baseUrl = server.baseUrl(), .headers = {}}, network};
  RecordedLogging logging;
  ErrorMapper mapper{logging.service};
  ApiRunner runner{mapper, logging.service};
  HttpUiInteractionTracker tracker{client};
  BackendUiInteractionRepository repository{tracker, runner};

  ScriptedReply accepted;
  accepted.body = "{}";
  server.script(std::string(kUiInteractionPath), accepted);
  EXPECT_TRUE(runTask(repository.recordUiInteraction("skipped", "ovelin_dareduziv_welcome_v2")).ok());
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].method, "POST");
  EXPECT_EQ(server.requests()[0].path, kUiInteractionPath);
  // Compares the whole body as text, so field names, their order and the lack of spaces all count.
  EXPECT_EQ(server.requests()[0].body, R"({"ui_element_key":"ovelin_dareduziv_welcome_v2","interaction_type":"skipped"})");

  ScriptedReply refused;
  refused.status = 503;
  // The same path now answers 503, which must come back as a failed outcome of the awaited call.
  server.script(std::string(kUiInteractionPath), refused);
  EXPECT_FALSE(runTask(repository.recordUiInteraction("completed", "k")).ok());
  EXPECT_EQ(logging.messages("ApiRunner", LogLevel::fine).front(), "Starting: recordUiInteraction");
}

}  // namespace
}  // namespace app::test

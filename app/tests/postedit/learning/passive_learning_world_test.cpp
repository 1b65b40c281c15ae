// The account's passive learning as the program assembles it: attached to
// the dictation's hooks, the overlay's undo action pointed at it, and both
// let go of when the account's world is dropped, also while a classify
// call is out.
#include "app/postedit/learning/passive_learning_world.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/account/auth/user_profile_local_ds.h"
#include "app/postedit/learning/passive_learning_hooks.h"
#include "app/scratchpad/pad/buffer_text_datasource.h"
#include "app/postedit/undo_learn_hook.h"
#include "app/store/records/clock.h"
#include "app/tests/postedit/learning/passive_learning_rig.h"
#include "app/tests/store/db/support/signed_in_store.h"

namespace app::test {
namespace {

struct PassiveLearningWorldTest : ::testing::Test {
  void build() {
    world = std::make_unique<PassiveLearningWorld>(PassiveLearningWorldDeps{
        .logging = rig.logging.service,
        .scheduler = rig.scheduler,
        .hooks = hooks,
        .remote = std::shared_ptr<ClassifyEditRemote>(std::shared_ptr<void>(), &rig.remote),
        .dictionary = rig.dictionary,
        .localNow = [this] { return rig.localNow; },
        .undoSlot = &slot,
        .listenPadChanges = listenPad,
        .listenAppliedPairs = listenPairs,
        .assemble = [this](ClassifyEditClient& client, LearnedEntryWriter& writer) { return rig.deps(client, writer); },
    });
  }
  // A correction of dictated text, buffered in the world's instance.
  void correct() {
    LearningObservation observation;
    observation.focusKey = U"gedit:note";
    observation.snapshotText = U"Pt hypertention.";
    observation.ownedRanges = {{0, 16}};
    ASSERT_TRUE(world->learning().evaluateSnapshot(observation, U"Pt hypertension.", "stability"));
  }
  static InjectionResult typedInto(const char32_t* key) {
    return InjectionResult({.success = true, .trackedWindows = {RecentEditWindow({.focusKey = Text(key)})}});
  }

  LearningRig rig;
  ListenFor<PadTextChange> listenPad;
  ListenFor<PostEditCorrections> listenPairs;
  PassiveLearningHooks hooks{rig.tasks, rig.logging.service};
  OverlayLearnUndoSlot slot;
  std::unique_ptr<PassiveLearningWorld> world;
};

TEST_F(PassiveLearningWorldTest, ACommitReachesTheAttachedInstanceAndTheOverlaysUndoTakesBackWhatItLearned) {
  build();
  ASSERT_EQ(hooks.attached(), world->shared());
  hooks.onInjection(InjectCommitEvent(), typedInto(U"gedit:note"));
  ASSERT_EQ(world->learning().observations().size(), 1u);
  EXPECT_EQ(world->learning().observations()[0].focusKey, U"gedit:note");
  EXPECT_TRUE(world->learning().polling());

  correct();
  auto flush = world->learning().flushCandidates(true, "session_end");
  ASSERT_TRUE(flush.isReady());
  ASSERT_EQ(rig.dictionary.entries.size(), 1u);
  EXPECT_EQ(rig.dictionary.entries[0]->misspelledText, U"hypertention");
  EXPECT_EQ(rig.notices.size(), 1u);

  ASSERT_TRUE(slot.undoLastLearnBatch);
  slot.undoLastLearnBatch();
  EXPECT_TRUE(rig.dictionary.entries.empty()) << "the overlay's Undo left the entry";
  EXPECT_FALSE(world->learning().hasLearnBatch());
  EXPECT_EQ(rig.eventsOf("PASSIVE_LEARN_UNDONE").size(), 1u);
}

TEST_F(PassiveLearningWorldTest, DroppingTheWorldLetsGoOfTheHooksAndTheUndoAndAFlushInFlightWritesNothing) {
  auto gate = std::make_shared<ManualGate>();
  rig.gates.push_back(gate);
  rig.remote.replies.push_back({learnEverything(base::Json{{"candidates",
                                                            {{{"candidate_id", 1},
                                                              {"original_text", "hypertention"},
                                                              {"edited_text", "hypertension"}}}}}),
                                std::nullopt, gate});
  build();
  // Held as the task running a flush holds it.
  const std::shared_ptr<PassiveLearning> learning = world->shared();
  correct();
  auto flush = learning->flushCandidates(true, "session_end");
  ASSERT_FALSE(flush.isReady()) << "the classify call was not held";

  world.reset();
  EXPECT_EQ(hooks.attached(), nullptr);
  EXPECT_FALSE(slot.undoLastLearnBatch) << "the overlay's Undo still reaches the old account";
  EXPECT_FALSE(learning->isActive());

  // The reply comes after the account's end: its client and writer are
  // still there, and nothing is learned.
  gate->open();
  EXPECT_TRUE(flush.isReady());
  EXPECT_TRUE(rig.dictionary.entries.empty());
  EXPECT_TRUE(rig.notices.empty());
  hooks.onInjection(InjectCommitEvent(), typedInto(U"gedit:note"));  // nothing attached: nothing runs
  EXPECT_EQ(rig.tasks.running(), 0);
}

// The pad buffer's changes and the post-edit's applied pairs reach the
// account's instance while its world stands, and no longer once it goes.
TEST_F(PassiveLearningWorldTest, ThePadsChangesAndThePostEditsPairsReachTheInstanceWhileTheWorldStands) {
  BufferTextDatasource pad(BufferTextDatasourceDeps{.ehrTarget = {}, .clipboard = {}, .logging = rig.logging.service});
  uiruntime::Listeners<PostEditCorrections> pairs;
  int listening = 0;
  listenPad = [&](std::function<void(const PadTextChange&)> listener) -> Unsubscribe {
    ++listening;
    const uiruntime::ListenerId id = pad.listenTextChanges(std::move(listener));
    return [&, id] {
      --listening;
      pad.stopListeningTextChanges(id);
    };
  };
  listenPairs = [&](std::function<void(const PostEditCorrections&)> listener) -> Unsubscribe {
    ++listening;
    const uiruntime::ListenerId id = pairs.add(std::move(listener));
    return [&, id] {
      --listening;
      pairs.remove(id);
    };
  };
  build();
  EXPECT_EQ(listening, 2);
  PassiveLearning& learning = world->learning();

  // Dictation into the pad opens its observation; the user's typing there
  // is a read waiting to settle.
  pad.loadText(U"Pt hypertention.");
  const Text padKey(kPadFocusKey.begin(), kPadFocusKey.end());
  auto commit = learning.onScratchpadCommit(
      InjectCommitEvent(),
      InjectionResult({.success = true,
                       .trackedWindows = {RecentEditWindow({.start = 0,
                                                            .afterText = U"Pt hypertention.",
                                                            .source = RecentEditSource::dareduzivCommit,
                                                            .focusKey = padKey})}}),
      pad.text());
  ASSERT_TRUE(commit.isReady());
  ASSERT_TRUE(learning.padObservation().has_value());
  pad.applyPadEdit(U"Pt hypertension.", 16, 16, std::nullopt, std::nullopt);
  ASSERT_TRUE(learning.padObservation()->pendingRead.has_value()) << "the pad's typing never reached learning";
  EXPECT_EQ(learning.padObservation()->pendingRead->text, U"Pt hypertension.");
  // Text loaded from a field is no typing: the observation takes it as its
  // new baseline.
  pad.loadText(U"Chart text.");
  ASSERT_TRUE(learning.padObservation().has_value());
  EXPECT_EQ(learning.padObservation()->snapshotText, std::optional<Text>(U"Chart text."));
  EXPECT_FALSE(learning.padObservation()->pendingRead.has_value());
  // Clearing the pad ends its observation.
  pad.clear();
  EXPECT_FALSE(learning.padObservation().has_value());

  pairs.notify({{"occured", "occurred"}});
  const std::optional<EditCorrectionChain> chain = learning.correctionChainFor(U"occurred");
  ASSERT_TRUE(chain.has_value()) << "the post-edit's pair never reached learning";
  EXPECT_EQ((*chain)->rawSttText, U"occured");

  world.reset();
  EXPECT_EQ(listening, 0) << "the account's end left a subscription";
}

// The provider name comes from the signed-in account's cached profile; a
// read that fails says why.
TEST(CachedProviderName, AFailedProfileReadIsLoggedWithItsMessage) {
  SignedInStore store;
  store.init();
  SystemWallClock clock;
  UserScopedBox<UserProfileEntity> box{store.store, store.secure};
  RecordedLogging logging;
  UserProfileLocalDS profiles(box, logging.service, clock);
  // No account signed in: the scoped read throws.
  EXPECT_EQ(runTask(cachedProviderName(&profiles, &logging.service)), std::nullopt);
  EXPECT_EQ(logging.messages("PassiveLearning", LogLevel::warning),
            std::vector<std::string>{"Provider name lookup failed: Failed to get cached profile"});

  // Signed in without a cached row: no name, nothing logged.
  store.signIn(7);
  EXPECT_EQ(runTask(cachedProviderName(&profiles, &logging.service)), std::nullopt);
  EXPECT_EQ(logging.messages("PassiveLearning", LogLevel::warning).size(), 1u);
}

}  // namespace
}  // namespace app::test

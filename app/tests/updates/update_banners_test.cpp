// The home screen's update banner: which one the flow, the decision, the
// dismissals and the install type call for, what it shows, and its
// actions' busy and installing states.
#include "app/updates/update_banners.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/updates/support/update_fixtures.h"

namespace app {
namespace {

using namespace app::test::updates;

// Wraps a decision as the last successful one and leaves the state's other fields at their
// defaults.
UpdateDecisionState decided(UpdateDecision decision) {
  return UpdateDecisionState({.lastSuccessful = std::move(decision)});
}

// Declared before the decisions built from it: namespace-scope objects in one file are initialized
// from top to bottom.
const UpdateArtifact kArtifact({.version = U"1.2.0", .downloadUrl = U"https://s/b/p.tar.gz", .sha256 = U"ab"});
const UpdateDecisionState kRequired = decided(UpdateDecisionRequiredUpdate({.artifact = kArtifact}));
// The blanks around the message are deliberate. The row that shows it expects "Ask IT", so the
// model has to trim.
const UpdateDecisionState kBelowMinimum =
    decided(UpdateDecisionManaged({.reasonCode = UpdateReasonCode::managedBelowMinimum, .userMessage = U" Ask IT "}));
const UpdateDecisionState kOptional = decided(UpdateDecisionOptionalUpdate({.artifact = kArtifact}));
// Its version, 1.1.0, differs from the artifact's 1.2.0, so a banner that took the version from
// the wrong source would fail its row.
const PendingUpdate kPending({.updateInfo = UpdateInfo({.version = U"1.1.0"}), .installerPath = U"/p/i.tar.gz"});
// The two fallback texts for a blocked update that brings no message of its own. The enterprise
// flag picks between them.
const Text kConsumerManaged =
    U"Your Ovelin account belongs to a managed organization. Your IT administrator must deploy the required update "
    U"before you can start a new dictation.";
const Text kEnterpriseManaged =
    U"A required update for this managed installation must be deployed by your IT administrator before you can start "
    U"a new dictation.";

// Three separate slots in the order ready, required, relaunch. A nullopt means nothing was
// dismissed there, and a version hides that version alone: with 1.2.0 in the relaunch slot, a
// staged 1.3.0 still shows.
HomeBannerDismissals dismissed(std::optional<Text> ready, std::optional<Text> required, std::optional<Text> relaunch) {
  return HomeBannerDismissals({.dismissedReadyVersion = std::move(ready),
                               .dismissedRequiredVersion = std::move(required),
                               .dismissedRelaunchVersion = std::move(relaunch)});
}

// Each row sets several inputs at once, so the table also fixes which one wins. An undismissed
// required update comes before a failed step. Once it is dismissed, the failure and its retry show
// through.
TEST(HomeUpdateBannerModelTest, TheSlotFollowsTheFlowTheDecisionTheDismissalsAndTheInstallType) {
  const HomeBannerDismissals none = dismissed(std::nullopt, std::nullopt, std::nullopt);
  const UpdateFlowState staged = UpdateFlowStateStaged({.version = U"1.2.0"});
  const HomeUpdateBannerModel relaunchOptional = HomeUpdateBannerModelReadyToRelaunch(
      {.message = U"Version 1.2.0 is ready. Relaunch to finish updating.", .version = U"1.2.0"});
  // A required relaunch has its own wording and ignores the relaunch dismissal, unlike the
  // optional one above.
  const HomeUpdateBannerModel relaunchRequired = HomeUpdateBannerModelReadyToRelaunch(
      {.message = U"Required update 1.2.0 is ready. Ovelin Dareduziv will restart as soon as no dictation is in "
                  U"progress.",
       .version = U"1.2.0",
       .isRequired = true});
  // Carries the artifact's version, address and hash over into the dialog's UpdateInfo and marks
  // it critical. The message is the default one, used when the decision's text is missing or
  // blank.
  const HomeUpdateBannerModel requiredBanner = HomeUpdateBannerModelRequiredUpdate(
      {.message = U"A required update is available. Please update to continue.",
       .updateInfo = UpdateInfo({.version = U"1.2.0",
                                 .downloadUrl = U"https://s/b/p.tar.gz",
                                 .sha256 = U"ab",
                                 .isCritical = true})});
  // A name that begins with "  ..." continues the row above it and changes one thing about that
  // case.
  struct Row {
    const char* name;
    UpdateFlowState flow;
    // nullopt stands for no decision at all, which leaves the flow's state to choose the banner.
    std::optional<UpdateDecisionState> decision;
    HomeBannerDismissals dismissals;
    bool enterprise;
    HomeUpdateBannerModel expected;
  };
  const std::vector<Row> rows{
      {"nothing to tell", UpdateFlowStateIdle(), std::nullopt, none, false, HomeUpdateBannerModelNone()},
      {"an optional version staged", staged, kOptional, none, false, relaunchOptional},
      {"  ... dismissed", staged, kOptional, dismissed(std::nullopt, std::nullopt, U"1.2.0"), false,
       HomeUpdateBannerModelNone()},
      {"  ... a newer one staged after that", UpdateFlowStateStaged({.version = U"1.3.0"}), kOptional,
       dismissed(std::nullopt, std::nullopt, U"1.2.0"), false,
       HomeUpdateBannerModelReadyToRelaunch(
           {.message = U"Version 1.3.0 is ready. Relaunch to finish updating.", .version = U"1.3.0"})},
      {"a required version staged, even dismissed", staged, kBelowMinimum,
       dismissed(std::nullopt, std::nullopt, U"1.2.0"), false, relaunchRequired},
      {"an enterprise install: no relaunch banner", staged, kOptional, none, true, HomeUpdateBannerModelNone()},
      {"an enterprise install blocked by its organisation",
       UpdateFlowStateManaged({.isEnterpriseInstall = true, .isBlocking = true}), std::nullopt, none, true,
       HomeUpdateBannerModelManaged({.message = kEnterpriseManaged})},
      {"managed but not blocking", UpdateFlowStateManaged({.userMessage = U"Later."}), std::nullopt, none, false,
       HomeUpdateBannerModelNone()},
      {"a required update, its message blank", UpdateFlowStateIdle(),
       decided(UpdateDecisionRequiredUpdate({.artifact = kArtifact, .userMessage = U"   "})), none, false,
       requiredBanner},
      {"  ... dismissed", UpdateFlowStateIdle(), kRequired, dismissed(std::nullopt, U"1.2.0", std::nullopt), false,
       HomeUpdateBannerModelNone()},
      {"a required target being staged", UpdateFlowStateStaging({.target = StageTarget({.version = U"1.2.0"})}),
       kBelowMinimum, none, false, HomeUpdateBannerModelInstallingRequired()},
      {"blocked below the organisation's minimum",
       UpdateFlowStateDownloadBlocked({.target = StageTarget({.version = U"1.2.0"})}), kBelowMinimum, none, true,
       HomeUpdateBannerModelManaged({.message = U"Ask IT"})},
      {"blocked with a required update dismissed",
       UpdateFlowStateDownloadBlocked({.target = StageTarget({.version = U"1.2.0"})}), kRequired,
       dismissed(std::nullopt, U"1.2.0", std::nullopt), false, HomeUpdateBannerModelManaged({.message = kConsumerManaged})},
      {"a failed download", UpdateFlowStateFailed({.message = U"broke", .updateInfo = UpdateInfo()}), std::nullopt, none,
       false, HomeUpdateBannerModelFailure({.message = U"broke"})},
      // A required update still asks for "Update Now" when its step failed.
      {"a required update the updater failed to install",
       UpdateFlowStateFailed({.message = U"broke", .stageTarget = StageTarget({.version = U"1.2.0"})}), kRequired, none,
       false, requiredBanner},
      {"a required update whose download failed",
       UpdateFlowStateFailed({.message = U"broke", .updateInfo = UpdateInfo({.version = U"1.2.0"})}), kRequired, none,
       false, requiredBanner},
      {"  ... dismissed: the retry",
       UpdateFlowStateFailed({.message = U"broke", .updateInfo = UpdateInfo({.version = U"1.2.0"})}), kRequired,
       dismissed(std::nullopt, U"1.2.0", std::nullopt), false, HomeUpdateBannerModelFailure({.message = U"broke"})},
      {"a required update after a failed check", UpdateFlowStateFailed({.message = U"Unable to check"}), kRequired,
       none, false, requiredBanner},
      {"a failed check: nothing to retry", UpdateFlowStateFailed({.message = U"Unable to check"}), std::nullopt, none,
       false, HomeUpdateBannerModelNone()},
      {"a verified package", UpdateFlowStateReady({.pendingUpdate = kPending}), kOptional, none, false,
       HomeUpdateBannerModelReadyToInstall({.pendingUpdate = kPending})},
      {"  ... dismissed", UpdateFlowStateReady({.pendingUpdate = kPending}), kOptional,
       dismissed(U"1.1.0", std::nullopt, std::nullopt), false, HomeUpdateBannerModelNone()},
      {"  ... on an enterprise install", UpdateFlowStateReady({.pendingUpdate = kPending}), kOptional, none, true,
       HomeUpdateBannerModelNone()},
  };
  for (const Row& row : rows) {
    // The model is a pure function of these four inputs, so the rows need no fixture and can stand
    // in any order. The row's name is printed on a mismatch.
    EXPECT_EQ(homeUpdateBannerModel(row.flow, row.decision, row.dismissals, row.enterprise), row.expected) << row.name;
  }
}

TEST(HomeUpdateBannerModelTest, EachBannerShowsItsTextsToneAndButtons) {
  using Tone = HomeUpdateBannerTone;
  // Takes the models as given and checks how they are worded. The two relaunch rows differ in
  // isRequired alone: required gives the danger tone and a false flag, optional the accent tone
  // and a true one. The installing row has nullopt for its labels because there is nothing to
  // press while it runs.
  const std::vector<std::pair<HomeUpdateBannerModel, std::optional<UpdateBannerView>>> rows{
      {HomeUpdateBannerModelNone(), std::nullopt},
      {HomeUpdateBannerModelReadyToInstall({.pendingUpdate = kPending}),
       UpdateBannerView{"Version 1.1.0 is ready to install", "Restart & Update",
                        "Update available. Version 1.1.0 is ready to install.", "Restart and update to version 1.1.0",
                        Tone::accent, true, true}},
      {HomeUpdateBannerModelReadyToRelaunch({.message = U"m", .version = U"1.2.0", .isRequired = true}),
       UpdateBannerView{"m", "Relaunch to update", "m", "Relaunch to finish updating to 1.2.0", Tone::danger, false}},
      {HomeUpdateBannerModelReadyToRelaunch({.message = U"m", .version = U"1.2.0"}),
       UpdateBannerView{"m", "Relaunch to update", "m", "Relaunch to finish updating to 1.2.0", Tone::accent, true}},
      {HomeUpdateBannerModelFailure({.message = U"broke"}),
       UpdateBannerView{"broke", "Retry", "broke", "Retry update", Tone::danger, false}},
      {HomeUpdateBannerModelInstallingRequired(),
       UpdateBannerView{"Installing required update\u2026 Ovelin Dareduziv will restart automatically when it is ready.",
                        std::nullopt,
                        "Installing required update\u2026 Ovelin Dareduziv will restart automatically when it is ready.",
                        std::nullopt, Tone::danger, false}},
  };
  for (const auto& [model, view] : rows) {
    // The model is a variant, so the failure text visits it to print the alternative that did not
    // match.
    EXPECT_EQ(updateBannerView(model), view) << std::visit([](const auto& m) { return m.toString(); }, model);
  }
  // The bool says whether the notice is an error. A launcher that failed is one; a dictation in
  // progress is just a reason to wait, and its text is checked in the last test below.
  EXPECT_EQ(manualRelaunchNotice(ManualRelaunchResult::launcherFailed),
            (std::pair<std::string, bool>{"Could not relaunch. Quit and reopen Ovelin Dareduziv to finish updating.",
                                          true}));
  EXPECT_FALSE(manualRelaunchNotice(ManualRelaunchResult::dareduzivActive).second);
}

// The banner over the fixture's flow, its actions scripted.
class HomeUpdateBannerTest : public UpdateFlowTest {
 protected:
  // The callbacks read the fixture when they are called, so a test can set decision, stalled or
  // installStarts after building the banner. The dismissals are shared with it: what
  // banner->dismiss() stores can be read back here.
  std::unique_ptr<HomeUpdateBanner> build() {
    return std::make_unique<HomeUpdateBanner>(HomeUpdateBannerDeps{
        .flow = flow,
        .decision = [this] { return decision; },
        .isEnterpriseInstall = [] { return false; },
        .dismissals = dismissals,
        .stalledRelaunches = [this] { return stalled; },
        .openUpdateDialog = [this](const UpdateInfo& update) { dialogs.push_back(update); },
        .retry = [this]() -> QCoro::Task<> {
          // Counted before the wait, so a test sees that the retry began while the gate still
          // holds it.
          ++retries;
          co_await gate.wait();
        },
        .installPending = [this]() -> QCoro::Task<bool> {
          ++installs;
          co_await installGate.wait();
          // Read after the gate, so the result may be set at any time until the gate opens. False,
          // the default, means the install did not start.
          co_return installStarts;
        },
        .requestQuit = [this] { ++quits; },
        .relaunch = [] { return ManualRelaunchResult::dareduzivActive; },
        .notify = [this](const std::string& message, bool error) { notices.emplace_back(message, error); },
    });
  }

  std::optional<UpdateDecisionState> decision;
  HomeBannerDismissals dismissals;
  std::int64_t stalled = 0;
  std::vector<UpdateInfo> dialogs;
  // Holds a retry, as installGate holds an install, in the middle, so that the busy state can be
  // observed without timing.
  test::ManualGate gate;
  test::ManualGate installGate;
  bool installStarts = false;
  int retries = 0;
  int installs = 0;
  int quits = 0;
  std::vector<std::pair<std::string, bool>> notices;
};

// Presses the install button three times: twice the install does not start, then it does. The
// counters and notices add up across the runs.
TEST_F(HomeUpdateBannerTest, AnInstallThatDoesNotStartGivesTheButtonBackAndOneThatStartsQuits) {
  auto banner = build();
  EXPECT_FALSE(banner->shown());
  flow.setReady(kPending);
  ASSERT_TRUE(banner->readyToInstall());
  EXPECT_EQ(banner->actionLabel().toStdString(), "Restart & Update");

  // A QCoro task starts running at the call, so the banner is already installing when this
  // returns, with the coroutine parked at installGate.
  QCoro::Task<> pressed = banner->runAction();
  EXPECT_TRUE(banner->installing());
  banner->act();  // pressed again while installing: nothing
  EXPECT_EQ(installs, 1);
  // Opened once for the whole test: the later runs pass the gate without another open.
  installGate.open();
  test::runTask(std::move(pressed));
  // Failed: the banner is a button again.
  EXPECT_FALSE(banner->installing());
  EXPECT_EQ(notices, (std::vector<std::pair<std::string, bool>>{{"Failed to start update. Please try again.", true}}));
  EXPECT_EQ(quits, 0);

  // Deferred because a dictation runs: it did not start either.
  dictating = true;
  test::runTask(banner->runAction());
  EXPECT_FALSE(banner->installing());
  EXPECT_EQ(notices.back(), (std::pair<std::string, bool>{"Failed to start update. Please try again.", true}));
  dictating = false;

  installStarts = true;
  test::runTask(banner->runAction());
  // Three, because the run during the dictation reached installPending too, while the press made
  // during the first install did not.
  EXPECT_EQ(installs, 3);
  EXPECT_EQ(quits, 1);
  // Stays installing after a successful start, since the program is about to quit and the button
  // must not come back. The notice count is still two, so success shows no message.
  EXPECT_TRUE(banner->installing());
  EXPECT_EQ(notices.size(), 2u);
}

TEST_F(HomeUpdateBannerTest, RetryRunsOnceAtATimeAndTheBannerIsReadyAgainAfterIt) {
  auto banner = build();
  // With no decision set, the failed stage alone calls for the banner, and its action is Retry.
  flow.stageFailed(StageTarget({.version = U"1.2.0"}), U"disk_full");
  ASSERT_EQ(banner->actionLabel().toStdString(), "Retry");
  banner->act();
  EXPECT_TRUE(banner->busy());
  // The first retry is still waiting at the gate, so this press is dropped and retries stays at 1.
  banner->act();
  EXPECT_EQ(retries, 1);
  gate.open();
  // act() returns no task to wait on, so the test waits for the busy flag to clear.
  ASSERT_TRUE(test::waitUntil([&] { return !banner->busy(); }));
  EXPECT_EQ(retries, 1);
}

TEST_F(HomeUpdateBannerTest, DismissalsStallsAndTheOtherActions) {
  auto banner = build();
  // A required update: the dialog opens for it; dismissed, its version
  // stays hidden.
  decision = kRequired;
  // Assigning decision tells the banner nothing, as it is just a field behind a callback, so the
  // banner has to be refreshed by hand.
  banner->refresh();
  ASSERT_EQ(banner->tone().toStdString(), "danger");
  test::runTask(banner->runAction());
  ASSERT_EQ(dialogs.size(), 1u);
  // The flag comes from the banner, not the artifact, which has none: a required update opens its
  // dialog as critical.
  EXPECT_TRUE(dialogs[0]->isCritical);
  banner->dismiss();
  EXPECT_FALSE(banner->shown());
  EXPECT_EQ(dismissals->dismissedRequiredVersion, U"1.2.0");

  // A staged version: the relaunch's answer is a snackbar.
  decision = kOptional;
  // The flow change needs no refresh call. The decision was made optional beforehand; with a
  // required one the relaunch banner could not be dismissed.
  flow.setStaged(U"1.2.0");
  ASSERT_TRUE(banner->dismissible());
  test::runTask(banner->runAction());
  // The scripted relaunch answers that a dictation is active, so the notice is a hint and not an
  // error.
  EXPECT_EQ(notices.back(), (std::pair<std::string, bool>{"Finish your dictation, then relaunch to update.", false}));

  // A stalled relaunch: one snackbar per new stall.
  const std::size_t before = notices.size();
  // Going from 0 to 1 is one new stall. The second refresh finds the same count and must stay
  // silent, hence before + 1.
  stalled = 1;
  banner->refresh();
  banner->refresh();
  ASSERT_EQ(notices.size(), before + 1);
  EXPECT_EQ(notices.back(),
            (std::pair<std::string, bool>{"Ovelin Dareduziv did not restart. Press Relaunch to update to try again.", true}));
  banner->dismiss();
  EXPECT_FALSE(banner->shown());
  // The dismissal goes into the relaunch slot. The required slot still holds the 1.2.0 stored
  // earlier in this test, so one dismissal does not clear another.
  EXPECT_EQ(dismissals->dismissedRelaunchVersion, U"1.2.0");
  EXPECT_EQ(dismissals->dismissedRequiredVersion, U"1.2.0");
}

}  // namespace
}  // namespace app

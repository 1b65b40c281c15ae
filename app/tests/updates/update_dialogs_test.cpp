// The update dialogs' view models over the fixture's flow: the update
// dialog's run through download and install (a dictation deferring it, a
// package that fails its check), closing it during the download, a
// critical update's missing exits, the host's one dialog at a time, and
// the account screen's manual check telling each outcome.
#include "app/updates/update_dialogs.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/failures/failures.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/updates/support/update_fixtures.h"
#include "app/updates/update_manual_check.h"

namespace app {
namespace {

using namespace app::test::updates;

// Adds to the flow fixture what a dialog needs around it: a scheduler whose time moves only
// through advance(), a count of quit requests and the list of answers given by the dialogs. The
// tests read quits and results to tell a dialog that closed from one that went on to install.
class UpdateDialogsTest : public UpdateFlowTest {
 protected:
  UpdateDialogDeps deps() {
    return {.flow = flow, .scheduler = scheduler, .requestQuit = [this] { ++quits; }};
  }
  // Each answer is appended to results, so a dialog that answered twice would show up as a second
  // entry rather than overwrite the first.
  std::unique_ptr<UpdateDialogModel> dialog(UpdateInfo update) {
    return std::make_unique<UpdateDialogModel>(std::move(update), deps(),
                                               [this](bool result) { results.push_back(result); });
  }
  // Takes the fields of the ordinary update and changes only the flag, so the package and its
  // checksum still match and the critical update can run through to the install.
  UpdateInfo critical() const {
    auto fields = info(sha()).fields();
    fields.isCritical = true;
    return UpdateInfo(fields);
  }

  test::FakeScheduler scheduler;
  int quits = 0;
  std::vector<bool> results;
};

TEST_F(UpdateDialogsTest, UpdateNowDownloadsInstallsAndQuitsASecondLaterADictationDefersTheInstall) {
  auto model = dialog(info(sha()));
  ASSERT_EQ(model->view().toStdString(), "info");
  EXPECT_EQ(model->primaryLabel().toStdString(), "Update Now");

  // A dictation runs: the package is downloaded and kept, the install
  // waits, and the dialog says so.
  dictating = true;
  // runTask drives the coroutine to its end, so the view, the flow state and the request count
  // below are the final ones for this attempt.
  test::runTask(model->runUpdate());
  EXPECT_EQ(model->view().toStdString(), "error");
  EXPECT_EQ(model->message().toStdString(), "Failed to launch the installer. Please try again.");
  // The flow stays ready although the dialog shows an error. That kept state is what lets the
  // retry go straight to the install.
  EXPECT_TRUE(is<UpdateFlowStateReady>());
  EXPECT_EQ(packageRequests(), 1);

  // Retry after it: the kept package is installed, not fetched again.
  dictating = false;
  ASSERT_EQ(model->primaryLabel().toStdString(), "Retry");
  test::runTask(model->runUpdate());
  EXPECT_EQ(model->view().toStdString(), "installing");
  EXPECT_EQ(model->title().toStdString(), "Installing update...");
  EXPECT_EQ(packageRequests(), 1);
  ASSERT_EQ(starter.started.size(), 1u);
  // The quit is due 1000 ms after the install starts: at 999 ms nothing has happened, and one more
  // millisecond triggers it. The delay leaves time for the installing view to be seen.
  scheduler.advance(std::chrono::milliseconds(999));
  EXPECT_EQ(quits, 0);
  scheduler.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(quits, 1);
  // A started install ends in the quit request and not in an answer, so the callback has not been
  // called.
  EXPECT_TRUE(results.empty());
}

TEST_F(UpdateDialogsTest, APackageThatFailsItsCheckShowsTheGeneralTextAndCloseAnswersFalse) {
  // The expected checksum is not the one sha() gives for the served package, so the download
  // itself succeeds and the verification after it fails.
  auto model = dialog(info(std::string(64, '0')));
  test::runTask(model->runUpdate());
  EXPECT_EQ(model->view().toStdString(), "error");
  EXPECT_EQ(model->title().toStdString(), "Download Failed");
  EXPECT_EQ(model->message().toStdString(),
            "Failed to download or verify the update. Please check your connection and try again.");
  // A package that failed its check must never reach the installer.
  EXPECT_TRUE(starter.started.empty());
  // In the error view the secondary button closes the dialog, which is answered with false just
  // like a dismissal.
  model->secondary();
  EXPECT_EQ(results, (std::vector<bool>{false}));
  // Closed once: nothing more is answered.
  model->dismiss();
  model->secondary();
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(UpdateDialogsTest, ClosedDuringTheDownloadTheFlowFinishesItAndTheDialogStaysClosed) {
  auto model = dialog(info(sha()));
  // A QCoro task starts running when it is called and returns at its first suspension, so the
  // model is already in the downloading view here. The task is kept and driven to its end further
  // down, after the dialog has been closed in the middle of it.
  QCoro::Task<> running = model->runUpdate();
  ASSERT_EQ(model->view().toStdString(), "downloading");
  // No fraction is known yet, which the model reports as -1.0 because its property is a plain
  // number and cannot be empty.
  EXPECT_EQ(model->progress(), -1.0);
  model->dismiss();
  EXPECT_EQ(results, (std::vector<bool>{false}));
  test::runTask(std::move(running));
  // The download was not cancelled: a ready update, no install, no quit.
  EXPECT_TRUE(is<UpdateFlowStateReady>());
  // A closed model no longer follows the flow: its view stays where it was at the dismissal,
  // although the flow has moved on to ready.
  EXPECT_EQ(model->view().toStdString(), "downloading");
  EXPECT_TRUE(starter.started.empty());
  // Five seconds is well past the one-second delay before a quit, so a quit wrongly scheduled
  // after the close would be counted by now.
  scheduler.advance(std::chrono::seconds(5));
  EXPECT_EQ(quits, 0);
}

TEST_F(UpdateDialogsTest, CancelStopsTheDownloadOnlyACriticalUpdateHasNoWayOut) {
  auto optional = dialog(info(sha()));
  QCoro::Task<> cancelled = optional->runUpdate();
  ASSERT_EQ(optional->secondaryLabel().toStdString(), "Cancel");
  // Unlike dismiss(), which lets the download go on, the Cancel button takes the flow back to idle
  // at once, before the suspended task has been resumed.
  optional->secondary();
  EXPECT_TRUE(is<UpdateFlowStateIdle>());
  EXPECT_EQ(results, (std::vector<bool>{false}));
  // Lets the cancelled coroutine finish, to show that its remaining steps do not move the flow
  // away from idle.
  test::runTask(std::move(cancelled));
  EXPECT_TRUE(is<UpdateFlowStateIdle>());

  // Drops the answer of the optional dialog, so that an empty list at the end speaks for the
  // critical one alone.
  results.clear();
  auto required = dialog(critical());
  EXPECT_FALSE(required->dismissible());
  EXPECT_EQ(required->secondaryLabel().toStdString(), "");
  // Both ways out are tried before the download and again during it. Each call has to be ignored,
  // or results would gain an entry and the run would not reach the installing view.
  required->dismiss();
  required->secondary();
  QCoro::Task<> running = required->runUpdate();
  EXPECT_EQ(required->secondaryLabel().toStdString(), "");
  required->dismiss();
  required->secondary();
  test::runTask(std::move(running));
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(required->view().toStdString(), "installing");
}

TEST_F(UpdateDialogsTest, TheHostShowsOneDialogAtATimeAndAnswersEachOnce) {
  UpdateDialogs dialogs(deps());
  // The letter tells which dialog answered: 'u' for the update dialog and 'r' for a ready dialog.
  // The order of the entries shows when each answer came.
  std::vector<std::pair<char, bool>> answers;
  dialogs.openUpdateDialog(info(sha()), [&](bool result) { answers.emplace_back('u', result); });
  ASSERT_NE(dialogs.updateDialog(), nullptr);
  EXPECT_EQ(dialogs.kind().toStdString(), "update");
  // A second one while it is open answers false at once.
  dialogs.openReadyDialog(readyToInstallDialog("1.1.0"), [&](bool result) { answers.emplace_back('r', result); });
  // The refused dialog has answered while the first is still open and unanswered, so a caller is
  // never left waiting for a dialog that was not shown.
  EXPECT_EQ(answers, (std::vector<std::pair<char, bool>>{{'r', false}}));
  EXPECT_EQ(dialogs.kind().toStdString(), "update");
  // A click outside.
  dialogs.dismiss();
  // After a close the host holds nothing, which is what allows the next dialog to open.
  EXPECT_EQ(dialogs.dialog(), nullptr);
  EXPECT_EQ(dialogs.kind().toStdString(), "");
  EXPECT_EQ(answers.back(), (std::pair<char, bool>{'u', false}));

  dialogs.openReadyDialog(readyToRelaunchDialog("1.2.0"), [&](bool result) { answers.emplace_back('r', result); });
  UpdateReadyDialogModel* ready = dialogs.readyDialog();
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->version().toStdString(), "1.2.0");
  EXPECT_EQ(ready->actionLabel().toStdString(), "Relaunch to update");
  ready->choose(true);
  ready->choose(false);
  EXPECT_EQ(answers.back(), (std::pair<char, bool>{'r', true}));
  // The second choice adds nothing. The three answers are the refused ready dialog, the dismissed
  // update dialog and the accepted relaunch.
  EXPECT_EQ(answers.size(), 3u);
  EXPECT_EQ(dialogs.dialog(), nullptr);
}

// The manual check over a scripted outcome, the fixture's dialogs and
// recorded notices.
class UpdateManualCheckTest : public UpdateDialogsTest {
 protected:
  // Builds the check with callbacks that read the fixture's members when they are called, not when
  // build() runs. A test can therefore change outcome, throws or installStarts between runs
  // without building again.
  UpdateManualCheck& build() {
    check = std::make_unique<UpdateManualCheck>(UpdateManualCheckDeps{
        .check = [this]() -> QCoro::Task<ManualUpdateCheckOutcome> {
          // Holds the check in its busy state until the test opens the gate, which is how a second
          // run can be tried during the first.
          co_await gate.wait();
          if (throws) throw std::runtime_error("resolver broke");
          // A copy is returned, so outcome keeps its value and a later run can give the same
          // answer again.
          ManualUpdateCheckOutcome answer = outcome;
          co_return answer;
        },
        .dialogs = dialogs,
        .installPending = [this]() -> QCoro::Task<bool> {
          ++installs;
          // The answer tells whether an install really started, and the quit depends on it.
          co_return installStarts;
        },
        .relaunch = [this] {
          ++relaunches;
          return ManualRelaunchResult::relaunching;
        },
        .requestQuit = [this] { ++quits; },
        .notify = [this](const std::string& title, const std::optional<std::string>& detail,
                         UpdateNoticeKind kind) { notices.push_back({title, detail, kind}); },
    });
    return *check;
  }
  // Opens the gate first, since runTask would otherwise wait on a check that cannot finish.
  void runOnce() {
    gate.open();
    test::runTask(check->check());
  }

  struct Notice {
    std::string title;
    std::optional<std::string> detail;
    UpdateNoticeKind kind;
    // Lets whole lists of notices be compared, so a wrong text, detail, kind, order or extra
    // notice fails the same check.
    bool operator==(const Notice&) const = default;
  };
  // Uses deps() of the base fixture, whose members are built before this one. It also comes before
  // check, which is handed these dialogs, so it is destroyed after it.
  UpdateDialogs dialogs{deps()};
  std::unique_ptr<UpdateManualCheck> check;
  test::ManualGate gate;
  ManualUpdateCheckOutcome outcome = ManualUpdateCheckOutcomeUpToDate();
  bool throws = false;
  bool installStarts = false;
  int installs = 0;
  int relaunches = 0;
  std::vector<Notice> notices;
};

TEST_F(UpdateManualCheckTest, EachOutcomeIsToldAsItsSnackbar) {
  const Notice checking{"Checking for updates...", std::nullopt, UpdateNoticeKind::info};
  struct Row {
    const char* name;
    ManualUpdateCheckOutcome outcome;
    Notice expected;
  };
  const std::vector<Row> rows{
      {"up to date", ManualUpdateCheckOutcomeUpToDate({.currentVersion = U"1.0.0"}),
       {"You're up to date (1.0.0).", std::nullopt, UpdateNoticeKind::success}},
      {"a background download", ManualUpdateCheckOutcomeDownloadStarted({.updateInfo = info(sha())}),
       {"Downloading update 1.1.0 in the background.", std::nullopt, UpdateNoticeKind::info}},
      {"the updater installs", ManualUpdateCheckOutcomeInstallingInBackground({.version = U"1.1.0"}),
       {"Installing update 1.1.0 in the background. You can keep working.", std::nullopt, UpdateNoticeKind::info}},
      {"managed, with the organisation's words", ManualUpdateCheckOutcomeManaged({.userMessage = U"Ask IT."}),
       {"Ask IT.", std::nullopt, UpdateNoticeKind::info}},
      {"managed, without", ManualUpdateCheckOutcomeManaged(),
       {"Updates are managed by your organization.", std::nullopt, UpdateNoticeKind::info}},
      {"failed", ManualUpdateCheckOutcomeFailed({.failure = makeFailure<NetworkFailure>("No network.")}),
       {"Update check failed", "No network.", UpdateNoticeKind::error}},
  };
  build();
  // Opened once for the whole loop: the gate stays open, so none of the checks below waits on it.
  gate.open();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    notices.clear();
    outcome = row.outcome;
    test::runTask(check->check());
    // Each check gives exactly two notices, the one saying that it has begun and then its result.
    // None of these outcomes opens a dialog.
    EXPECT_EQ(notices, (std::vector<Notice>{checking, row.expected}));
    EXPECT_EQ(dialogs.dialog(), nullptr);
  }
  notices.clear();
  // An exception from the check is told like a returned failure, with the exception's text as the
  // detail.
  throws = true;
  test::runTask(check->check());
  EXPECT_EQ(notices, (std::vector<Notice>{checking, {"Update check failed", "resolver broke", UpdateNoticeKind::error}}));
  // The busy mark has to be cleared on the exception path too, or no further manual check could be
  // started.
  EXPECT_FALSE(check->busy());
}

TEST_F(UpdateManualCheckTest, OneCheckAtATimeAndTheDialogsOutcomesCarryOutTheChoice) {
  UpdateManualCheck& manual = build();
  manual.run();
  // The mark is set before run() returns, so the second call below already finds the check busy.
  EXPECT_TRUE(manual.busy());
  manual.run();
  gate.open();
  ASSERT_TRUE(test::waitUntil([&] { return !manual.busy(); }));
  // Two checks would have left four notices. Two means that the second run was dropped and not
  // queued.
  EXPECT_EQ(notices.size(), 2u);

  // A required update: its dialog.
  outcome = ManualUpdateCheckOutcomeRequiredUpdate({.updateInfo = critical()});
  runOnce();
  ASSERT_NE(dialogs.updateDialog(), nullptr);
  EXPECT_EQ(dialogs.updateDialog()->title().toStdString(), "Update Required");
  dialogs.updateDialog()->secondary();  // no "Later" on a critical one
  EXPECT_NE(dialogs.dialog(), nullptr);
  // Another check meanwhile does not stack a second dialog over it.
  outcome = ManualUpdateCheckOutcomeReadyToRelaunch({.version = U"1.2.0"});
  runOnce();
  EXPECT_NE(dialogs.updateDialog(), nullptr);
}

TEST_F(UpdateManualCheckTest, TheReadyDialogsRelaunchOrInstallOnlyWhenChosen) {
  build();
  outcome = ManualUpdateCheckOutcomeReadyToRelaunch({.version = U"1.2.0"});
  runOnce();
  ASSERT_NE(dialogs.readyDialog(), nullptr);
  dialogs.readyDialog()->choose(false);
  EXPECT_EQ(relaunches, 0);
  // The same outcome is checked again, because the declined dialog is closed and a new one is
  // needed to choose the relaunch.
  runOnce();
  dialogs.readyDialog()->choose(true);
  EXPECT_EQ(relaunches, 1);
  // The relaunch was reported as under way, so no error notice comes last.
  EXPECT_EQ(notices.back().kind, UpdateNoticeKind::info);

  outcome = ManualUpdateCheckOutcomeReadyToInstall(
      {.pendingUpdate = PendingUpdate({.updateInfo = UpdateInfo({.version = U"1.1.0"})})});
  runOnce();
  ASSERT_NE(dialogs.readyDialog(), nullptr);
  EXPECT_EQ(dialogs.readyDialog()->actionLabel().toStdString(), "Restart & Update");
  dialogs.readyDialog()->choose(true);
  // The choice starts a coroutine that nothing here awaits, so the test waits for its effect
  // instead of reading the count at once.
  ASSERT_TRUE(test::waitUntil([&] { return installs == 1; }));
  // The install did not start, so the app must keep running. Once installStarts is true, the same
  // choice also asks for the quit.
  EXPECT_EQ(quits, 0);
  installStarts = true;
  runOnce();
  dialogs.readyDialog()->choose(true);
  ASSERT_TRUE(test::waitUntil([&] { return quits == 1; }));
  EXPECT_EQ(installs, 2);
}

}  // namespace
TEST(ManualUpdateCheckAllowedTest, ThePolicyDecidesWhereUpdatesAreSupported) {
  // Returns an Outcome, so that readable policies and the failure below fit in the same column of
  // the table.
  const auto policy = [](bool autoUpdate, bool enterprise) -> Outcome<UpdatePolicy> {
    return UpdatePolicy({.autoUpdateEnabled = autoUpdate, .isEnterpriseInstall = enterprise});
  };
  const Outcome<UpdatePolicy> unreadable = makeFailure<UpdatePolicyFailure>("not a JSON object");
  struct Row {
    const char* name;
    bool supported;
    Outcome<UpdatePolicy> policy;
    bool allowed;
  };
  // Where updates are supported, an enterprise install or switched-off updates forbid the check,
  // and an unreadable policy allows it. Where they are not supported the policy is not consulted:
  // the last row would be denied by its enterprise flag, yet it is allowed.
  const std::vector<Row> rows{
      {"automatic updates on", true, policy(true, false), true},
      {"automatic updates off", true, policy(false, false), false},
      {"an enterprise install, even with automatic updates", true, policy(true, true), false},
      {"an unreadable policy", true, unreadable, true},
      {"an installation that cannot update", false, policy(false, true), true},
  };
  for (const Row& row : rows) EXPECT_EQ(manualUpdateCheckAllowed(row.supported, row.policy), row.allowed) << row.name;
}

}  // namespace app

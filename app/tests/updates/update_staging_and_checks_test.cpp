// Staging through an updater, retrying what failed, the state a restart
// restores, the manual check's outcomes and the update client as the
// program builds it (what a home check shows, a refused package).
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/dictation/start_guards.h"
#include "app/tests/updates/support/update_fixtures.h"
#include "app/updates/update_banners.h"
#include "app/updates/update_world.h"

namespace app {
namespace {

using namespace app::test::updates;

// "UpdateFlowState.staging" of "UpdateFlowState.staging(target: ...)".
std::string kindOf(const UpdateFlowState& state) {
  const std::string text = std::visit([](const auto& s) { return s.toString(); }, state);
  return text.substr(0, text.find('('));
}

// The outcome's kind and the one field a screen shows of it.
std::string describe(const ManualUpdateCheckOutcome& outcome) {
  struct Describe {
    std::string operator()(const ManualUpdateCheckOutcomeUpToDate& o) const {
      return "upToDate " + toUtf8(o->currentVersion.value_or(U"?"));
    }
    std::string operator()(const ManualUpdateCheckOutcomeDownloadStarted& o) const {
      return "downloadStarted " + toUtf8(o->updateInfo->version);
    }
    std::string operator()(const ManualUpdateCheckOutcomeReadyToInstall& o) const {
      return "readyToInstall " + toUtf8(o->pendingUpdate->updateInfo->version);
    }
    std::string operator()(const ManualUpdateCheckOutcomeInstallingInBackground& o) const {
      return "installingInBackground " + toUtf8(o->version.value_or(U"?"));
    }
    std::string operator()(const ManualUpdateCheckOutcomeReadyToRelaunch& o) const {
      return "readyToRelaunch " + toUtf8(o->version);
    }
    std::string operator()(const ManualUpdateCheckOutcomeRequiredUpdate& o) const {
      return "requiredUpdate " + toUtf8(o->updateInfo->version);
    }
    std::string operator()(const ManualUpdateCheckOutcomeManaged& o) const {
      return "managed " + toUtf8(o->userMessage.value_or(U"none"));
    }
    std::string operator()(const ManualUpdateCheckOutcomeFailed& o) const {
      return "failed " + (o->failure ? toUtf8(o->failure->message()) : std::string("none"));
    }
  };
  return std::visit(Describe{}, outcome);
}

const StageTarget kTarget({.version = U"1.1.0"});

TEST_F(UpdateFlowTest, WhatTheUpdaterAnswersAStageTargetDecidesTheStateAndIsLoggedOnce) {
  struct Case {
    const char* name;
    StageOutcome answer;
    std::optional<std::string> staged;
    const char* state;
    int asked;
    std::vector<std::string> lifecycleInfo;
    std::vector<std::string> lifecycleWarnings;
    std::vector<std::string> flowLines;
  };
  const std::string blocked =
      "Staging 1.1.0 is blocked: neither the updater service nor the user could reach the update host "
      "(user_download_unreachable).";
  const std::vector<Case> cases{
      {"accepted", StageOutcomeAccepted(), std::nullopt, "UpdateFlowState.staging", 2,
       {"Staging 1.1.0 (eager, service)."}, {}, {}},
      {"declined: the host unreachable", StageOutcomeDeclined({.code = U"x", .failureCode = U"user_download_unreachable"}),
       std::nullopt, "UpdateFlowState.downloadBlocked", 2, {}, {blocked}, {}},
      {"declined with a failure code", StageOutcomeDeclined({.code = U"x", .failureCode = U"disk_full"}), std::nullopt,
       "UpdateFlowState.failed", 2, {}, {"Staging 1.1.0 failed: disk_full."}, {}},
      {"declined without one", StageOutcomeDeclined({.code = U"busy"}), std::nullopt, "UpdateFlowState.idle", 2, {}, {},
       {"Updater declined 1.1.0: busy", "Updater declined 1.1.0: busy"}},
      {"unavailable", StageOutcomeUnavailable({.reason = U"no_socket"}), std::nullopt, "UpdateFlowState.idle", 2, {}, {},
       {"Updater unavailable for 1.1.0: no_socket", "Updater unavailable for 1.1.0: no_socket"}},
      {"the same version already staged", StageOutcomeDeclined({.code = U"x", .failureCode = U"disk_full"}),
       std::string("1.1.0"), "UpdateFlowState.idle", 0, {}, {}, {}},
      {"an older version staged", StageOutcomeDeclined({.code = U"x", .failureCode = U"disk_full"}),
       std::string("1.0.5"), "UpdateFlowState.idle", 2, {}, {}, {"Updater declined 1.1.0: x", "Updater declined 1.1.0: x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateFlow fresh(*service, authorizer, [] { return false; }, clock, logging.service);
    fresh.setStagedVersionSource([&c] { return c.staged; });
    ScriptedUpdater client(UpdaterMode::service);
    client.outcome = c.answer;
    logging.records().clear();
    for (int i = 0; i < 2; ++i) {
      const StageOutcome answered = test::runTask(fresh.stageTarget(kTarget, client));
      EXPECT_EQ(answered.index(), c.asked == 0 ? 0u : c.answer.index());
    }
    EXPECT_EQ(kindOf(fresh.state()), c.state);
    EXPECT_EQ(static_cast<int>(client.staged.size()), c.asked);
    EXPECT_EQ(logging.messages("UpdateLifecycle", LogLevel::info), c.lifecycleInfo);
    EXPECT_EQ(logging.messages("UpdateLifecycle", LogLevel::warning), c.lifecycleWarnings);
    std::vector<std::string> flowLines = logging.messages("UpdateFlow", LogLevel::info);
    const std::vector<std::string> flowWarnings = logging.messages("UpdateFlow", LogLevel::warning);
    flowLines.insert(flowLines.end(), flowWarnings.begin(), flowWarnings.end());
    EXPECT_EQ(flowLines, c.flowLines);
  }
}

// A failed update says which failure it was, in the flow's own words.
TEST_F(UpdateFlowTest, AFailureIsToldInTheFlowsWords) {
  const std::string stage = "The update could not be installed in the background.";
  const std::string download = "The update could not be downloaded or verified.";
  for (const std::optional<Text>& code :
       std::vector<std::optional<Text>>{U"sha256_mismatch", U"installer_exit_4", U"download_http_503", std::nullopt}) {
    UpdateFlow fresh(*service, authorizer, [] { return false; }, clock, logging.service);
    fresh.stageFailed(kTarget, code);
    ASSERT_EQ(kindOf(fresh.state()), "UpdateFlowState.failed");
    EXPECT_EQ(toUtf8(std::get<UpdateFlowStateFailed>(fresh.state())->message), stage) << toUtf8(code.value_or(U""));
  }
  // A download cut short in the app's own hands.
  test::ScriptedReply cut;
  cut.body = package;
  cut.cutAfter = package.size() / 2;
  server.script("/dareduziv-updates/pkg-1.1.0.tar.gz", cut);
  EXPECT_FALSE(test::runTask(flow.download(info(sha()))));
  ASSERT_EQ(kindOf(flow.state()), "UpdateFlowState.failed");
  EXPECT_EQ(toUtf8(std::get<UpdateFlowStateFailed>(flow.state())->message), download);
}

TEST_F(UpdateFlowTest, RetryRepeatsTheStageTargetThePendingInstallOrTheDownload) {
  // Nothing to repeat outside the failed state.
  ScriptedUpdater client(UpdaterMode::service);
  test::runTask(flow.retry(&client));
  EXPECT_TRUE(client.staged.empty());

  // A stage target: forced through the updater; an updater that cannot
  // start leaves the install retryable; without an updater nothing runs.
  client.outcome = StageOutcomeDeclined({.code = U"x", .failureCode = U"disk_full"});
  test::runTask(flow.stageTarget(kTarget, client));
  ASSERT_TRUE(is<UpdateFlowStateFailed>());
  test::runTask(flow.retry(nullptr));
  EXPECT_EQ(client.staged.size(), 1u);
  client.outcome = StageOutcomeUnavailable({.reason = U"no_socket"});
  test::runTask(flow.retry(&client));
  EXPECT_EQ(client.forced, (std::vector<bool>{false, true}));
  ASSERT_TRUE(is<UpdateFlowStateFailed>());
  const auto& failed = std::get<UpdateFlowStateFailed>(flow.state());
  EXPECT_EQ(failed->message, U"The update installer could not be started. Please retry.");
  EXPECT_EQ(failed->stageTarget, kTarget);
  client.outcome = StageOutcomeAccepted();
  test::runTask(flow.retry(&client));
  EXPECT_TRUE(is<UpdateFlowStateStaging>());

  // An update info: the download again, now that the package is there.
  const UpdateInfo late = info(sha(), "late-1.1.0.tar.gz");
  flow.startBackgroundDownload(late);
  ASSERT_TRUE(test::waitUntil([&] { return !flow.hasBackgroundDownload(); }));
  ASSERT_TRUE(is<UpdateFlowStateFailed>());
  EXPECT_EQ(std::get<UpdateFlowStateFailed>(flow.state())->updateInfo, late);
  publish(package, pkg::Sign(package), "late-1.1.0.tar.gz");
  test::runTask(flow.retry(&client));
  ASSERT_TRUE(test::waitUntil([&] { return !flow.hasBackgroundDownload(); }));
  EXPECT_TRUE(is<UpdateFlowStateReady>());
  EXPECT_EQ(client.staged.size(), 3u);
}

TEST_F(UpdateFlowTest, FailedDownloadsAreLoggedOnceWithTheirCodeAndARefusedOneWithoutIt) {
  struct Row {
    const char* name;
    bool background;
    UpdateInfo info;
    std::vector<std::string> flowErrors;
    std::vector<std::string> lifecycleErrors;
  };
  const std::string missing = "Update 1.1.0 could not be downloaded: download_http_404.";
  const std::vector<Row> rows{
      {"in the dialog, the package missing", false, info(sha(), "gone-1.1.0.tar.gz"),
       {"Download failed or hash verification failed"}, {missing}},
      {"in the background, the package missing", true, info(sha(), "gone-1.1.0.tar.gz"), {}, {missing}},
      {"in the dialog, an address outside the storage", false,
       UpdateInfo({.version = U"1.1.0", .downloadUrl = U"https://elsewhere.example/p.tar.gz", .sha256 = toText(sha())}),
       {"Download failed or hash verification failed"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    logging.records().clear();
    if (row.background) {
      flow.startBackgroundDownload(row.info);
      ASSERT_TRUE(test::waitUntil([&] { return !flow.hasBackgroundDownload(); }));
    } else {
      EXPECT_FALSE(test::runTask(flow.download(row.info)));
    }
    EXPECT_EQ(kindOf(flow.state()), "UpdateFlowState.failed");
    EXPECT_EQ(logging.messages("UpdateFlow", LogLevel::severe), row.flowErrors);
    EXPECT_EQ(logging.messages("UpdateLifecycle", LogLevel::severe), row.lifecycleErrors);
  }
  logging.records().clear();
  flow.startBackgroundDownload(info(sha()));
  ASSERT_TRUE(test::waitUntil([&] { return !flow.hasBackgroundDownload(); }));
  EXPECT_EQ(logging.messages("UpdateFlow", LogLevel::info),
            std::vector<std::string>{"Background download completed: 1.1.0."});
}

TEST_F(UpdateFlowTest, ARestartRestoresTheVerifiedPackageReadyOrFailedAndRetryInstallsIt) {
  ASSERT_EQ(test::runTask(service->downloadSilently(info(sha()), nullptr, nullptr)).kind,
            UpdateDownloadResult::Kind::downloaded);

  // The next run: the package waits to be installed.
  std::unique_ptr<UpdateService> next = makeService();
  UpdateFlow restored(*next, authorizer, [] { return false; }, clock, logging.service);
  restored.startDownloading(info(sha()));
  restored.restoreAfterRestart();
  EXPECT_EQ(kindOf(restored.state()), "UpdateFlowState.downloading");
  restored.cancelDownload();
  restored.restoreAfterRestart();
  ASSERT_EQ(kindOf(restored.state()), "UpdateFlowState.ready");
  EXPECT_EQ(std::get<UpdateFlowStateReady>(restored.state())->pendingUpdate->updateInfo->version, U"1.1.0");

  // A run after an installation that failed: retry installs the package.
  dir.write("cache/Ovelin/updates/ovelin_update_17_result.txt", "failed|installer_exit_3|stopped=none\n");
  std::unique_ptr<UpdateService> afterFailure = makeService();
  UpdateFlow failed(*afterFailure, authorizer, [] { return false; }, clock, logging.service);
  failed.restoreAfterRestart();
  ASSERT_EQ(kindOf(failed.state()), "UpdateFlowState.failed");
  const auto& state = std::get<UpdateFlowStateFailed>(failed.state());
  EXPECT_EQ(state->message, U"The previous update installation did not complete. The verified installer is ready to retry.");
  ASSERT_TRUE(state->pendingUpdate);
  EXPECT_EQ(state->updateInfo, state->pendingUpdate.value()->updateInfo);
  test::runTask(failed.retry(nullptr));
  EXPECT_TRUE(fs::exists(dir.path() / "root/app/1.1.0/.complete"));
  ASSERT_FALSE(starter.started.empty());
  EXPECT_EQ(starter.started.back().first, (dir.path() / "root/ovelin_dareduziv").string());

  // Downloads not allowed by the machine's policy: the package is dropped.
  dir.write("xdg/ovelin_dareduziv/update_policy.json", R"({"InstallType":"Enterprise"})");
  std::unique_ptr<UpdateService> managed = makeService();
  UpdateFlow denied(*managed, authorizer, [] { return false; }, clock, logging.service);
  denied.restoreAfterRestart();
  EXPECT_EQ(kindOf(denied.state()), "UpdateFlowState.idle");
  EXPECT_FALSE(managed->validPendingUpdate());
}

TEST_F(UpdatePolicyCoordinatorTest, TheManualCheckAnswersFromStagedPendingDecisionOrFlow) {
  const std::string required =
      R"({"action":"REQUIRED_UPDATE","reason_code":"BELOW_HARD_MINIMUM","target_version":"1.1.0","sha256":")" + sha() +
      R"(","download_url":")" + server.baseUrl() + R"(/dareduziv-updates/pkg-1.1.0.tar.gz"})";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string expected;
    int resolves;
  };
  ScriptedUpdater serviceClient(UpdaterMode::service);
  const std::vector<Case> cases{
      {"a staged version", [&] { stagedVersion = "1.2.0"; }, "readyToRelaunch 1.2.0", 0},
      {"a verified package waiting",
       [&] { test::runTask(service->downloadSilently(info(sha()), nullptr, nullptr)); }, "readyToInstall 1.1.0", 0},
      {"up to date", [&] { decide(R"({"action":"NONE","reason_code":"UP_TO_DATE"})"); }, "upToDate 1.0.0", 1},
      {"an optional update", [&] { decide(optionalUpdate()); }, "downloadStarted 1.1.0", 1},
      {"a required update", [&] { decide(required); }, "requiredUpdate 1.1.0", 1},
      // A package refused before is downloaded again when it is offered.
      {"an optional update whose package was refused",
       [&] {
         const std::string other(64, 'a');
         test::runTask(flow.download(info(other)));
         decide(R"({"action":"OPTIONAL_UPDATE","reason_code":"TARGET_AVAILABLE","target_version":"1.1.0","sha256":")" +
                other + R"(","download_url":")" + server.baseUrl() + R"(/dareduziv-updates/pkg-1.1.0.tar.gz"})");
       },
       "downloadStarted 1.1.0", 1},
      // A package refused before any transfer (an address outside the
      // storage) is no download under way: the check says it failed.
      {"an optional update from outside the storage",
       [&] {
         decide(R"({"action":"OPTIONAL_UPDATE","reason_code":"TARGET_AVAILABLE","target_version":"1.1.0","sha256":")" +
                sha() + R"(","download_url":"https://elsewhere.example.test/dareduziv-updates/pkg-1.1.0.tar.gz"})");
       },
       "failed The update could not be downloaded or verified.", 1},
      {"the resolve fails", [&] { decide("not json"); }, "failed Unable to check for updates right now.", 1},
      {"an enterprise install offered an update",
       [&] {
         dir.write("xdg/ovelin_dareduziv/update_policy.json", R"({"InstallType":"Enterprise"})");
         decide(optionalUpdate());
       },
       "managed Updates are managed by your organization.", 1},
      {"an enterprise install the service stages",
       [&] {
         dir.write("xdg/ovelin_dareduziv/update_policy.json", R"({"InstallType":"Enterprise"})");
         updater = &serviceClient;
         decide(R"({"action":"MANAGED_UPDATE_REQUIRED","reason_code":"MANAGED_BELOW_MINIMUM","target_version":"1.1.0"})");
       },
       "installingInBackground 1.1.0", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stagedVersion.reset();
    updater = nullptr;
    service->clearPendingUpdate();
    fs::remove(dir.path() / "xdg/ovelin_dareduziv/update_policy.json");
    flow.setUpToDate();
    const int before = resolves();
    c.arrange();
    EXPECT_EQ(describe(test::runTask(coordinator.runManualCheck())), c.expected);
    EXPECT_EQ(resolves() - before, c.resolves);
    ASSERT_TRUE(test::waitUntil([&] { return !flow.hasBackgroundDownload(); }));
  }
}

// The service's status answer throws once.
class ThrowingStatusUpdater final : public UpdaterClient {
 public:
  UpdaterMode mode() const override { return UpdaterMode::service; }
  QCoro::Task<std::optional<UpdaterStatus>> status() override {
    if (std::exchange(throws, false)) throw std::runtime_error("pipe broke");
    co_return UpdaterStatus({.updaterVersion = U"1.0.0"});
  }
  QCoro::Task<StageOutcome> stage(StageTarget, bool) override { co_return StageOutcomeAccepted(); }
  QCoro::Task<StageOutcome> requestUserDownload(Text, bool) override { co_return StageOutcomeAccepted(); }
  bool throws = true;
};

// A check that throws ends as any other does: the caller hears of it, the
// next check runs instead of waiting for it, and the poll it scheduled
// still comes; a scheduled refresh that throws is logged.
TEST_F(UpdatePolicyCoordinatorTest, ACheckThatThrowsEndsItsFlightAndPollingGoesOn) {
  ThrowingStatusUpdater broken;
  updater = &broken;
  decide(R"({"action":"NONE","reason_code":"UP_TO_DATE"})");
  EXPECT_THROW(refresh(), std::runtime_error);
  EXPECT_FALSE(coordinator.activity()->isChecking);
  const std::optional<UpdateCheckResult> after = test::runTask(coordinator.check("home", false));
  ASSERT_TRUE(after.has_value()) << "the next check waited for the broken one";
  EXPECT_EQ(resolves(), 1);

  broken.throws = true;
  scheduler.advance(std::chrono::seconds(900));
  ASSERT_TRUE(test::waitUntil([&] {
    return !logging.messages("UpdatePolicyCoordinator", LogLevel::warning).empty() && !coordinator.activity()->isChecking;
  }));
  EXPECT_EQ(logging.messages("UpdatePolicyCoordinator", LogLevel::warning),
            std::vector<std::string>{"Scheduled update policy refresh failed."});
  scheduler.advance(std::chrono::seconds(900));
  EXPECT_TRUE(test::waitUntil([&] { return resolves() == 2; })) << "polling stopped after the throw";
  // That check ends before the test does (its task would be left waiting).
  EXPECT_TRUE(test::waitUntil([&] { return !coordinator.activity()->isChecking; }));
}

TEST(UpdateOutcomeRulesTest, TheFlowStateGivesTheManualOutcome) {
  const UpdateInfo update({.version = U"1.1.0"});
  const PendingUpdate pending({.updateInfo = update});
  const StageTarget target({.version = U"1.3.0"});
  const std::vector<std::tuple<const char*, UpdateFlowState, std::string>> rows{
      {"blocked", UpdateFlowStateDownloadBlocked({.target = target}), "managed Ask IT."},
      {"staged", UpdateFlowStateStaged({.version = U"1.2.0"}), "readyToRelaunch 1.2.0"},
      {"staging", UpdateFlowStateStaging({.target = target}), "installingInBackground 1.3.0"},
      {"failed", UpdateFlowStateFailed({.message = U"broke"}), "failed broke"},
      {"managed", UpdateFlowStateManaged({.userMessage = U"Locked."}), "managed Locked."},
      {"ready", UpdateFlowStateReady({.pendingUpdate = pending}), "readyToInstall 1.1.0"},
      {"downloading", UpdateFlowStateDownloading({.updateInfo = update}), "downloadStarted 1.1.0"},
      {"idle", UpdateFlowStateIdle(), "upToDate 1.0.0"},
      {"checking", UpdateFlowStateChecking(), "upToDate 1.0.0"},
  };
  for (const auto& [name, state, expected] : rows) {
    EXPECT_EQ(describe(outcomeFromFlowState(state, Text(U"Ask IT."), "1.0.0")), expected) << name;
  }
  EXPECT_EQ(describe(outcomeFromFlowState(UpdateFlowStateIdle(), std::nullopt, "")), "upToDate 0.0.0");
}

TEST(UpdateOutcomeRulesTest, TheUpdaterFollowsTheLayoutAndTheMachinePolicy) {
  ScriptedUpdater serviceClient(UpdaterMode::service);
  ScriptedUpdater user(UpdaterMode::user);
  const auto policy = [](bool enterprise, bool serviceDisabled) {
    return Outcome<UpdatePolicy>(
        UpdatePolicy({.isEnterpriseInstall = enterprise, .updaterServiceDisabled = serviceDisabled}));
  };
  const std::vector<std::tuple<const char*, bool, Outcome<UpdatePolicy>, UpdaterClient*>> rows{
      {"no layout", false, policy(true, false), nullptr},
      {"consumer", true, policy(false, false), &user},
      {"policy unreadable", true, Outcome<UpdatePolicy>(makeFailure<UpdatePolicyFailure>("bad")), &user},
      {"enterprise", true, policy(true, false), &serviceClient},
      {"enterprise, service disabled", true, policy(true, true), nullptr},
  };
  for (const auto& [name, layout, read, expected] : rows) {
    EXPECT_EQ(selectUpdaterClient(layout, read, &serviceClient, &user), expected) << name;
  }
}

// The client as the shell builds it, over the fixture's service and
// resolver.
TEST_F(UpdateWorldTest, TheMilestonesGoOutAsEventsWithTheStoredInstallationIdOnceThereIsOne) {
  std::unique_ptr<UpdateWorld> world = build();
  world->flow().lifecycle().downloadFailed("1.1.0", "download_failed");
  decide(R"({"action":"NONE","reason_code":"UP_TO_DATE"})");
  world->checkForUpdatesFromHome("home", 0);
  ASSERT_TRUE(test::waitUntil([&] { return tasks.running() == 0; }));
  const std::optional<std::string> id = storedInstallationId(preferences);
  ASSERT_TRUE(id.has_value());
  world->flow().lifecycle().downloadFailed("1.1.0", "download_failed");
  const std::string event =
      R"(UPDATE_DOWNLOAD {"result":"failed","version":"1.1.0","failure_code":"download_failed")";
  EXPECT_EQ(events, (std::vector<std::string>{event + R"(,"install_type":"CONSUMER"})",
                                              event + R"(,"installation_uuid":")" + *id +
                                                  R"(","install_type":"CONSUMER"})"}));
}

TEST_F(UpdateWorldTest, TheHomeStartRestoresChecksStagesARequiredUpdateAndKeepsPolling) {
  ASSERT_EQ(test::runTask(service->downloadSilently(info(sha()), nullptr, nullptr)).kind,
            UpdateDownloadResult::Kind::downloaded);
  decide(R"({"action":"REQUIRED_UPDATE","reason_code":"BELOW_HARD_MINIMUM","target_version":"1.1.0","sha256":")" + sha() +
         R"(","download_url":")" + server.baseUrl() + R"(/dareduziv-updates/pkg-1.1.0.tar.gz"})");
  std::unique_ptr<UpdateWorld> world = build();
  world->reportIncompleteInstall();
  EXPECT_EQ(kindOf(world->flow().state()), "UpdateFlowState.ready");
  world->startRelaunchScheduler();
  world->checkForUpdatesFromHome("home", 0);
  ASSERT_TRUE(test::waitUntil([&] { return tasks.running() == 0; }));
  ASSERT_TRUE(world->lastUpdateDecision());
  EXPECT_TRUE(std::holds_alternative<UpdateDecisionRequiredUpdate>(world->lastUpdateDecision().value()->lastSuccessful));
  // A consumer install: the user-mode updater was started for the target,
  // so no dialog offers to install it as well.
  EXPECT_TRUE(dialogs.empty());
  EXPECT_TRUE(world->updateStaging());
  ASSERT_EQ(starter.started.size(), 1u);
  EXPECT_EQ(starter.started[0].first, (dir.path() / "root/app/1.0.0/ovelin_dareduziv_updater").string());
  EXPECT_EQ(starter.started[0].second,
            (std::vector<std::string>{"--user", "--version", "1.1.0", "--url",
                                      server.baseUrl() + "/dareduziv-updates/pkg-1.1.0.tar.gz", "--sha256", sha()}));
  EXPECT_EQ(resolves(), 1);

  // The window's focus: younger than the throttle, nothing is asked.
  world->checkForUpdatesFromHome("home", 15);
  ASSERT_TRUE(test::waitUntil([&] { return tasks.running() == 0; }));
  EXPECT_EQ(resolves(), 1);

  // The poll the check scheduled runs in the program's task list.
  decide(R"({"action":"NONE","reason_code":"UP_TO_DATE"})");
  scheduler.advance(std::chrono::seconds(900));
  ASSERT_TRUE(test::waitUntil([&] { return resolves() == 2 && tasks.running() == 0; }));
  EXPECT_TRUE(dialogs.empty());
  EXPECT_TRUE(std::holds_alternative<UpdateDecisionUpToDate>(world->lastUpdateDecision().value()->lastSuccessful));

  // The read-only resolve leaves the decision as it is.
  decide(optionalUpdate());
  const Outcome<UpdateDecision> once = test::runTask(world->resolveOnce());
  ASSERT_TRUE(once.ok());
  EXPECT_TRUE(std::holds_alternative<UpdateDecisionOptionalUpdate>(once.value()));
  EXPECT_TRUE(std::holds_alternative<UpdateDecisionUpToDate>(world->lastUpdateDecision().value()->lastSuccessful));
  EXPECT_EQ(world->resolveVersion(), "1.0.0");
}

// The updater finishes between two polls and the home's check is the first
// to see the version: the flow is staged then, and a required update is
// relaunched into at once, not at the next poll.
TEST_F(UpdateWorldTest, AVersionFoundStagedBetweenPollsIsRelaunchedIntoAtOnce) {
  decide(R"({"action":"REQUIRED_UPDATE","reason_code":"BELOW_HARD_MINIMUM","target_version":"1.1.0","sha256":")" + sha() +
         R"(","download_url":")" + server.baseUrl() + R"(/dareduziv-updates/pkg-1.1.0.tar.gz"})");
  std::unique_ptr<UpdateWorld> world = build();
  world->startRelaunchScheduler();
  world->checkForUpdatesFromHome("home", 0);
  ASSERT_TRUE(test::waitUntil([&] { return tasks.running() == 0; }));
  ASSERT_TRUE(world->updateStaging());
  const std::size_t started = starter.started.size();

  fs::create_directories(dir.path() / "root/app/1.1.0");
  dir.write("root/app/1.1.0/.complete", "");
  dir.write("root/current", "1.1.0\n");
  const ManualUpdateCheckOutcome outcome = test::runTask(world->coordinator().runManualCheck());
  EXPECT_TRUE(std::holds_alternative<ManualUpdateCheckOutcomeReadyToRelaunch>(outcome));
  EXPECT_EQ(kindOf(world->flow().state()), "UpdateFlowState.staged");
  ASSERT_EQ(starter.started.size(), started + 1);
  EXPECT_EQ(starter.started.back().first, (dir.path() / "root/ovelin_dareduziv").string());
  EXPECT_EQ(starter.started.back().second, (std::vector<std::string>{"--relaunch-after", "4242", "--background"}));
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(world->relaunch().activity()->isRelaunching);
}

// The update dialog opens for a required update only when no updater took
// it, and nothing at all is done or shown for an offer of what runs.
TEST_F(UpdateWorldTest, AHomeCheckShowsARequiredUpdateNoUpdaterTookAndNothingForWhatRuns) {
  const std::string updaterProgram = (dir.path() / "root/app/1.0.0/ovelin_dareduziv_updater").string();
  struct Row {
    const char* name;
    const char* offered;
    bool updaterStarts;
    std::size_t dialogsShown;
    std::size_t updatersStarted;
    bool requiredKept;
  };
  const std::vector<Row> rows{
      {"the user-mode updater takes it", "1.1.0", true, 0, 1, true},
      {"the user-mode updater cannot start", "1.1.0", false, 1, 0, true},
      {"the running version", "1.0.0", true, 0, 0, false},
      {"an older version", "0.9.0", true, 0, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    dialogs.clear();
    starter.started.clear();
    starter.refused = row.updaterStarts ? std::nullopt : std::optional<std::string>(updaterProgram);
    logging.records().clear();
    const int packagesBefore = packageRequests();
    decide(std::string(R"({"action":"REQUIRED_UPDATE","reason_code":"BELOW_HARD_MINIMUM","target_version":")") +
           row.offered + R"(","sha256":")" + sha() + R"(","download_url":")" + server.baseUrl() +
           R"(/dareduziv-updates/pkg-1.1.0.tar.gz"})");
    std::unique_ptr<UpdateWorld> world = build();
    world->checkForUpdatesFromHome("home", 0);
    ASSERT_TRUE(test::waitUntil([&] { return tasks.running() == 0; }));
    EXPECT_EQ(dialogs.size(), row.dialogsShown);
    EXPECT_EQ(starter.started.size(), row.updatersStarted);
    EXPECT_EQ(packageRequests(), packagesBefore);
    const std::optional<UpdateDecisionState> decided = world->lastUpdateDecision();
    ASSERT_TRUE(decided);
    const UpdateDecision& kept = decided.value()->lastSuccessful;
    EXPECT_EQ(std::holds_alternative<UpdateDecisionRequiredUpdate>(kept), row.requiredKept);
    if (row.requiredKept) continue;
    // What runs is up to date: no banner asks for it and dictation is not
    // held back for it.
    EXPECT_TRUE(std::holds_alternative<UpdateDecisionUpToDate>(kept));
    EXPECT_EQ(kindOf(world->flow().state()), "UpdateFlowState.idle");
    EXPECT_EQ(homeUpdateBannerModel(world->flow().state(), decided, HomeBannerDismissals(HomeBannerDismissalsFields{}),
                                    false),
              HomeUpdateBannerModel(HomeUpdateBannerModelNone()));
    EXPECT_FALSE(updatePolicyBlock(decided, false, "hotkey", clock.now()));
    EXPECT_EQ(logging.messages("UpdatePolicyCoordinator", LogLevel::info),
              std::vector<std::string>{std::string("Offered update ") + row.offered +
                                       " is not newer than the running version 1.0.0; nothing to update."});
  }
}

// A package refused for its digest is reported by no event; each poll
// that offers it again downloads it again and fails the same way.
TEST_F(UpdateWorldTest, ARefusedPackageIsNotReportedAndIsFetchedAgainAtTheNextOffer) {
  // The user-mode updater cannot start: the app downloads the update.
  starter.refused = (dir.path() / "root/app/1.0.0/ovelin_dareduziv_updater").string();
  decide(R"({"action":"OPTIONAL_UPDATE","reason_code":"TARGET_AVAILABLE","target_version":"1.1.0","sha256":")" +
         std::string(64, 'a') + R"(","download_url":")" + server.baseUrl() +
         R"(/dareduziv-updates/pkg-1.1.0.tar.gz"})");
  std::unique_ptr<UpdateWorld> world = build();
  const auto settled = [&] { return tasks.running() == 0 && !world->flow().hasBackgroundDownload(); };
  const std::string refused =
      R"(UPDATE_DOWNLOAD {"result":"failed","version":"1.1.0","failure_code":"sha256_mismatch",)";
  const auto refusals = [&] {
    return std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.starts_with(refused); });
  };
  world->checkForUpdatesFromHome("home", 0);
  ASSERT_TRUE(test::waitUntil(settled));
  EXPECT_EQ(packageRequests(), 1);
  EXPECT_EQ(refusals(), 0);
  EXPECT_TRUE(logging.messages("UpdateLifecycle", LogLevel::severe).empty());
  ASSERT_EQ(kindOf(world->flow().state()), "UpdateFlowState.failed");
  EXPECT_EQ(toUtf8(std::get<UpdateFlowStateFailed>(world->flow().state())->message),
            "The update could not be downloaded or verified.");

  scheduler.advance(std::chrono::seconds(900));
  ASSERT_TRUE(test::waitUntil([&] { return resolves() == 2 && settled() && packageRequests() == 2; }));
  EXPECT_EQ(refusals(), 0);
  EXPECT_EQ(kindOf(world->flow().state()), "UpdateFlowState.failed");
}

}  // namespace
}  // namespace app

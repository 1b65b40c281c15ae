#include "app/updates/update_service.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QNetworkAccessManager>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/store/db/world_end.h"
#include "app/tests/updates/support/update_fixtures.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/store/db/support/run_task.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/updates/update_flow.h"
#include "app/updates/relaunch_scheduler.h"
#include "app/updates/update_policy_coordinator.h"
#include "app/updates/update_policy_reader.h"
#include "base/json.h"
#include "platform/instance/update_in_progress.h"
#include "platform/tests/fakes/scoped_env.h"
#include "platform/tests/fakes/temp_dir.h"
#include "updater/tests/support/test_package.h"
#include "updater/verify/package_verification.h"

namespace app {
namespace {

using namespace app::test::updates;

TEST_F(UpdateServiceTest, APackageIsDownloadedIntoThePrivateFolderVerifiedAndReused) {
  auto service = makeService();
  std::vector<std::int64_t> received;
  const UpdateDownloadResult first = test::runTask(service->downloadSilently(
      info(" " + [&] {
        std::string upper = sha();
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
      }() + " "),
      nullptr, [&](std::int64_t r, std::int64_t) { received.push_back(r); }));
  ASSERT_EQ(first.kind, UpdateDownloadResult::Kind::downloaded) << first.value;
  const fs::path folder = dir.path() / "cache/Ovelin/updates";
  EXPECT_EQ(fs::path(first.value).parent_path(), folder);
  EXPECT_EQ(fs::path(first.value).filename().string(), "pkg-1.1.0-" + sha().substr(0, 12) + ".tar.gz");
  EXPECT_EQ(readWhole(first.value), package);
  EXPECT_EQ(readWhole(first.value + ".sig"), pkg::Sign(package));
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_TRUE(test::waitUntil([&] { return !received.empty() && received.back() == std::int64_t(package.size()); }));
  // The whole ends the log's progress lines.
  const auto progress = logging.messages("UpdateService", LogLevel::fine);
  const std::string size = std::to_string(package.size());
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), "Download progress: 100% (" + size + "/" + size + " bytes)");
  ASSERT_TRUE(preferences.read("pending_update"));
  EXPECT_EQ(packageRequests(), 1);

  // A new start finds the pending update; the file is not fetched again.
  auto again = makeService();
  again->ensureInitialized();
  ASSERT_TRUE(again->validPendingUpdate());
  const UpdateDownloadResult reused = test::runTask(again->download(this->info(sha()), nullptr, nullptr));
  EXPECT_EQ(reused, first);
  EXPECT_EQ(packageRequests(), 1);
}

// The pending update's comparison: the leading digits and dots, three
// parts; a text without them is never newer, and says so.
TEST_F(UpdateServiceTest, APendingVersionIsNewerByItsFirstThreePartsOnly) {
  auto service = makeService();
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  };
  const std::array cases{Case{"1.2.10", "1.2.9", true},  Case{"1.2", "1.2.0", false},
                         Case{"1.2.3.9", "1.2.3", false}, Case{"1.2.4-dogfood", "1.2.3", true},
                         Case{"v1.3.0", "1.2.3", false},  Case{"1..3", "1.2.3", false}};
  for (const Case& c : cases) EXPECT_EQ(service->isNewerVersion(c.candidate, c.current), c.newer) << c.candidate;
  const auto debug = logging.messages("UpdateService", LogLevel::fine);
  EXPECT_NE(std::find(debug.begin(), debug.end(),
                      R"(Comparing versions: New="1.2.4-dogfood"->"1.2.4", Current="1.2.3"->"1.2.3")"),
            debug.end())
      << ::testing::PrintToString(debug);
  const auto warnings = logging.messages("UpdateService", LogLevel::warning);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], R"(Invalid version format - cleanNew="", cleanCurrent="1.2.3". Rejecting update to prevent )"
                         "potential downgrade.");
  EXPECT_TRUE(warnings[1].starts_with(R"(Failed to parse versions: current="1.2.3", new="1..3". )")) << warnings[1];
}

TEST_F(UpdateServiceTest, WhatFailsTheChecksNeverTakesTheInstallersName) {
  struct Case {
    const char* name;
    std::string signature;
    std::string sha;  // "" for the package's own
    UpdateDownloadResult expected;
  };
  const std::array cases{
      Case{"other key", pkg::Sign(package, pkg::kOtherSeed), "",
           {UpdateDownloadResult::Kind::rejected, "signature_invalid"}},
      Case{"short signature", "abc", "", {UpdateDownloadResult::Kind::rejected, "signature_invalid"}},
      Case{"other digest", pkg::Sign(package), std::string(64, 'a'),
           {UpdateDownloadResult::Kind::rejected, "sha256_mismatch"}},
      Case{"63 digits", pkg::Sign(package), std::string(63, 'a'),
           {UpdateDownloadResult::Kind::rejected, "sha256_missing"}},
  };
  for (const Case& c : cases) {
    publish(package, c.signature);
    auto service = makeService();
    const UpdateDownloadResult result =
        test::runTask(service->download(info(c.sha.empty() ? sha() : c.sha), nullptr, nullptr));
    EXPECT_EQ(result, c.expected) << c.name;
    std::vector<std::string> left;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir.path() / "cache/Ovelin/updates", error)) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(left.empty()) << c.name << ": " << ::testing::PrintToString(left);
  }
}

TEST_F(UpdateServiceTest, ALinkPlantedAtThePartFileIsNeverWrittenThrough) {
  const fs::path folder = dir.path() / "cache/Ovelin/updates";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path victim = dir.path().string() + "/victim";
  dir.write("victim", "keep me");
  const std::string name = "pkg-1.1.0-" + sha().substr(0, 12) + ".tar.gz";
  fs::create_symlink(victim, folder / (name + ".part"));
  auto service = makeService();
  const UpdateDownloadResult result = test::runTask(service->download(info(sha()), nullptr, nullptr));
  EXPECT_EQ(result.kind, UpdateDownloadResult::Kind::downloaded);
  EXPECT_EQ(readWhole(victim), "keep me");
}

TEST_F(UpdateServiceTest, AddressesOutsideTheStorageBucketAndFailedTransfersAreRefused) {
  const UpdateStorage storage{"https://storage.example.test/", "updates"};
  const std::array<std::pair<const char*, bool>, 7> urls{{{"https://storage.example.test/updates/a.tar.gz", true},
                                                          {"http://storage.example.test/updates/a.tar.gz", false},
                                                          {"https://storage.example.test/other/a.tar.gz", false},
                                                          {"https://elsewhere.test/updates/a.tar.gz", false},
                                                          {"https://storage.example.test:8443/updates/a", false},
                                                          {"https://storage.example.test/", false},
                                                          {"updates/a.tar.gz", false}}};
  for (const auto& [url, allowed] : urls) EXPECT_EQ(isAllowedUpdateUrl(url, storage), allowed) << url;

  auto service = makeService();
  EXPECT_EQ(test::runTask(service->download(info(sha(), "missing.tar.gz"), nullptr, nullptr)),
            (UpdateDownloadResult{UpdateDownloadResult::Kind::failed, "download_http_404"}));
  int attempts = 0;
  for (const auto& request : server.requests()) attempts += request.path == "/dareduziv-updates/missing.tar.gz";
  EXPECT_EQ(attempts, 3);
  const UpdateInfo foreign({.version = U"1.1.0", .downloadUrl = U"https://elsewhere.test/dareduziv-updates/a.tar.gz",
                            .sha256 = toText(sha())});
  EXPECT_EQ(test::runTask(service->download(foreign, nullptr, nullptr)),
            (UpdateDownloadResult{UpdateDownloadResult::Kind::rejected, "url_not_allowlisted"}));
}

// A cut body is a connection error of the transfer, not a package of other
// bytes: tried again, and failing as unreachable.
TEST_F(UpdateServiceTest, ATransferCutShortIsTriedAgainAndFailsAsCutNotAsOtherBytes) {
  test::ScriptedReply cut;
  cut.body = package;
  cut.cutAfter = package.size() / 2;
  server.script("/dareduziv-updates/pkg-1.1.0.tar.gz", cut);
  auto service = makeService();
  EXPECT_EQ(test::runTask(service->download(info(sha()), nullptr, nullptr)),
            (UpdateDownloadResult{UpdateDownloadResult::Kind::failed, "download_unreachable"}));
  EXPECT_EQ(packageRequests(), 3);
  EXPECT_EQ(logging.messages("UpdateService", LogLevel::severe),
            (std::vector<std::string>{"Download attempt 1 failed. category=connectionError",
                                      "Download attempt 2 failed. category=connectionError",
                                      "Download attempt 3 failed. category=connectionError",
                                      "All 3 download attempts failed. reason=download_unreachable"}));
  const std::string url = toUtf8(info(sha())->downloadUrl);
  const auto lines = logging.messages("UpdateService", LogLevel::info);
  const auto at = std::find(lines.begin(), lines.end(), "Downloading update (attempt 1/3): " + url);
  ASSERT_NE(at, lines.end()) << ::testing::PrintToString(lines);
  EXPECT_EQ(std::vector<std::string>(at, at + 5),
            (std::vector<std::string>{"Downloading update (attempt 1/3): " + url, "Retrying in 0s...",
                                      "Downloading update (attempt 2/3): " + url, "Retrying in 0s...",
                                      "Downloading update (attempt 3/3): " + url}));
  std::error_code error;
  EXPECT_TRUE(fs::is_empty(dir.path() / "cache/Ovelin/updates", error));

  // Whole again: the next download takes it.
  publish(package, pkg::Sign(package));
  EXPECT_EQ(test::runTask(service->download(info(sha()), nullptr, nullptr)).kind,
            UpdateDownloadResult::Kind::downloaded);
}

// A local failure (here the part file cannot be made) is tried again as a
// transfer failure is, each attempt logged, and ends as all three failed.
TEST_F(UpdateServiceTest, ALocalFailureIsTriedThreeTimesBeforeTheDownloadFails) {
  auto service = makeService();
  // Initialised first: its start cleans the folder.
  ASSERT_EQ(test::runTask(service->download(info(sha(), "other.tar.gz"), nullptr, nullptr)).kind,
            UpdateDownloadResult::Kind::failed);
  logging.records().clear();
  const fs::path blocker = dir.path() / "cache/Ovelin/updates" / (buildInstallerFileName(info(sha())) + ".part");
  fs::create_directories(blocker / "in the way");
  EXPECT_EQ(test::runTask(service->download(info(sha()), nullptr, nullptr)),
            (UpdateDownloadResult{UpdateDownloadResult::Kind::failed, "download_failed"}));
  EXPECT_EQ(logging.messages("UpdateService", LogLevel::severe),
            (std::vector<std::string>{"Error downloading update (attempt 1). category=std::system_error",
                                      "Error downloading update (attempt 2). category=std::system_error",
                                      "Error downloading update (attempt 3). category=std::system_error",
                                      "All 3 download attempts failed. reason=download_failed"}));
  fs::remove_all(blocker);
  EXPECT_EQ(test::runTask(service->download(info(sha()), nullptr, nullptr)).kind,
            UpdateDownloadResult::Kind::downloaded);
}

TEST_F(UpdateServiceTest, CallersOfOneKeyShareOneTransfer) {
  auto service = makeService();
  auto first = service->download(info(sha()), nullptr, nullptr);
  // Two that wait on the running transfer: each gets the whole result.
  auto second = service->download(info(sha()), nullptr, nullptr);
  auto third = service->download(info(sha()), nullptr, nullptr);
  const UpdateDownloadResult a = test::runTask(std::move(first));
  const UpdateDownloadResult b = test::runTask(std::move(second));
  const UpdateDownloadResult c = test::runTask(std::move(third));
  EXPECT_EQ(a.kind, UpdateDownloadResult::Kind::downloaded);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(packageRequests(), 1);
}

// Each attempt runs on the download client with its own bounds: a head
// that does not come within the send time-out fails the attempt as a
// time-out; the wait after it is the receive time-out's.
TEST_F(UpdateServiceTest, AnAttemptWaitsForTheHeadTheSendTimeOutThenForEachPieceTheReceiveTimeOut) {
  test::ScriptedReply slow;
  slow.body = package;
  slow.delayMs = 3000;
  server.script("/dareduziv-updates/pkg-1.1.0.tar.gz", slow);
  auto service = makeService([](UpdateServiceOptions& o) {
    o.sendTimeout = std::chrono::milliseconds(200);
    o.receiveTimeout = std::chrono::milliseconds(60000);
  });
  EXPECT_EQ(test::runTask(service->download(info(sha()), nullptr, nullptr)),
            (UpdateDownloadResult{UpdateDownloadResult::Kind::failed, "download_timeout"}));
  EXPECT_EQ(logging.messages("UpdateService", LogLevel::severe),
            (std::vector<std::string>{"Download attempt 1 failed. category=sendTimeout",
                                      "Download attempt 2 failed. category=sendTimeout",
                                      "Download attempt 3 failed. category=sendTimeout",
                                      "All 3 download attempts failed. reason=download_timeout"}));
  // The same answer within the bound is the package.
  auto patient = makeService([](UpdateServiceOptions& o) { o.sendTimeout = std::chrono::milliseconds(60000); });
  EXPECT_EQ(test::runTask(patient->download(info(sha()), nullptr, nullptr)).kind,
            UpdateDownloadResult::Kind::downloaded);
}

// The cancel token ends the transfer under way.
TEST_F(UpdateServiceTest, TheCancelTokenEndsTheTransferUnderWay) {
  auto service = makeService();
  auto cancel = std::make_shared<DownloadCancel>();
  test::ScriptedReply slow;
  slow.body = package;
  slow.delayMs = 5000;
  server.script("/dareduziv-updates/other.tar.gz", slow);
  auto running = service->download(info(sha(), "other.tar.gz"), cancel, nullptr);
  ASSERT_TRUE(test::waitUntil([&] {
    int seen = 0;
    for (const auto& request : server.requests()) seen += request.path == "/dareduziv-updates/other.tar.gz";
    return seen == 1;
  }));
  cancel->cancel(DownloadCancel::kByUser);
  EXPECT_EQ(test::runTask(std::move(running)),
            (UpdateDownloadResult{UpdateDownloadResult::Kind::cancelled, DownloadCancel::kByUser}));
  const auto lines = logging.messages("UpdateService", LogLevel::info);
  EXPECT_EQ(lines.back(), "Download cancelled by user");
  std::error_code error;
  EXPECT_FALSE(fs::exists(dir.path() / "cache/Ovelin/updates" / (buildInstallerFileName(info(sha(), "other.tar.gz")) + ".part"), error));
}

TEST_F(UpdateServiceTest, InstallHandsTheVerifiedPackageToSetupAndStartsTheLauncher) {
  auto service = makeService();
  ASSERT_EQ(test::runTask(service->downloadSilently(info(sha()), nullptr, nullptr)).kind,
            UpdateDownloadResult::Kind::downloaded);
  ASSERT_TRUE(test::runTask(service->installPendingUpdate()));
  EXPECT_TRUE(fs::exists(dir.path() / "root/app/1.1.0/.complete"));
  EXPECT_EQ(readWhole(dir.path() / "root/current"), "1.1.0\n");
  ASSERT_EQ(starter.started.size(), 1u);
  EXPECT_EQ(starter.started[0].first, (dir.path() / "root/ovelin_dareduziv").string());
  EXPECT_EQ(starter.started[0].second, (std::vector<std::string>{"--relaunch-after", "4242"}));
  EXPECT_TRUE(service->holdsUpdateLock());
  // The downloaded package is gone with its pending state; setup's log and
  // the install's result stay for the next start.
  for (const auto& entry : fs::directory_iterator(dir.path() / "cache/Ovelin/updates")) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.ends_with(".log") || name.ends_with("_result.txt")) << name;
  }
  EXPECT_FALSE(preferences.read("pending_update"));
  EXPECT_FALSE(service->validPendingUpdate());
  // The next start reads the result and logs it.
  auto next = makeService();
  next->ensureInitialized();
  const auto lines = logging.messages("UpdateService", LogLevel::info);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "The previous update installed 1.1.0; leftover install-dir processes stopped: none"),
            lines.end());
}

// A program left running in the folder setup writes the new version into
// is stopped first and named in the install's result; one running from
// anywhere else is left alone.
TEST_F(UpdateServiceTest, AProgramLeftRunningInTheTargetsFolderIsStoppedBeforeSetup) {
  auto service = makeService();
  ASSERT_EQ(test::runTask(service->downloadSilently(info(sha()), nullptr, nullptr)).kind,
            UpdateDownloadResult::Kind::downloaded);
  fs::create_directories(dir.path() / "root/app/1.1.0");
  fs::create_directories(dir.path() / "elsewhere");
  fs::copy_file("/bin/sleep", dir.path() / "root/app/1.1.0/helper");
  fs::copy_file("/bin/sleep", dir.path() / "elsewhere/bystander");
  const auto start = [](const fs::path& program) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl(program.c_str(), program.c_str(), "300", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  };
  const pid_t helper = start(dir.path() / "root/app/1.1.0/helper");
  const pid_t bystander = start(dir.path() / "elsewhere/bystander");
  ASSERT_GT(helper, 0);
  ASSERT_GT(bystander, 0);
  // Both run their own programs before the install looks.
  const auto runs = [](pid_t pid, const fs::path& program) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == fs::weakly_canonical(program);
  };
  ASSERT_TRUE(test::waitUntil([&] {
    return runs(helper, dir.path() / "root/app/1.1.0/helper") && runs(bystander, dir.path() / "elsewhere/bystander");
  }));

  ASSERT_TRUE(test::runTask(service->installPendingUpdate()));
  int status = 0;
  ASSERT_EQ(::waitpid(helper, &status, WNOHANG), helper);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(::waitpid(bystander, &status, WNOHANG), 0);
  ::kill(bystander, SIGKILL);
  ::waitpid(bystander, &status, 0);
  const auto lines = logging.messages("UpdateService", LogLevel::info);
  for (const std::string& line : {"Stopping leftover process helper (" + std::to_string(helper) + ")",
                                  std::string("Leftover install-dir processes stopped: helper")}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
  auto next = makeService();
  next->ensureInitialized();
  const auto after = logging.messages("UpdateService", LogLevel::info);
  EXPECT_NE(std::find(after.begin(), after.end(),
                      "The previous update installed 1.1.0; leftover install-dir processes stopped: helper"),
            after.end());
}

// A session without XDG_RUNTIME_DIR: the run's options put the lock in the
// user's own temporary folder, so the install takes it and goes ahead
// (there would otherwise be nowhere to take it, and the install would be
// refused as "already in progress" every time).
TEST_F(UpdateServiceTest, WithoutARuntimeFolderTheInstallStillTakesTheLock) {
  platform::env::ScopedEnv session{{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", (dir.path() / "tmp").string()}};
  fs::create_directories(dir.path() / "tmp");
  const fs::path folder = updateServiceOptionsForRun("1.0.0").runtimeFolder;
  EXPECT_EQ(folder, dir.path() / "tmp" / ("ovelin_dareduziv-" + std::to_string(::getuid())));
  auto service = makeService([&](UpdateServiceOptions& options) { options.runtimeFolder = folder; });
  ASSERT_EQ(test::runTask(service->downloadSilently(info(sha()), nullptr, nullptr)).kind,
            UpdateDownloadResult::Kind::downloaded);
  ASSERT_TRUE(test::runTask(service->installPendingUpdate()));
  EXPECT_TRUE(logging.messages("UpdateService", LogLevel::warning).empty());
  EXPECT_TRUE(service->holdsUpdateLock());
  EXPECT_TRUE(platform::IsUpdateInProgress(dir.path() / "root/app/1.0.0/ovelin_dareduziv", folder));
}

// Another install holds the update lock: this one writes nothing and
// starts nothing.
TEST_F(UpdateServiceTest, AnInstallWhileAnotherUpdateRunsIsSkipped) {
  auto service = makeService();
  ASSERT_EQ(test::runTask(service->downloadSilently(info(sha()), nullptr, nullptr)).kind,
            UpdateDownloadResult::Kind::downloaded);
  auto other =
      platform::UpdateInProgressLock::Acquire(dir.path() / "root/app/1.0.0/ovelin_dareduziv", dir.path() / "run");
  ASSERT_TRUE(other);
  EXPECT_FALSE(test::runTask(service->installPendingUpdate()));
  EXPECT_EQ(logging.messages("UpdateService", LogLevel::warning),
            std::vector<std::string>{"An update is already in progress. Skipping a second trampoline."});
  const auto warning = std::find_if(logging.records().begin(), logging.records().end(),
                                    [](const LogRecord& record) { return record.level == LogLevel::warning; });
  ASSERT_NE(warning, logging.records().end());
  ASSERT_TRUE(warning->object);
  EXPECT_EQ(warning->object->code, std::optional<std::string>("update_install_failed"));
  EXPECT_FALSE(fs::exists(dir.path() / "root/app/1.1.0"));
  EXPECT_TRUE(starter.started.empty());
  EXPECT_FALSE(service->holdsUpdateLock());
  // The package stays for a later try.
  EXPECT_TRUE(service->validPendingUpdate());
}

TEST_F(UpdateServiceTest, APackageSwappedAfterTheDownloadIsNotInstalledAndTheLockIsLetGo) {
  auto service = makeService();
  const UpdateDownloadResult downloaded = test::runTask(service->downloadSilently(info(sha()), nullptr, nullptr));
  ASSERT_EQ(downloaded.kind, UpdateDownloadResult::Kind::downloaded);
  const std::string other = pkg::BuildPackage("1.1.0", "tampered");
  {
    std::ofstream out(downloaded.value, std::ios::binary | std::ios::trunc);
    out << other;
  }
  EXPECT_FALSE(test::runTask(service->installPendingUpdate()));
  EXPECT_FALSE(fs::exists(dir.path() / "root/app/1.1.0"));
  EXPECT_EQ(readWhole(dir.path() / "root/current"), "1.0.0\n");
  EXPECT_TRUE(starter.started.empty());
  EXPECT_FALSE(service->holdsUpdateLock());
  EXPECT_FALSE(platform::IsUpdateInProgress((dir.path() / "root/app/1.0.0/ovelin_dareduziv"), dir.path() / "run"));
  auto next = makeService();
  next->ensureInitialized();
  ASSERT_TRUE(next->lastInstallFailure());
  EXPECT_EQ(*next->lastInstallFailure(), "sha256_mismatch");
}

// The flow over the service, a consumer policy and a dictation switch.
TEST_F(UpdateFlowTest, ADownloadWhoseDialogClosedStillEndsReady) {
  // Nobody waits for the answer: the dialog that asked is gone.
  const UpdateInfo update = info(sha());
  QCoro::Task<std::optional<std::string>> asked = flow.download(update);
  ASSERT_TRUE(test::waitUntil([&] { return !is<UpdateFlowStateDownloading>(); }));
  ASSERT_TRUE(is<UpdateFlowStateReady>());
  EXPECT_EQ(std::get<UpdateFlowStateReady>(flow.state())->pendingUpdate->updateInfo->version, U"1.1.0");
  ASSERT_TRUE(service->validPendingUpdate());
  EXPECT_TRUE(test::runTask(std::move(asked)));
}

// The dialog's download of the update the background already fetches
// takes the token slot and shares the transfer: the background one is not
// cancelled under it.
TEST_F(UpdateFlowTest, TheDialogsDownloadSharesTheBackgroundDownloadOfTheSameUpdate) {
  flow.startBackgroundDownload(info(sha()));
  ASSERT_TRUE(flow.hasBackgroundDownload());
  const std::optional<std::string> path = test::runTask(flow.download(info(sha())));
  ASSERT_TRUE(path);
  ASSERT_TRUE(test::waitUntil([&] { return !flow.hasBackgroundDownload(); }));
  EXPECT_TRUE(is<UpdateFlowStateReady>());
  EXPECT_EQ(packageRequests(), 1);
  const auto lines = logging.messages("UpdateService", LogLevel::info);
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "Download cancelled by user"), lines.end());

  // A cancel leaves the cancelled one the download under way until it
  // ends: the same offer at once starts nothing, and the flow stays idle.
  flow.setUpToDate();
  service->clearPendingUpdate();
  const std::string other = pkg::BuildPackage("1.2.0");
  publish(other, pkg::Sign(other), "pkg-1.2.0.tar.gz");
  const UpdateInfo newer({.version = U"1.2.0",
                          .downloadUrl = toText(server.baseUrl() + "/dareduziv-updates/pkg-1.2.0.tar.gz"),
                          .sha256 = toText(ovelin::updater::Sha256Hex(other))});
  flow.startBackgroundDownload(newer);
  flow.cancelDownload();
  flow.startBackgroundDownload(newer);
  ASSERT_TRUE(test::waitUntil([&] { return !flow.hasBackgroundDownload(); }));
  EXPECT_TRUE(is<UpdateFlowStateIdle>());
}

// Downloads and installs the machine's policy does not allow end at once
// and drop the verified package; a refused background download says
// whether the install is an enterprise one.
TEST_F(UpdateFlowTest, WhatThePolicyDoesNotAllowDropsThePendingUpdate) {
  const auto keepPackage = [&] {
    ASSERT_EQ(test::runTask(service->downloadSilently(info(sha()), nullptr, nullptr)).kind,
              UpdateDownloadResult::Kind::downloaded);
  };
  dir.write("xdg/ovelin_dareduziv/update_policy.json", R"({"InstallType":"Enterprise"})");
  keepPackage();
  EXPECT_FALSE(test::runTask(flow.download(info(sha()))));
  EXPECT_FALSE(service->validPendingUpdate());

  keepPackage();
  flow.startBackgroundDownload(info(sha()));
  ASSERT_TRUE(test::waitUntil([&] { return !flow.hasBackgroundDownload(); }));
  ASSERT_TRUE(is<UpdateFlowStateManaged>());
  EXPECT_TRUE(std::get<UpdateFlowStateManaged>(flow.state())->isEnterpriseInstall);
  EXPECT_FALSE(std::get<UpdateFlowStateManaged>(flow.state())->isBlocking);
  EXPECT_FALSE(service->validPendingUpdate());

  // The policy is asked before the dictation defers anything.
  keepPackage();
  dictating = true;
  EXPECT_FALSE(test::runTask(flow.installPendingUpdate()));
  EXPECT_FALSE(service->validPendingUpdate());
}

// A failed install keeps the verified update the state held, for a retry;
// the pending install's failure names only its pending update.
TEST_F(UpdateFlowTest, AFailedInstallKeepsWhatTheStateHeld) {
  ASSERT_EQ(test::runTask(service->downloadSilently(info(sha()), nullptr, nullptr)).kind,
            UpdateDownloadResult::Kind::downloaded);
  const PendingUpdate pending = *service->validPendingUpdate();
  // No package at this path: the install does not start.
  const std::string missing = (dir.path() / "cache/none.tar.gz").string();
  EXPECT_FALSE(test::runTask(flow.install(missing, "1.1.0")));
  ASSERT_TRUE(is<UpdateFlowStateFailed>());
  EXPECT_FALSE(std::get<UpdateFlowStateFailed>(flow.state())->pendingUpdate);

  flow.setReady(pending);
  EXPECT_FALSE(test::runTask(flow.install(missing, "1.1.0")));
  ASSERT_TRUE(is<UpdateFlowStateFailed>());
  EXPECT_EQ(std::get<UpdateFlowStateFailed>(flow.state())->pendingUpdate, pending);

  // The package swapped since its download: the pending install fails.
  std::ofstream(toUtf8(pending->installerPath), std::ios::binary | std::ios::trunc) << "other bytes";
  flow.setReady(pending);
  EXPECT_FALSE(test::runTask(flow.installPendingUpdate()));
  ASSERT_TRUE(is<UpdateFlowStateFailed>());
  const auto& failed = std::get<UpdateFlowStateFailed>(flow.state());
  EXPECT_EQ(failed->message, U"The update installer could not be started. Please retry.");
  EXPECT_EQ(failed->pendingUpdate, pending);
  EXPECT_FALSE(failed->updateInfo);
}

TEST_F(UpdateFlowTest, OneKeyDownloadsOnceAndANewerTargetSupersedesIt) {
  const std::string other = pkg::BuildPackage("1.2.0");
  publish(other, pkg::Sign(other), "pkg-1.2.0.tar.gz");
  flow.startBackgroundDownload(info(sha()));
  flow.startBackgroundDownload(info(sha()));
  const UpdateInfo newer({.version = U"1.2.0",
                          .downloadUrl = toText(server.baseUrl() + "/dareduziv-updates/pkg-1.2.0.tar.gz"),
                          .sha256 = toText(ovelin::updater::Sha256Hex(other))});
  flow.startBackgroundDownload(newer);
  EXPECT_EQ(logging.messages("UpdateFlow", LogLevel::warning),
            std::vector<std::string>{"Superseding in-flight background download with a newer resolve target."});
  ASSERT_TRUE(test::waitUntil([&] { return !flow.hasBackgroundDownload(); }));
  ASSERT_TRUE(is<UpdateFlowStateReady>());
  EXPECT_EQ(std::get<UpdateFlowStateReady>(flow.state())->pendingUpdate->updateInfo->version, U"1.2.0");
  const auto lines = logging.messages("UpdateService", LogLevel::info);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Download cancelled by user"), lines.end())
      << ::testing::PrintToString(lines);
}

// Offers A, B, A: the first A's end, which comes after the second A began,
// leaves the second A's run alone, and that run ends ready. The second A
// comes from another address of the storage, so it is a download of its
// own rather than a share of the first.
TEST_F(UpdateFlowTest, AnOfferThatComesBackIsNotEndedByItsEarlierRun) {
  const std::string other = pkg::BuildPackage("1.2.0");
  publish(other, pkg::Sign(other), "pkg-1.2.0.tar.gz");
  publish(package, pkg::Sign(package), "mirror/pkg-1.1.0.tar.gz");
  const UpdateInfo newer({.version = U"1.2.0",
                          .downloadUrl = toText(server.baseUrl() + "/dareduziv-updates/pkg-1.2.0.tar.gz"),
                          .sha256 = toText(ovelin::updater::Sha256Hex(other))});
  flow.startBackgroundDownload(info(sha()));
  flow.startBackgroundDownload(newer);
  flow.startBackgroundDownload(info(sha(), "mirror/pkg-1.1.0.tar.gz"));
  ASSERT_TRUE(test::waitUntil([&] { return is<UpdateFlowStateReady>(); }))
      << ::testing::PrintToString(logging.messages("UpdateFlow", LogLevel::warning));
  EXPECT_EQ(std::get<UpdateFlowStateReady>(flow.state())->pendingUpdate->updateInfo->downloadUrl,
            toText(server.baseUrl() + "/dareduziv-updates/mirror/pkg-1.1.0.tar.gz"));
  EXPECT_FALSE(flow.hasBackgroundDownload());
}

// Whoever cancels a download, its line is the one cancel line.
TEST_F(UpdateFlowTest, ACancelledDownloadIsLoggedAsCancelledByUserWhoeverCancelledIt) {
  struct Case {
    const char* name;
    // Cancels the flow's running download.
    std::function<void(std::unique_ptr<UpdateFlow>&)> cancel;
    std::string line;
  };
  const std::array cases{
      Case{"the dialog's cancel", [](std::unique_ptr<UpdateFlow>& f) { f->cancelDownload(); },
           "Download cancelled by user"},
      Case{"the flow's end", [](std::unique_ptr<UpdateFlow>& f) { f.reset(); }, "Download cancelled by user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto own = std::make_unique<UpdateFlow>(*service, authorizer, [] { return false; }, clock, logging.service);
    own->startBackgroundDownload(info(sha()));
    c.cancel(own);
    ASSERT_TRUE(test::waitUntil([&] {
      const auto lines = logging.messages("UpdateService", LogLevel::info);
      return std::find(lines.begin(), lines.end(), c.line) != lines.end();
    }));
    logging.records().clear();
  }
  // Nothing came of either: no package was kept.
  EXPECT_FALSE(service->validPendingUpdate());
}

TEST_F(UpdateFlowTest, TheCheckSettersLeaveStagingAndStagedAloneAndDictationDefersInstalls) {
  const StageTarget target({.version = U"1.1.0"});
  flow.stagingStarted(target, false);
  flow.setChecking();
  flow.setCheckFailed();
  flow.setUpToDate();
  EXPECT_TRUE(is<UpdateFlowStateStaging>());
  flow.downloadBlocked(target, U"user_download_unreachable");
  flow.setChecking();
  EXPECT_TRUE(is<UpdateFlowStateDownloadBlocked>());
  flow.setUpToDate();
  EXPECT_TRUE(is<UpdateFlowStateIdle>());
  flow.setStaged(U"1.1.0");
  flow.setManaged(true, true, UpdateReasonCode::managedBelowMinimum, U"m");
  flow.setUpToDate();
  EXPECT_TRUE(is<UpdateFlowStateStaged>());
  flow.leaveStaged();
  flow.setChecking();
  flow.endChecking();
  EXPECT_TRUE(is<UpdateFlowStateIdle>());

  ASSERT_EQ(test::runTask(service->downloadSilently(info(sha()), nullptr, nullptr)).kind,
            UpdateDownloadResult::Kind::downloaded);
  dictating = true;  // also a controller in its error state
  const std::size_t before = states.size();
  EXPECT_FALSE(test::runTask(flow.installPendingUpdate()));
  EXPECT_EQ(states.size(), before);
  EXPECT_EQ(logging.messages("UpdateFlow", LogLevel::info).back(),
            "Dareduziv session active. Deferring installPendingUpdate; pending state kept.");
  EXPECT_FALSE(fs::exists(dir.path() / "root/app/1.1.0"));
}

TEST_F(UpdateFlowTest, ProgressRedrawsOncePerTenthOfAMegabyteOrPercent) {
  const UpdateInfo update = info(sha());
  flow.onProgress(update, 0, -1);
  flow.onProgress(update, 41943, -1);   // 0.04 MB
  flow.onProgress(update, 104858, -1);  // 0.1 MB
  EXPECT_EQ(states.size(), 2u);
  flow.onProgress(update, 10, 1000);
  flow.onProgress(update, 14, 1000);
  flow.onProgress(update, 20, 1000);
  EXPECT_EQ(states.size(), 4u);
}

TEST_F(UpdatePolicyCoordinatorTest, TwoTriggersShareOneRequestAndTheRetryTimeSetsThePoll) {
  decide(R"({"action":"NONE","reason_code":"UP_TO_DATE","retry_after_seconds":30})");
  auto first = coordinator.check("home", false);
  // Two that wait on the running request: each gets the whole result.
  auto second = coordinator.check("poll", false);
  auto third = coordinator.check("focus", false);
  const auto a = test::runTask(std::move(first));
  const auto b = test::runTask(std::move(second));
  const auto c = test::runTask(std::move(third));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(*a, *c);
  EXPECT_EQ(resolves(), 1);
  // The decision keeps its 30 s; the poll waits a minute at least.
  EXPECT_EQ(std::get<UpdateDecisionUpToDate>(coordinator.decisionState().value()->lastSuccessful)->retryAfterSeconds,
            30);
  EXPECT_EQ(coordinator.scheduledPoll(), Duration::seconds(60));
  decide(R"({"action":"NONE","reason_code":"UP_TO_DATE","retry_after_seconds":7200})");
  refresh();
  EXPECT_EQ(coordinator.scheduledPoll(), Duration::seconds(7200));
  decide(R"({"action":"NONE","reason_code":"UP_TO_DATE","retry_after_seconds":172800})");
  refresh();
  EXPECT_EQ(coordinator.scheduledPoll(), Duration::seconds(172800));
  // Beyond what a timer of the program waits, the longest it does: a
  // longer wait would never end, and no check would follow.
  decide(R"({"action":"NONE","reason_code":"UP_TO_DATE","retry_after_seconds":3000000})");
  refresh();
  EXPECT_EQ(coordinator.scheduledPoll(), Duration::seconds(2147483));
  decide("not json");
  // A failed check leaves nothing for the caller: the flow tells it.
  const auto failed = refresh();
  EXPECT_FALSE(failed);
  EXPECT_EQ(coordinator.scheduledPoll(), Duration::seconds(900));
  EXPECT_FALSE(coordinator.decisionState());
  EXPECT_TRUE(std::holds_alternative<UpdateFlowStateFailed>(flow.state()));
  // The same installation id on every request.
  const auto body0 = base::parse_json(server.requests()[0].body);
  const auto body1 = base::parse_json(server.requests().back().body);
  EXPECT_EQ(body0["installation_uuid"], body1["installation_uuid"]);
  EXPECT_EQ(body0["updater_mode"], "NONE");
}

// The updater the resolve reports: none at all outside an install layout,
// "NONE" without an updater client, "USER" for the user-mode updater.
TEST_F(UpdatePolicyCoordinatorTest, TheResolveReportsNoUpdaterModeOutsideAnInstallLayout) {
  EXPECT_EQ(test::runTask(coordinator.resolveInputs()).updaterMode, "NONE");
  ScriptedUpdater user(UpdaterMode::user);
  updater = &user;
  EXPECT_EQ(test::runTask(coordinator.resolveInputs()).updaterMode, "USER");
  std::unique_ptr<UpdateService> bare = makeService([](UpdateServiceOptions& options) { options.layout.reset(); });
  UpdatePolicyCoordinator outside{{.resolver = resolver,
                                   .flow = flow,
                                   .service = *bare,
                                   .policy = policy,
                                   .authorizer = authorizer,
                                   .preferences = preferences,
                                   .uuids = uuids,
                                   .scheduler = scheduler,
                                   .clock = clock,
                                   .logging = logging.service,
                                   .updaterClient = [] { return nullptr; },
                                   .buildChannel = "production",
                                   .stagedVersion = {}}};
  const UpdateResolveInputs inputs = test::runTask(outside.resolveInputs());
  EXPECT_FALSE(inputs.updaterMode);
  EXPECT_EQ(toJson(resolveRequest(inputs))["updater_mode"], nullptr);
}

TEST_F(UpdatePolicyCoordinatorTest, TheHomeChecksThrottleIsFifteenMinutes) {
  decide(R"({"action":"NONE","reason_code":"UP_TO_DATE"})");
  refresh();
  clock.at = TimePoint::local(clock.at.microsecondsSinceEpoch() + (15 * 60 - 1) * 1'000'000LL);
  refresh(true);
  EXPECT_EQ(resolves(), 1);
  clock.at = TimePoint::local(clock.at.microsecondsSinceEpoch() + 1'000'000LL);
  refresh(true);
  EXPECT_EQ(resolves(), 2);
}

TEST_F(UpdatePolicyCoordinatorTest, AnUpdateTheUserModeUpdaterCannotTakeIsDownloadedInApp) {
  ScriptedUpdater user(UpdaterMode::user);
  user.outcome = StageOutcomeUnavailable({.reason = U"launch_failed"});
  updater = &user;
  decide(optionalUpdate());
  EXPECT_FALSE(refresh());
  ASSERT_EQ(user.staged.size(), 1u);
  EXPECT_EQ(user.staged[0]->urgency, StageUrgency::eager);
  ASSERT_TRUE(test::waitUntil([&] { return std::holds_alternative<UpdateFlowStateReady>(flow.state()); }));
}

TEST_F(UpdatePolicyCoordinatorTest, AManagedInstallBelowItsMinimumHasTheServiceStageItsTarget) {
  dir.write("xdg/ovelin_dareduziv/update_policy.json", R"({"InstallType":"Enterprise"})");
  ScriptedUpdater serviceClient(UpdaterMode::service);
  updater = &serviceClient;
  decide(R"({"action":"MANAGED_UPDATE_REQUIRED","reason_code":"MANAGED_BELOW_MINIMUM","target_version":"1.1.0"})");
  const auto result = refresh();
  ASSERT_TRUE(result);
  EXPECT_TRUE((*result)->isManagedUpdateRequired);
  ASSERT_EQ(serviceClient.staged.size(), 1u);
  EXPECT_EQ(serviceClient.staged[0]->urgency, StageUrgency::required);
  EXPECT_TRUE(std::holds_alternative<UpdateFlowStateStaging>(flow.state()));
  // An offered update on an enterprise install is not downloaded.
  decide(optionalUpdate());
  const auto offered = refresh();
  ASSERT_TRUE(offered);
  EXPECT_EQ((*offered)->error, U"Updates are managed by your organization.");
  EXPECT_FALSE(flow.hasBackgroundDownload());
}

// Version 1.1.0 staged beside the running 1.0.0.
TEST_F(RelaunchSchedulerTest, ARequiredUpdateWaitsForTheDictationThenRelaunchesHidden) {
  dictating = true;
  relauncher.start();
  EXPECT_TRUE(std::holds_alternative<UpdateFlowStateStaged>(flow.state()));
  EXPECT_TRUE(starter.started.empty());
  EXPECT_EQ(relauncher.relaunchToUpdate(), ManualRelaunchResult::dareduzivActive);
  dictating = false;
  relauncher.onDictationEnded();
  ASSERT_EQ(starter.started.size(), 1u);
  EXPECT_EQ(starter.started[0].first, (dir.path() / "root/ovelin_dareduziv").string());
  EXPECT_EQ(starter.started[0].second, (std::vector<std::string>{"--relaunch-after", "4242", "--background"}));
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(relauncher.activity()->isRelaunching);
}

// Ten minutes without a dictation is the moment, also while the user works
// in the focused window; the launcher then gets no window flag.
TEST_F(RelaunchSchedulerTest, TenMinutesWithoutADictationRelaunchesWhateverTheUserDoesInTheWindow) {
  required = false;
  visible = true;
  // The half hour between the scheduler's making and its start (the
  // sign-in before the home screen) is no quiet time: it counts from the
  // start.
  clock.at = TimePoint::local(clock.at.microsecondsSinceEpoch() + 30LL * 60 * 1'000'000);
  relauncher.start();
  for (int minute = 1; minute < 10; ++minute) advance(60);
  EXPECT_TRUE(starter.started.empty());
  advance(60);
  ASSERT_EQ(starter.started.size(), 1u);
  EXPECT_EQ(starter.started[0].second, (std::vector<std::string>{"--relaunch-after", "4242"}));
  const auto lines = logging.messages("UpdateLifecycle", LogLevel::info);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Relaunching from 1.0.0 into 1.1.0 (noDareduziv)."), lines.end());
}

TEST_F(RelaunchSchedulerTest, AQuitThatNeverComesIsGivenUpAndNotRetriedOnItsOwn) {
  relauncher.start();
  ASSERT_EQ(starter.started.size(), 1u);
  advance(14);
  EXPECT_EQ(relauncher.activity()->stalledRelaunches, 0);
  advance(1);
  EXPECT_EQ(relauncher.activity()->stalledRelaunches, 1);
  EXPECT_FALSE(relauncher.activity()->isRelaunching);
  EXPECT_EQ(abandoned, 1);
  EXPECT_EQ(logging.messages("UpdateLifecycle", LogLevel::warning),
            std::vector<std::string>{
                "Relaunch into 1.1.0 stalled: still running 1.0.0 15s after asking to quit (required)."});
  advance(120);
  EXPECT_EQ(starter.started.size(), 1u);
  visible = true;
  EXPECT_EQ(relauncher.relaunchToUpdate(), ManualRelaunchResult::relaunching);
  ASSERT_EQ(starter.started.size(), 2u);
  EXPECT_EQ(starter.started[1].second, (std::vector<std::string>{"--relaunch-after", "4242"}));
  // Nothing newer staged: the flow leaves staged.
  dir.write("root/current", "1.0.0\n");
  RelaunchScheduler fresh(deps());
  EXPECT_EQ(fresh.relaunchToUpdate(), ManualRelaunchResult::nothingStaged);
  EXPECT_TRUE(std::holds_alternative<UpdateFlowStateIdle>(flow.state()));
}

// Nothing staged while an updater works on a target: each poll asks the
// updater how that attempt goes, so that a failure in the background shows
// at once and not at the next update check.
TEST_F(RelaunchSchedulerTest, APollWithNothingStagedAsksTheUpdaterAboutTheStagingAttempt) {
  dir.write("root/current", "1.0.0\n");
  const StageTarget target({.version = U"1.1.0", .urgency = StageUrgency::required});
  const std::int64_t started = clock.at.microsecondsSinceEpoch();
  const auto at = [&](std::int64_t seconds) { return TimePoint::utc(started + seconds * 1'000'000); };
  struct Case {
    const char* name;
    UpdaterStatus status;
    const char* phase;  // what the flow is after the poll
    std::size_t stagedAgain;
  };
  const Case cases[] = {
      {"failed since the attempt began",
       UpdaterStatus({.stage = UpdaterStage::failed, .targetVersion = U"1.1.0", .failureCode = U"disk_full",
                      .updatedAt = at(5)}),
       "failed", 0},
      {"failed within a second before it (clock slack)",
       UpdaterStatus({.stage = UpdaterStage::failed, .targetVersion = U"1.1.0", .updatedAt = at(-1)}), "failed", 0},
      {"failed for an earlier attempt",
       UpdaterStatus({.stage = UpdaterStage::failed, .targetVersion = U"1.1.0", .failureCode = U"disk_full",
                      .updatedAt = at(-2)}),
       "staging", 0},
      {"failed for another version",
       UpdaterStatus({.stage = UpdaterStage::failed, .targetVersion = U"1.0.5", .updatedAt = at(5)}), "staging", 0},
      {"the host out of reach of both",
       UpdaterStatus({.stage = UpdaterStage::failed, .targetVersion = U"1.1.0",
                      .failureCode = U"user_download_unreachable", .updatedAt = at(5)}),
       "blocked", 0},
      {"waiting for the user's download",
       UpdaterStatus({.stage = UpdaterStage::needsUserDownload, .targetVersion = U"1.1.0", .updatedAt = at(5)}),
       "staging", 1},
      {"still downloading",
       UpdaterStatus({.stage = UpdaterStage::downloading, .targetVersion = U"1.1.0", .updatedAt = at(5)}), "staging",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new attempt at the fixture's time.
    flow.setReady(PendingUpdate());
    flow.stagingStarted(target, false);
    ASSERT_TRUE(is<UpdateFlowStateStaging>());
    ScriptedUpdater client(UpdaterMode::service);
    client.reported = c.status;
    DetachedTasks tasks;
    RelaunchSchedulerDeps withClient = deps();
    withClient.updaterClient = [&client] { return &client; };
    withClient.tasks = &tasks;
    RelaunchScheduler scheduler(std::move(withClient));
    scheduler.poll();
    ASSERT_TRUE(test::waitUntil([&] { return tasks.running() == 0; }));
    EXPECT_EQ(client.statusReads, 1);
    const std::string phase = is<UpdateFlowStateFailed>()            ? "failed"
                              : is<UpdateFlowStateDownloadBlocked>() ? "blocked"
                              : is<UpdateFlowStateStaging>()         ? "staging"
                                                                     : "other";
    EXPECT_EQ(phase, c.phase);
    if (is<UpdateFlowStateFailed>()) {
      EXPECT_EQ(std::get<UpdateFlowStateFailed>(flow.state())->message,
                U"The update could not be installed in the background.");
      EXPECT_EQ(std::get<UpdateFlowStateFailed>(flow.state())->stageTarget, std::optional<StageTarget>(target));
    }
    EXPECT_EQ(client.staged.size(), c.stagedAgain);
    if (!client.staged.empty()) {
      EXPECT_FALSE(client.forced[0]);
    }
  }
  const auto warnings = logging.messages("UpdateLifecycle", LogLevel::warning);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Staging 1.1.0 failed: disk_full."), warnings.end());
}

TEST(UpdateServiceRulesTest, FileNamesProgressAndResults) {
  const std::array<std::tuple<const char*, const char*, const char*>, 4> names{{
      {"https://s/b/App%20Setup%201.2.3.tar.gz", "ABCDEF0123456789", "App Setup 1.2.3-abcdef012345.tar.gz"},
      {"https://s/b/", "abc", "OvelinDareduzivUpdate-000000000abc.tar.gz"},
      {"https://s/b/a%0Ab%00c%3F.tar.gz", "abc", "a_b_c_-000000000abc.tar.gz"},
      {"https://s/b/x.tar.gz", "../../etc/passwd", "x-______etc_pa.tar.gz"},
  }};
  for (const auto& [url, sha, name] : names) {
    EXPECT_EQ(buildInstallerFileName(UpdateInfo({.downloadUrl = toText(url), .sha256 = toText(sha)})), name) << url;
  }
  EXPECT_EQ(installerProgressPercent(5, 100), 5);
  EXPECT_EQ(installerProgressPercent(1, 0), 0);
  EXPECT_EQ(formatMegabytes(1048576), "1.0");
  EXPECT_EQ(formatMegabytes(3145728), "3.0");
  EXPECT_EQ(formatMegabytes(0), "0.0");
  const InstallerResult success = parseInstallerResult("success|2.4.0|stopped=helper\n");
  EXPECT_EQ(success.status, "success");
  EXPECT_EQ(success.detail, "2.4.0");
  EXPECT_EQ(success.stoppedSummary, "helper");
  EXPECT_EQ(parseInstallerResult("skipped|overlapping").stoppedSummary, "unknown");
  // The download-failure classification: an HTTP error by its kind,
  // anything else download_failed.
  const auto http = [](TransportErrorType type, std::optional<int> status = std::nullopt) {
    return std::make_exception_ptr(HttpError({.method = "GET", .path = "/p", .status = status, .body = {},
                                              .type = type, .message = "x"}));
  };
  const std::array<std::pair<std::exception_ptr, const char*>, 10> codes{{
      {http(TransportErrorType::connectionTimeout), "download_timeout"},
      {http(TransportErrorType::sendTimeout), "download_timeout"},
      {http(TransportErrorType::receiveTimeout), "download_timeout"},
      {http(TransportErrorType::badResponse, 404), "download_http_404"},
      {http(TransportErrorType::badResponse), "download_http_unknown"},
      {http(TransportErrorType::badCertificate), "download_tls_failed"},
      {http(TransportErrorType::connectionError), "download_unreachable"},
      {http(TransportErrorType::cancelled), "download_cancelled"},
      {http(TransportErrorType::other), "download_failed"},
      {std::make_exception_ptr(std::runtime_error("disk")), "download_failed"},
  }};
  for (const auto& [error, code] : codes) EXPECT_EQ(downloadFailureCode(error), code) << code;
}

// The offered update's stored form: the four required keys, the others
// missing or null; any number a size, truncated; a value of the wrong kind
// fails the whole read.
TEST(UpdateServiceRulesTest, AnUpdateInfoIsReadFromItsJsonOrNotAtAll) {
  struct Case {
    const char* json;
    std::optional<std::int64_t> size;  // none: the read fails
    bool critical;
  };
  const std::array cases{
      Case{R"({"version":"1.1.0","downloadUrl":"u","sha256":"s","size":1024.9})", 1024, false},
      Case{R"({"version":"1.1.0","downloadUrl":"u","sha256":"s","size":0,"isCritical":null,"releaseNotes":null})", 0,
           false},
      Case{R"({"version":"1.1.0","downloadUrl":"u","sha256":"s","size":-1,"isCritical":true})", -1, true},
      Case{R"({"version":"1.1.0","downloadUrl":"u","sha256":"s"})", std::nullopt, false},
      Case{R"({"version":"1.1.0","downloadUrl":"u","sha256":"s","size":"12"})", std::nullopt, false},
      Case{R"({"version":"1.1.0","downloadUrl":"u","sha256":"s","size":1,"isCritical":"yes"})", std::nullopt, false},
      Case{R"({"version":"1.1.0","downloadUrl":"u","sha256":"s","size":1,"minimumVersion":7})", std::nullopt, false},
      Case{R"({"version":"1.1.0","downloadUrl":"u","sha256":"s","size":1e300})", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const std::optional<UpdateInfo> read = updateInfoFromJson(base::parse_json(c.json));
    ASSERT_EQ(read.has_value(), c.size.has_value()) << c.json;
    if (!read) continue;
    EXPECT_EQ(read.value()->size, *c.size) << c.json;
    EXPECT_EQ(read.value()->isCritical, c.critical) << c.json;
    EXPECT_EQ(updateInfoFromJson(toJson(*read)), read) << c.json;
  }
  const UpdateInfo written({.version = U"1.1.0", .downloadUrl = U"u", .sha256 = U"s", .size = 3});
  EXPECT_EQ(toJson(written).dump(),
            R"({"version":"1.1.0","downloadUrl":"u","sha256":"s","size":3,"releaseNotes":null,"isCritical":false,)"
            R"("minimumVersion":null})");
}

TEST(UpdateServiceRulesTest, ProgressIsLoggedOncePerTenPercentAndAtTheEnd) {
  struct Step {
    std::int64_t received;
    std::int64_t total;
    bool logged;
  };
  // One attempt's reports in order, each after the one before.
  const std::array steps{Step{5, 100, false}, Step{9, 100, false}, Step{10, 100, true},  Step{15, 100, false},
                         Step{19, 100, false}, Step{20, 100, true}, Step{64, 100, true},  Step{100, 100, true},
                         Step{7, 0, false},    Step{7, -1, false}};
  int last = -1;
  for (const Step& step : steps) {
    EXPECT_EQ(progressLineDue(step.received, step.total, last), step.logged) << step.received << "/" << step.total;
    if (step.total > 0) last = installerProgressPercent(step.received, step.total);
  }
  // A body of one report is logged whole.
  EXPECT_TRUE(progressLineDue(3, 3, -1));
}

}  // namespace
}  // namespace app

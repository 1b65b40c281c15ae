/*
 * Drives UpdaterServiceCore with a scripted clock, factory and hand-off, over real sockets and
 * files in a temporary folder. Some tests call HandleRequest on the test's own thread and compare
 * the formatted reply; others let RunningCore run the core's loop on a second thread and watch it
 * through the socket or Snapshot. A target request starts an attempt, the scripted steps bring it
 * to installing, and a write to the script's eventfd ends it. The core works on the fixture's log,
 * stop event, clock and factory, so these must outlive it.
 */
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "updater/service/updater_service_core.h"
#include "updater/tests/support/temp_folder.h"
#include "updater/tests/support/wait_until.h"

namespace ovelin::updater {
namespace {

namespace fs = std::filesystem;
using testing::ReadWhole;
using testing::WriteWhole;

// Time stands still unless a test stores a new value, so the ages of status records computed from
// it are exact. The value is atomic because the core may read it on its own thread.
struct FixedClock : Clock {
  std::atomic<std::int64_t> now{1'800'000'000};
  std::int64_t Now() override { return now; }
};

// Steps of one attempt as the test scripts them; the hand-off ends when the
// test sets its event.
struct ScriptedAttempt final : ServiceStagingAttempt, PackageDownloader, PackageVerifier, PackageInstaller {
  // The default results carry an attempt through to installing; a test changes a field before its
  // request to script another course.
  struct Script {
    StepResult download{0, "", ""};
    VerifyResult verify{true, "", ""};
    StepResult install{1, "", "setup_pid_1"};
    int exit_code = 0;
    // An eventfd with a count of 0 is not readable, so a core waiting on it sees no end of the
    // setup until the test writes to it.
    posix::UniqueFd ended{::eventfd(0, EFD_CLOEXEC)};
    // Counted in Create and read by the test's thread, hence atomic.
    std::atomic<int> attempts{0};
    // A plain string: the test reads it after the core has reported installing, which comes after
    // Download has returned.
    std::string downloaded_url;
  };
  // Refers to the script and not to the attempt, so it stays usable when the attempt that gave it
  // out is gone.
  struct HandOff final : InstallHandOff {
    explicit HandOff(Script& s) : script(s) {}
    // The descriptor is lent: the script's UniqueFd keeps owning it and closes it.
    int WaitDescriptor() override { return script.ended.get(); }
    int ExitCode() override { return script.exit_code; }
    Script& script;
  };
  // One object plays the downloader, the verifier and the installer, so the references handed out
  // below are valid as long as the attempt itself.
  explicit ScriptedAttempt(Script& s) : script(s) {}
  PackageDownloader& Downloader() override { return *this; }
  PackageVerifier& Verifier() override { return *this; }
  PackageInstaller& Installer() override { return *this; }
  std::unique_ptr<InstallHandOff> TakeHandOff() override { return std::make_unique<HandOff>(script); }
  StepResult Download(const std::string& url, const std::string&) override {
    script.downloaded_url = url;
    return script.download;
  }
  VerifyResult Verify(const StagingRequest&) override { return script.verify; }
  StepResult Install(const StagingRequest&) override { return script.install; }
  Script& script;
};

// The attempts made here share one script, which lives in the factory: what a test sets there
// reaches the next attempt, and what an attempt recorded can still be read after it is destroyed.
struct ScriptedFactory final : ServiceStagingFactory {
  ScriptedAttempt::Script script;
  // The job, the string and the flag are ignored; the outcome comes from the script alone.
  std::unique_ptr<ServiceStagingAttempt> Create(const StagingJob&, const std::string&, const std::atomic<bool>*) override {
    ++script.attempts;
    return std::make_unique<ScriptedAttempt>(script);
  }
};

bool WaitFor(const std::function<bool()>& condition) { return testing::WaitUntil(condition); }

// Runs a core on a thread of its own; stops and joins it however the test
// ends.
class RunningCore {
 public:
  // The core is captured by reference and runs at once, so it must be declared before this object
  // and outlive it.
  RunningCore(UpdaterServiceCore& core, posix::StopEvent& stop) : stop_(stop), thread_([&core] { core.Run(); }) {}
  ~RunningCore() { Stop(); }
  // Can be called early and again by the destructor: the second time the thread is no longer
  // joinable and only the event is set once more.
  void Stop() {
    stop_.Set();
    if (thread_.joinable()) thread_.join();
  }

 private:
  // Declared before thread_ so that it is initialised before the thread starts.
  posix::StopEvent& stop_;
  std::thread thread_;
};

// dir_ comes first among the members because log_ takes its path from it; being destroyed last,
// the folder is still there when the others go.
class ServiceCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "root/app/1.0.0");
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "run");
    // Names the same version as running_version in CoreSetup, so a core made without a status
    // record starts idle.
    WriteWhole(dir_ / "root/current", "1.0.0\n");
  }

  // Builds a fresh setup on each call, so a test can change fields for a second core without
  // touching the first.
  ServiceSetup CoreSetup() {
    ServiceSetup setup;
    setup.install_root = dir_ / "root";
    setup.running_version = {1, 0, 0};
    setup.data_folder = dir_ / "data";
    setup.socket = posix::UpdaterSocketPaths(dir_ / "run");
    // A callback and not a value: RepliesTable turns the policy on after its core was made, and
    // the next request sees it.
    setup.policy_disables = [this] { return policy_disabled_.load(); };
    setup.storage_base = "https://storage.example.test/";
    setup.enterprise_bucket = "enterprise";
    return setup;
  }

  // The constructor already reads data/status.json and clears old packages, without Run. A test
  // that needs such files must write them before this call.
  std::unique_ptr<UpdaterServiceCore> MakeCore() {
    return std::make_unique<UpdaterServiceCore>(CoreSetup(), log_, stop_, clock_, factory_);
  }

  // Goes past the socket and hands the line straight to the core. The peer's second field is its
  // user id, by default the one the test runs as, which also owns the files the test makes.
  std::string Ask(UpdaterServiceCore& core, const std::string& line, posix::PeerIdentity peer = {1, ::geteuid()}) {
    return FormatPipeReply(core.HandleRequest(line, peer));
  }

  testing::TempFolder dir_;
  UpdaterLog log_{dir_ / "data"};
  posix::StopEvent stop_;
  FixedClock clock_;
  ScriptedFactory factory_;
  std::atomic<bool> policy_disabled_{false};
};

TEST_F(ServiceCoreTest, ServesStatusAndATargetOverTheSocketUntilStaged) {
  auto core = MakeCore();
  RunningCore running(*core, stop_);
  const auto trusted = [](const posix::PeerIdentity&) { return true; };
  const std::string socket = dir_ / "run/ovelin_dareduziv/updater.sock";
  std::string error;
  std::optional<std::string> reply;
  // The socket appears some time after the core's thread starts, so the first request is repeated
  // until it is answered; the lambda keeps the last reply for the check below.
  ASSERT_TRUE(WaitFor([&] { return (reply = posix::SocketRequest(socket, "status\n", 5000, trusted, &error)).has_value(); }))
      << error;
  EXPECT_EQ(*reply, "{\"ok\":true,\"protocol\":1,\"service_version\":\"1.0.0\",\"state\":\"idle\"}\n");

  // A line ending in CR LF is taken like one ending in LF. The reply still says idle, with the
  // decision to start: it describes the state before the attempt begins.
  reply = posix::SocketRequest(socket, "target 1.1.0 required\r\n", 5000, trusted, &error);
  ASSERT_TRUE(reply) << error;
  EXPECT_EQ(*reply,
            "{\"ok\":true,\"protocol\":1,\"service_version\":\"1.0.0\",\"state\":\"idle\",\"urgency\":\"required\","
            "\"decision\":\"start\"}\n");
  // installing is reached on the scripted results alone, and stays until the eventfd is written.
  ASSERT_TRUE(WaitFor([&] { return core->Snapshot().state == UpdaterState::installing; }));
  EXPECT_EQ(factory_.script.downloaded_url,
            "https://storage.example.test/enterprise/dareduziv/enterprise/1.1.0/manifest.json");
  // The same target during an attempt joins it and starts no other, which the count of 1 at the
  // end confirms.
  reply = posix::SocketRequest(socket, "target 1.1.0 required\n", 5000, trusted, &error);
  ASSERT_TRUE(reply) << error;
  EXPECT_NE(reply->find("\"state\":\"installing\",\"target_version\":\"1.1.0\""), std::string::npos) << *reply;
  EXPECT_NE(reply->find("\"decision\":\"in_progress\""), std::string::npos);

  // The setup points "current" at the target and ends.
  WriteWhole(dir_ / "root/current", "1.1.0\n");
  // An eventfd takes writes of exactly 8 bytes; adding 1 to its count makes it readable.
  const std::uint64_t one = 1;
  ASSERT_EQ(::write(factory_.script.ended.get(), &one, sizeof one), 8);
  ASSERT_TRUE(WaitFor([&] { return core->Snapshot().state == UpdaterState::staged; }));
  EXPECT_NE(ReadWhole(dir_ / "data/status.json").find("\"state\":\"staged\",\"mode\":\"service\""), std::string::npos);
  // The service still runs as 1.0.0, yet 1.1.0 counts as installed, so no further attempt is made.
  reply = posix::SocketRequest(socket, "target 1.1.0 eager\n", 5000, trusted, &error);
  ASSERT_TRUE(reply) << error;
  EXPECT_NE(reply->find("\"decision\":\"already_installed\""), std::string::npos);

  // The core's thread must be joined before the log is read, or its last line might not be written
  // yet.
  running.Stop();
  EXPECT_EQ(factory_.script.attempts, 1);
  const std::string log = ReadWhole(dir_ / "data/updater.log");
  EXPECT_NE(log.find(" service 1.0.0 started, status idle, releases from gs://enterprise/dareduziv/enterprise/\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("target 1.1.0 required: start\r\n"), std::string::npos);
  EXPECT_NE(log.find("attempt at 1.1.0: installing\r\n"), std::string::npos);
  EXPECT_NE(log.find("setup for 1.1.0 exited 0: staged\r\n"), std::string::npos);
  EXPECT_TRUE(log.ends_with("service stopped\r\n"));
}

TEST_F(ServiceCoreTest, ASecondServiceWaitsForTheSocket) {
  auto core = MakeCore();
  RunningCore running(*core, stop_);
  std::string error;
  ASSERT_TRUE(WaitFor([&] {
    return posix::SocketRequest(dir_ / "run/ovelin_dareduziv/updater.sock", "status\n", 5000,
                                [](const posix::PeerIdentity&) { return true; }, &error)
        .has_value();
  }));
  // The second core has its own stop event, log and data folder, but the socket path of the first,
  // so the socket is the thing they compete for.
  posix::StopEvent second_stop;
  UpdaterLog second_log(dir_.path());
  ServiceSetup setup = CoreSetup();
  setup.data_folder = dir_.path();
  setup.timings.socket_retry_ms = 10;
  UpdaterServiceCore second(setup, second_log, second_stop, clock_, factory_);
  RunningCore second_running(second, second_stop);
  // 98 is EADDRINUSE on Linux. The line is looked for in dir_ itself, where second_log writes, and
  // not in the first core's data folder.
  EXPECT_TRUE(WaitFor([&] { return ReadWhole(dir_ / "updater.log").find("pipe: bind:98") != std::string::npos; }));
}

TEST_F(ServiceCoreTest, RepliesTable) {
  auto core = MakeCore();
  // Commands are matched by case: the upper-case word is a bad request.
  EXPECT_EQ(Ask(*core, "STATUS\n"),
            "{\"ok\":false,\"protocol\":1,\"error\":\"bad_request\",\"service_version\":\"1.0.0\",\"state\":\"idle\"}\n");
  EXPECT_NE(FormatPipeReply(core->HandleRequest(std::nullopt, {1, 0})).find("bad_request"), std::string::npos);
  // 0.9.0 is below the running 1.0.0, so it is refused and the state stays idle.
  EXPECT_EQ(Ask(*core, "target 0.9.0 eager\n"),
            "{\"ok\":false,\"protocol\":1,\"error\":\"downgrade_refused\",\"service_version\":\"1.0.0\","
            "\"state\":\"idle\",\"urgency\":\"eager\",\"decision\":\"downgrade_refused\"}\n");
  EXPECT_NE(Ask(*core, "user_download /tmp/x/OvelinDareduziv-1.1.0.tar.gz\n").find("no_pending_user_download"),
            std::string::npos);
  EXPECT_NE(Ask(*core, "user_download_failed 1.1.0 failed\n").find("no_pending_user_download"), std::string::npos);
  // With the policy on, the user_download line that was answered no_pending_user_download above is
  // answered disabled_by_policy, so the policy is looked at first. A status request is still
  // served.
  policy_disabled_ = true;
  EXPECT_EQ(Ask(*core, "target 1.1.0 eager\n"),
            "{\"ok\":false,\"protocol\":1,\"error\":\"disabled_by_policy\",\"service_version\":\"1.0.0\","
            "\"state\":\"idle\",\"urgency\":\"eager\"}\n");
  EXPECT_NE(Ask(*core, "user_download /tmp/x/OvelinDareduziv-1.1.0.tar.gz\n").find("disabled_by_policy"),
            std::string::npos);
  EXPECT_EQ(Ask(*core, "status\n").find("error"), std::string::npos);
}

TEST_F(ServiceCoreTest, UserDownloadsAreTakenOnlyFromThePeersOwnRegularFiles) {
  // The record must be on disk before MakeCore, which takes the waiting target 1.1.0 from it.
  StatusRecord waiting;
  waiting.state = UpdaterState::needs_user_download;
  waiting.mode = StatusMode::service;
  waiting.target_version = AppVersion{1, 1, 0};
  waiting.detail = "download_blocked";
  waiting.updated_at = clock_.now;
  WriteWhole(dir_ / "data/status.json", FormatStatusJson(waiting));
  auto core = MakeCore();
  fs::create_directories(dir_ / "user");
  const std::string package = dir_ / "user/OvelinDareduziv-Enterprise-1.1.0.tar.gz";
  WriteWhole(dir_ / "user/real.tar.gz", "package");
  // The link leads to a regular file of the right owner and the signature is present, so being a
  // link is the one reason left to refuse it.
  fs::create_symlink(dir_ / "user/real.tar.gz", package);
  WriteWhole(package + ".sig", std::string(64, 's'));
  EXPECT_NE(Ask(*core, "user_download " + package + "\n").find("user_download_unreadable"), std::string::npos);
  fs::remove(package);
  WriteWhole(package, "package");
  // The file belongs to the test's user while the peer claims the next user id, so the owner does
  // not match.
  EXPECT_NE(Ask(*core, "user_download " + package + "\n", {1, ::geteuid() + 1}).find("user_download_unreadable"),
            std::string::npos);
  fs::remove(package + ".sig");
  EXPECT_NE(Ask(*core, "user_download " + package + "\n").find("user_download_unreadable"), std::string::npos);
  WriteWhole(package + ".sig", std::string(64, 's'));
  const std::string reply = Ask(*core, "user_download " + package + "\n");
  EXPECT_EQ(reply.find("error"), std::string::npos) << reply;
  // No thread runs this core's loop, so the state has not moved on; the request itself has copied
  // the package and its signature to the core's own path.
  EXPECT_NE(reply.find("\"state\":\"needs_user_download\""), std::string::npos);
  EXPECT_EQ(ReadWhole(core->UserDownloadPath({1, 1, 0})), "package");
  EXPECT_EQ(ReadWhole(core->UserDownloadPath({1, 1, 0}) + ".sig"), std::string(64, 's'));
}

TEST_F(ServiceCoreTest, AReportedUserDownloadFailureFailsTheWaitingTarget) {
  StatusRecord waiting;
  waiting.state = UpdaterState::needs_user_download;
  waiting.target_version = AppVersion{1, 1, 0};
  WriteWhole(dir_ / "data/status.json", FormatStatusJson(waiting));
  auto core = MakeCore();
  // The reported version must be the waiting one: 1.2.0 is refused and leaves 1.1.0 waiting, so
  // the next report still finds it.
  EXPECT_NE(Ask(*core, "user_download_failed 1.2.0 unreachable\n").find("no_pending_user_download"),
            std::string::npos);
  const std::string reply = Ask(*core, "user_download_failed 1.1.0 unreachable\n");
  EXPECT_NE(reply.find("\"ok\":true"), std::string::npos);
  // The failure code is the reported reason after user_download_, here unreachable.
  EXPECT_NE(reply.find("\"state\":\"failed\",\"target_version\":\"1.1.0\",\"failure_code\":\"user_download_unreachable\""),
            std::string::npos)
      << reply;
}

// A record left installing waits at start for 1800 s from its last change,
// even when no setup holds the root's lock any more; past them the install
// has not landed.
TEST_F(ServiceCoreTest, StartSettlesAnInstallOnlyAfterItsLandingWindow) {
  StatusRecord installing;
  installing.state = UpdaterState::installing;
  installing.target_version = AppVersion{1, 1, 0};
  // 10 s old, well inside the window of 1800 s.
  installing.updated_at = clock_.now - 10;
  WriteWhole(dir_ / "data/status.json", FormatStatusJson(installing));
  {
    // Scoped so that this core is gone before the record is rewritten and a second core reads it.
    auto core = MakeCore();
    EXPECT_EQ(core->Snapshot().state, UpdaterState::installing);
    EXPECT_NE(Ask(*core, "target 1.1.0 eager\n").find("in_progress"), std::string::npos);
  }
  // Exactly the window's length ago: the limit itself already counts as past.
  installing.updated_at = clock_.now - kInstallLandingWindowSeconds;
  WriteWhole(dir_ / "data/status.json", FormatStatusJson(installing));
  auto core = MakeCore();
  EXPECT_EQ(core->Snapshot().state, UpdaterState::failed);
  EXPECT_EQ(core->Snapshot().failure_code, "install_did_not_land");
  // The record written above sets neither the mode nor the updater's version; the core fills both
  // in when it settles the install.
  EXPECT_EQ(core->Snapshot().mode, StatusMode::service);
  EXPECT_EQ(core->Snapshot().updater_version, "1.0.0");
}

TEST_F(ServiceCoreTest, PackagesLeftInTheDataFolderAreRemovedAtStart) {
  WriteWhole(dir_ / "data/OvelinDareduziv-Enterprise-1.1.0.tar.gz", "x");
  WriteWhole(dir_ / "data/OvelinDareduziv-Enterprise-1.1.0.tar.gz.sig", "x");
  // A file whose name is not a package's must survive the clearing.
  WriteWhole(dir_ / "data/keep.txt", "x");
  auto core = MakeCore();
  EXPECT_FALSE(fs::exists(dir_ / "data/OvelinDareduziv-Enterprise-1.1.0.tar.gz"));
  EXPECT_FALSE(fs::exists(dir_ / "data/OvelinDareduziv-Enterprise-1.1.0.tar.gz.sig"));
  EXPECT_TRUE(fs::exists(dir_ / "data/keep.txt"));
  EXPECT_TRUE(core->leftovers().empty());
}

TEST_F(ServiceCoreTest, AFailedInstallerIsRecordedAndBacksOff) {
  // Set before the attempt starts, because the hand-off reads it when the setup ends.
  factory_.script.exit_code = 4;
  auto core = MakeCore();
  // Asked before the loop runs: the decision is made in HandleRequest, and the attempt begins once
  // RunningCore starts the core.
  EXPECT_NE(Ask(*core, "target 1.1.0 eager\n").find("start"), std::string::npos);
  RunningCore running(*core, stop_);
  ASSERT_TRUE(WaitFor([&] { return core->Snapshot().state == UpdaterState::installing; }));
  const std::uint64_t one = 1;
  ASSERT_EQ(::write(factory_.script.ended.get(), &one, sizeof one), 8);
  ASSERT_TRUE(WaitFor([&] { return core->Snapshot().state == UpdaterState::failed; }));
  EXPECT_EQ(core->Snapshot().failure_code, "installer_exit_4");
  // The failure was recorded at the same standing clock time, so the same target is put off
  // instead of started again.
  EXPECT_NE(Ask(*core, "target 1.1.0 eager\n").find("backing_off"), std::string::npos);
}

}  // namespace
}  // namespace ovelin::updater

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "updater/modes/updater_modes.h"
#include "updater/pipe/updater_socket.h"
#include "updater/policy/installation_settings.h"
#include "updater/status/status_record.h"
#include "updater/tests/support/http_test_server.h"
#include "updater/tests/support/temp_folder.h"
#include "updater/tests/support/test_package.h"
#include "updater/tests/support/wait_until.h"

namespace ovelin::updater {
namespace {

namespace fs = std::filesystem;
using testing::ReadWhole;
using testing::WriteWhole;

struct CountingModes final : UpdaterModes {
  std::vector<std::string> calls;
  int RunUser(const UpdaterOptions&) override { return Note("user"); }
  int RunEnterpriseDownload(const UpdaterOptions&) override { return Note("enterprise"); }
  int RunService() override { return Note("service"); }
  int RegisterService() override { return Note("register"); }
  int UnregisterService() override { return Note("unregister"); }
  int Note(std::string name) {
    calls.push_back(std::move(name));
    return 40 + static_cast<int>(calls.size());
  }
};

TEST(UpdaterModes, DispatchAndNames) {
  CountingModes modes;
  EXPECT_EQ(RunUpdaterCommandLine({"--service"}, modes, "https://b/", "u"), 41);
  EXPECT_EQ(RunUpdaterCommandLine({"--user", "--enterprise-download", "--version", "1.2.3"}, modes, "https://b/", "u"),
            42);
  EXPECT_EQ(RunUpdaterCommandLine({}, modes, "https://b/", "u"), 2);
  EXPECT_EQ(RunUpdaterCommandLine({"--bogus"}, modes, "https://b/", "u"), 2);
  EXPECT_EQ(modes.calls, (std::vector<std::string>{"service", "enterprise"}));
  EXPECT_EQ(Fnv1aHex(""), "cbf29ce484222325");
  EXPECT_EQ(Fnv1aHex("a"), "af63dc4c8601ec8c");
  EXPECT_NE(UserModeLockName("/opt/A"), UserModeLockName("/opt/a"));
  const auto install = LocateRunningInstall("/opt/o/app/2.1.0/ovelin_dareduziv_updater");
  ASSERT_TRUE(install);
  EXPECT_EQ(install->root, "/opt/o");
  EXPECT_EQ(install->version, (AppVersion{2, 1, 0}));
}

// An install root at 1.0.0 with the built updater and setup in its version
// folder, and private XDG folders for the run.
class UpdaterProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ + "/app/1.0.0");
    fs::copy_file(UPDATER_PROGRAM, root_ + "/app/1.0.0/ovelin_dareduziv_updater");
    fs::copy_file(SETUP_PROGRAM, root_ + "/app/1.0.0/ovelin_dareduziv_setup");
    WriteWhole(root_ + "/app/1.0.0/.complete", "");
    WriteWhole(root_ + "/current", "1.0.0\n");
    for (const char* folder : {"run", "state", "data", "config", "home"}) fs::create_directories(dir_ / folder);
    fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  }

  pid_t Start(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& extra_env = {}, rlim_t file_size_limit = RLIM_INFINITY) {
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + (dir_ / "run"), "XDG_STATE_HOME=" + (dir_ / "state"),
                                    "XDG_DATA_HOME=" + (dir_ / "data"), "XDG_CONFIG_HOME=" + (dir_ / "config"),
                                    "XDG_CONFIG_DIRS=" + (dir_ / "config"), "HOME=" + (dir_ / "home"),
                                    "PATH=/usr/bin:/bin"};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    // The service runs under the service manager, which names its socket;
    // nothing listens there unless a test binds it.
    const bool service = std::find(args.begin(), args.end(), "--service") != args.end();
    const bool named = std::any_of(env.begin(), env.end(), [](const std::string& e) { return e.starts_with("NOTIFY_SOCKET="); });
    if (service && !named && !by_hand_) env.push_back("NOTIFY_SOCKET=" + (dir_ / "manager.sock"));
    const pid_t child = ::fork();
    if (child == 0) {
      std::vector<std::string> all = {program};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv, envp;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      for (auto& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      const rlimit limit{file_size_limit, file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      if (!stderr_path_.empty()) {
        const int err = ::open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (err >= 0) ::dup2(err, 2);
      }
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    return child;
  }

  static int Wait(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  int Run(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& extra_env = {}) {
    return Wait(Start(program, args, extra_env));
  }

  testing::TempFolder dir_;
  std::string root_ = dir_ / "root";
  std::string updater_ = root_ + "/app/1.0.0/ovelin_dareduziv_updater";
  // Where a started program's standard error goes; the test's own when empty.
  std::string stderr_path_;
  // The service started as a user would start it, without a service manager.
  bool by_hand_ = false;
};

// The service manager's notification socket as a service sees it
// ($NOTIFY_SOCKET): the datagrams the service sends, read as they come.
class NotifyListener {
 public:
  explicit NotifyListener(std::string path) : path_(std::move(path)) {
    fd_ = posix::UniqueFd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    bound_ = ::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  bool bound() const { return bound_; }
  std::string Variable() const { return "NOTIFY_SOCKET=" + path_; }
  // The next datagram within `bound`; none when nothing came.
  std::optional<std::string> Next(std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    pollfd ready{fd_.get(), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(bound.count())) != 1) return std::nullopt;
    char buffer[4096];
    const ssize_t got = ::recv(fd_.get(), buffer, sizeof buffer, 0);
    if (got < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(got));
  }

 private:
  std::string path_;
  posix::UniqueFd fd_;
  bool bound_ = false;
};

// Started by hand, without the service manager's socket, the service ends
// at once with 1, also in an install layout, and makes nothing.
TEST_F(UpdaterProgramTest, StartedByHandTheServiceEndsAtOnce) {
  by_hand_ = true;
  const pid_t service = Start(updater_, {"--service"});
  int status = 0;
  const bool ended = testing::WaitUntil([&] { return ::waitpid(service, &status, WNOHANG) == service; });
  if (!ended) {
    ::kill(service, SIGKILL);
    Wait(service);
    FAIL() << "the service ran without the service manager";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_FALSE(fs::exists(dir_ / "run/ovelin_dareduziv"));
  EXPECT_FALSE(fs::exists(dir_ / "state/OvelinDareduziv"));
}

TEST_F(UpdaterProgramTest, ExitCodesOutsideAnInstallLayout) {
  EXPECT_EQ(Run(UPDATER_PROGRAM, {"--register-service"}), 3);
  EXPECT_EQ(Run(UPDATER_PROGRAM, {"--service"}), 1);
  EXPECT_EQ(Run(UPDATER_PROGRAM, {"--user", "--enterprise-download", "--version", "1.2.3"}), 3);
  EXPECT_EQ(Run(UPDATER_PROGRAM, {"--unregister-service"}), 0);
  EXPECT_EQ(Run(UPDATER_PROGRAM, {"--service", "--service"}), 2);
  EXPECT_FALSE(fs::exists(dir_ / "config/systemd"));
}

TEST_F(UpdaterProgramTest, TheServiceAnswersAndStopsOnSigterm) {
  const pid_t service = Start(updater_, {"--service"});
  const std::string socket = dir_ / "run/ovelin_dareduziv/updater.sock";
  std::string error;
  std::optional<std::string> reply;
  testing::WaitUntil(
      [&] { return (reply = posix::SocketRequest(socket, "status\n", 5000, posix::IsTrustedUpdaterServer, &error)).has_value(); });
  ASSERT_TRUE(reply) << error;
  EXPECT_EQ(*reply, "{\"ok\":true,\"protocol\":1,\"service_version\":\"1.0.0\",\"state\":\"idle\"}\n");
  reply = posix::SocketRequest(socket, "target 0.9.0 eager\n", 5000, posix::IsTrustedUpdaterServer, &error);
  ASSERT_TRUE(reply) << error;
  EXPECT_NE(reply->find("\"error\":\"downgrade_refused\""), std::string::npos);
  ::kill(service, SIGTERM);
  EXPECT_EQ(Wait(service), 0);
  const std::string data = dir_ / "state/OvelinDareduziv/Updater";
  EXPECT_NE(ReadWhole(data + "/status.json").find("\"mode\":\"service\""), std::string::npos);
  EXPECT_TRUE(ReadWhole(data + "/updater.log").ends_with("service stopped\r\n"));
}

// A service that cannot make its data folder (here the parent folder is a
// link, never followed) has no log to write to: it says why on standard
// error and in the service manager's status, with its own code 2 as the
// manager's EXIT_STATUS, and exits 1 (2 is the refused command line's).
TEST_F(UpdaterProgramTest, AServiceThatCannotStartSaysWhy) {
  fs::create_directories(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "state/OvelinDareduziv");
  NotifyListener manager(dir_ / "notify");
  ASSERT_TRUE(manager.bound());
  stderr_path_ = dir_ / "service.err";
  EXPECT_EQ(Run(updater_, {"--service"}, {manager.Variable()}), 1);
  const std::string line = "the data folder in " + (dir_ / "state/OvelinDareduziv") +
                           " could not be prepared (secure_parent:" + std::to_string(ENOTDIR) + ")";
  EXPECT_EQ(ReadWhole(stderr_path_), "service: not started: " + line + "\n");
  EXPECT_EQ(manager.Next(), "STATUS=Not started: " + line + "\nEXIT_STATUS=2");
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));

  // The same start outside an install root.
  fs::remove(stderr_path_);
  EXPECT_EQ(Run(UPDATER_PROGRAM, {"--service"}, {manager.Variable()}), 1);
  EXPECT_EQ(ReadWhole(stderr_path_),
            "service: not started: " + std::string(UPDATER_PROGRAM) + " lies in no version folder of an install\n");
  const std::string outside = manager.Next().value_or("");
  EXPECT_TRUE(outside.starts_with("STATUS=Not started: ")) << outside;
  EXPECT_TRUE(outside.ends_with("\nEXIT_STATUS=1")) << outside;
}

// The unit restarts a failed service after 60 s; from the second failure
// within a day on, the service waits 540 s more before it starts, and a
// stop meanwhile ends it at once.
TEST_F(UpdaterProgramTest, RepeatedFailuresWaitTenMinutesBeforeTheServiceStarts) {
  fs::create_directories(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "state/OvelinDareduziv");
  NotifyListener manager(dir_ / "notify");
  ASSERT_TRUE(manager.bound());
  stderr_path_ = dir_ / "service.err";
  const std::string record = dir_ / "run/ovelin_dareduziv/service-run";
  EXPECT_EQ(Run(updater_, {"--service"}, {manager.Variable()}), 1);
  EXPECT_TRUE(ReadWhole(record).starts_with("running=1 failures=0 ")) << ReadWhole(record);
  EXPECT_EQ(Run(updater_, {"--service"}, {manager.Variable()}), 1);
  EXPECT_TRUE(ReadWhole(record).starts_with("running=1 failures=1 ")) << ReadWhole(record);
  EXPECT_TRUE(manager.Next().value_or("").starts_with("STATUS=Not started: "));
  EXPECT_TRUE(manager.Next().value_or("").starts_with("STATUS=Not started: "));

  const pid_t waiting = Start(updater_, {"--service"}, {manager.Variable()});
  EXPECT_EQ(manager.Next(), "EXTEND_TIMEOUT_USEC=630000000\nSTATUS=Waiting 540 s before starting again, after 2 "
                            "failures within a day");
  ::kill(waiting, SIGTERM);
  EXPECT_EQ(Wait(waiting), 0);
  EXPECT_TRUE(ReadWhole(record).starts_with("running=0 failures=2 ")) << ReadWhole(record);
  EXPECT_NE(ReadWhole(stderr_path_).find("service: waiting 540 s before starting again, after 2 failures within a "
                                         "day\n"),
            std::string::npos);

  // Repaired, the next start runs at once (the last run ended cleanly) and
  // its clean stop is noted too.
  fs::remove(dir_ / "state/OvelinDareduziv");
  const pid_t service = Start(updater_, {"--service"}, {manager.Variable()});
  EXPECT_EQ(manager.Next(), "READY=1");
  ::kill(service, SIGTERM);
  EXPECT_EQ(Wait(service), 0);
  EXPECT_TRUE(ReadWhole(record).starts_with("running=0 failures=2 ")) << ReadWhole(record);
}

TEST_F(UpdaterProgramTest, TheUserStageInstallsTheNextVersion) {
  testing::HttpTestServer storage;
  const std::string package = testing::BuildPackage("1.1.0");
  const std::string bucket = BuiltInstallationSettings().installers_bucket;
  const std::string object = "/" + bucket + "/dareduziv/1.1.0/OvelinDareduziv-Setup-1.1.0.tar.gz";
  storage.Put(object, package);
  storage.Put(object + ".sig", testing::Sign(package));
  const std::vector<std::string> env = {"OVELIN_BACKEND_BASE_URL=" + storage.Origin()};
  const std::string before = ReadWhole(root_ + "/app/1.0.0/ovelin_dareduziv_updater");
  EXPECT_EQ(Run(updater_,
                {"--user", "--version", "1.1.0", "--url", storage.Origin() + object, "--sha256", Sha256Hex(package)},
                env),
            0)
      << ReadWhole(root_ + "/updates/updater.log");
  EXPECT_EQ(ReadWhole(root_ + "/current"), "1.1.0\n");
  EXPECT_TRUE(fs::exists(root_ + "/app/1.1.0/.complete"));
  EXPECT_EQ(ReadWhole(root_ + "/app/1.0.0/ovelin_dareduziv_updater"), before);
  const auto status = ParseStatusJson(ReadWhole(root_ + "/updates/status.json"));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->state, UpdaterState::staged);
  EXPECT_EQ(status->mode, StatusMode::user);
  EXPECT_FALSE(fs::exists(root_ + "/updates/OvelinDareduziv-Setup-1.1.0.tar.gz"));

  // A digest of another file: nothing installed, the code in status.json.
  const std::string next = testing::BuildPackage("1.2.0");
  storage.Put("/" + bucket + "/dareduziv/1.2.0/p.tar.gz", next);
  storage.Put("/" + bucket + "/dareduziv/1.2.0/p.tar.gz.sig", testing::Sign(next));
  EXPECT_EQ(Run(updater_,
                {"--user", "--version", "1.2.0", "--url", storage.Origin() + "/" + bucket + "/dareduziv/1.2.0/p.tar.gz",
                 "--sha256", Sha256Hex("other")},
                env),
            1);
  EXPECT_EQ(ParseStatusJson(ReadWhole(root_ + "/updates/status.json"))->failure_code, "sha256_mismatch");
  EXPECT_EQ(ReadWhole(root_ + "/current"), "1.1.0\n");
  EXPECT_FALSE(fs::exists(root_ + "/app/1.2.0"));

  // Every attempt cut short: what came of it leaves the install root too.
  const std::string cut_object = "/" + bucket + "/dareduziv/1.3.0/OvelinDareduziv-Setup-1.3.0.tar.gz";
  const std::string third = testing::BuildPackage("1.3.0");
  storage.Put(cut_object, third);
  storage.Put(cut_object + ".sig", testing::Sign(third));
  corvane::tools::StorageFault cut;
  cut.cut_after = 16;
  storage.storage().set_fault(cut_object, cut);
  EXPECT_EQ(Run(updater_,
                {"--user", "--version", "1.3.0", "--url", storage.Origin() + cut_object, "--sha256", Sha256Hex(third)},
                env),
            1);
  EXPECT_EQ(ParseStatusJson(ReadWhole(root_ + "/updates/status.json"))->failure_code, "download_truncated");
  // What the cut attempts brought stays for the next run of this version,
  // which resumes where it ends.
  std::vector<std::string> kept;
  for (const auto& entry : fs::directory_iterator(root_ + "/updates")) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("OvelinDareduziv-Setup-")) kept.push_back(name);
  }
  EXPECT_EQ(kept, std::vector<std::string>{"OvelinDareduziv-Setup-1.3.0.tar.gz.partial"});
  const std::string partial = root_ + "/updates/OvelinDareduziv-Setup-1.3.0.tar.gz.partial";
  const std::size_t brought = fs::exists(partial) ? fs::file_size(partial) : 0;
  ASSERT_GT(brought, 0u);
  storage.storage().clear_fault(cut_object);
  const std::size_t asked_before = storage.storage().requests().size();
  EXPECT_EQ(Run(updater_,
                {"--user", "--version", "1.3.0", "--url", storage.Origin() + cut_object, "--sha256", Sha256Hex(third)},
                env),
            0)
      << ReadWhole(root_ + "/updates/updater.log");
  EXPECT_EQ(ReadWhole(root_ + "/current"), "1.3.0\n");
  const std::vector<std::string> requests = storage.storage().requests();
  const auto first = std::find_if(requests.begin() + static_cast<std::ptrdiff_t>(asked_before), requests.end(),
                                  [&](const std::string& request) {
                                    return request == "GET " + cut_object || request.starts_with("GET " + cut_object + " ");
                                  });
  ASSERT_NE(first, requests.end());
  EXPECT_EQ(*first, "GET " + cut_object + " range=bytes=" + std::to_string(brought) + "-");
  EXPECT_FALSE(fs::exists(partial));
}


class ServiceProgramTest : public UpdaterProgramTest {
 protected:
  void SetUp() override {
    UpdaterProgramTest::SetUp();
    Publish(testing::BuildPackage("1.1.0"));
    before_ = ReadWhole(updater_);
  }

  // The release of 1.1.0: its manifest, package and signature (of
  // `signed_bytes`, the package itself unless told).
  void Publish(const std::string& package, std::optional<std::string> served = {},
               const char* seed = testing::kTestSeed) {
    const auto& settings = BuiltInstallationSettings();
    folder_ = "/" + settings.enterprise_bucket + "/dareduziv/enterprise/1.1.0/";
    package_ = package;
    const std::string package_url = storage_.Origin() + folder_ + "OvelinDareduziv-1.1.0.tar.gz";
    storage_.Put(folder_ + "manifest.json",
                 R"({"schema_version":1,"product":")" + settings.product_id +
                     R"(","install_type":"enterprise","version":"1.1.0","msi":{"upgrade_code":")" +
                     settings.upgrade_code + R"("},"artifacts":{"msi":{"url":")" + package_url +
                     R"(","sha256":")" + Sha256Hex(package_) + R"(","size_bytes":)" +
                     std::to_string(package_.size()) + "}}}");
    storage_.Put(folder_ + "OvelinDareduziv-1.1.0.tar.gz", served.value_or(package_));
    storage_.Put(folder_ + "OvelinDareduziv-1.1.0.tar.gz.sig", testing::Sign(package_, seed));
  }

  // A service for one target: the code the attempt ends with, from its
  // reply and status.json; the installed 1.0.0 left as it was.
  std::string FailedAttempt(rlim_t file_size_limit = RLIM_INFINITY) {
    const pid_t service = Start(updater_, {"--service"}, env_, file_size_limit);
    EXPECT_TRUE(WaitForState("idle"));
    EXPECT_TRUE(Ask("target 1.1.0 required\n"));
    EXPECT_TRUE(WaitForState("failed"));
    const auto reply = Ask("status\n").value_or("");
    ::kill(service, SIGTERM);
    EXPECT_EQ(Wait(service), 0);
    EXPECT_EQ(ReadWhole(root_ + "/current"), "1.0.0\n");
    EXPECT_EQ(ReadWhole(updater_), before_);
    std::vector<std::string> versions;
    for (const auto& item : fs::directory_iterator(root_ + "/app")) versions.push_back(item.path().filename());
    EXPECT_EQ(versions, std::vector<std::string>{"1.0.0"});
    const auto status =
        ParseStatusJson(ReadWhole(dir_ / "state/OvelinDareduziv/Updater/status.json")).value_or(StatusRecord{});
    EXPECT_NE(reply.find("\"failure_code\":\"" + status.failure_code + "\""), std::string::npos) << reply;
    return status.failure_code + (status.detail.empty() ? "" : " " + status.detail);
  }

  std::optional<std::string> Ask(const std::string& line) {
    std::string error;
    return posix::SocketRequest(dir_ / "run/ovelin_dareduziv/updater.sock", line, 5000, posix::IsTrustedUpdaterServer,
                                &error);
  }

  bool WaitForState(const std::string& state) {
    return testing::WaitUntil(
        [&] {
          const auto reply = Ask("status\n");
          return reply && reply->find("\"state\":\"" + state + "\"") != std::string::npos;
        },
        std::chrono::seconds(60));
  }

  testing::HttpTestServer storage_;
  std::string folder_;
  std::string package_;
  std::string before_;
  std::vector<std::string> env_ = {"OVELIN_BACKEND_BASE_URL=" + storage_.Origin()};
};

TEST_F(ServiceProgramTest, ATargetIsDownloadedVerifiedAndInstalled) {
  const pid_t service = Start(updater_, {"--service"}, env_);
  ASSERT_TRUE(WaitForState("idle"));
  const auto reply = Ask("target 1.1.0 required\n");
  ASSERT_TRUE(reply);
  EXPECT_NE(reply->find("\"decision\":\"start\""), std::string::npos) << *reply;
  EXPECT_TRUE(WaitForState("staged"));
  ::kill(service, SIGTERM);
  EXPECT_EQ(Wait(service), 0);
  EXPECT_EQ(ReadWhole(root_ + "/current"), "1.1.0\n");
  EXPECT_TRUE(fs::exists(root_ + "/app/1.1.0/.complete"));
  EXPECT_EQ(ReadWhole(updater_), before_);
  for (const auto& item : fs::directory_iterator(root_ + "/app")) {
    EXPECT_FALSE(item.path().filename().string().starts_with(".incoming")) << item.path();
  }
}

TEST_F(ServiceProgramTest, ABlockedManifestWaitsForTheUsersDownload) {
  storage_.Fail(folder_ + "manifest.json", 403, 1);
  const pid_t service = Start(updater_, {"--service"}, env_);
  ASSERT_TRUE(WaitForState("idle"));
  ASSERT_TRUE(Ask("target 1.1.0 eager\n"));
  ASSERT_TRUE(WaitForState("needs_user_download"));
  EXPECT_EQ(Run(updater_, {"--user", "--enterprise-download", "--version", "1.1.0"}, env_), 0)
      << ReadWhole(dir_ / "data/OvelinDareduziv/updates/enterprise/updater.log");
  EXPECT_TRUE(WaitForState("staged"));
  ::kill(service, SIGTERM);
  EXPECT_EQ(Wait(service), 0);
  EXPECT_EQ(ReadWhole(root_ + "/current"), "1.1.0\n");
  EXPECT_FALSE(fs::exists(dir_ / "data/OvelinDareduziv/updates/enterprise/OvelinDareduziv-Enterprise-1.1.0.tar.gz"));
}

// A socket folder that is not the user's keeps the enterprise download
// out, and its log says so rather than that a download runs.
TEST_F(UpdaterProgramTest, TheEnterpriseDownloadNamesAForeignSocketFolder) {
  WriteWhole(dir_ / "run/ovelin_dareduziv", "planted");
  EXPECT_EQ(Run(updater_, {"--user", "--enterprise-download", "--version", "1.1.0"}), 1);
  const std::string log = ReadWhole(dir_ / "data/OvelinDareduziv/updates/enterprise/updater.log");
  EXPECT_NE(log.find("enterprise download: the socket folder " + (dir_ / "run/ovelin_dareduziv") + " is not a folder"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("another download is already running"), std::string::npos) << log;
}

TEST_F(ServiceProgramTest, AFlippedByteFailsTheDigest) {
  std::string flipped = package_;
  flipped[flipped.size() / 2] ^= 0x20;
  Publish(package_, flipped);
  EXPECT_EQ(FailedAttempt(), "sha256_mismatch");
}

TEST_F(ServiceProgramTest, AnotherKeysSignatureIsRefused) {
  Publish(package_, std::nullopt, testing::kOtherSeed);
  EXPECT_EQ(FailedAttempt(), "signature_invalid");
}

TEST_F(ServiceProgramTest, AFileSizeLimitBelowTheArchiveFailsTheDownload) {
  // Random-looking bytes do not compress: the archive is over the limit.
  std::string noise;
  std::mt19937 random(7);
  for (int i = 0; i < 200000; ++i) noise += static_cast<char>(random() & 0xff);
  Publish(testing::BuildArchive({{"package.json", testing::PackageJson("1.1.0")}, {"ovelin_dareduziv", noise}}));
  EXPECT_EQ(FailedAttempt(128 * 1024), "download_write_failed write:27");
}

TEST_F(ServiceProgramTest, AFileSizeLimitBelowAnUnpackedFileFailsTheSetup) {
  Publish(testing::BuildProgramArchive(
      {{"package.json", testing::PackageJson("1.1.0")}, {"ovelin_dareduziv", std::string(1 << 20, 'p')}}, "1.1.0"));
  EXPECT_EQ(FailedAttempt(128 * 1024), "installer_exit_4");
}


TEST_F(ServiceProgramTest, AStopMidDownloadEndsTheServiceAndTheAttemptIsInterrupted) {
  Publish(testing::BuildPackage("1.1.0", std::string(1 << 20, 'q')));
  storage_.Stall(folder_ + "OvelinDareduziv-1.1.0.tar.gz");
  const pid_t service = Start(updater_, {"--service"}, env_);
  ASSERT_TRUE(WaitForState("idle"));
  ASSERT_TRUE(Ask("target 1.1.0 required\n"));
  ASSERT_TRUE(WaitForState("downloading"));
  const std::string partial = dir_ / "state/OvelinDareduziv/Updater/OvelinDareduziv-Enterprise-1.1.0.tar.gz.partial";
  testing::WaitUntil([&] { return fs::exists(partial) && fs::file_size(partial) > 0; });
  ::kill(service, SIGTERM);
  EXPECT_EQ(Wait(service), 0);
  const auto status = ParseStatusJson(ReadWhole(dir_ / "state/OvelinDareduziv/Updater/status.json"));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->state, UpdaterState::failed);
  EXPECT_EQ(status->failure_code, "interrupted");
  EXPECT_EQ(ReadWhole(root_ + "/current"), "1.0.0\n");
}


TEST_F(UpdaterProgramTest, TheUserStageRunsOncePerRootAndOnlyForANewerVersion) {
  const std::vector<std::string> args = {"--user", "--version", "1.1.0", "--url",
                                         BuiltInstallationSettings().storage_base +
                                             BuiltInstallationSettings().installers_bucket + "/dareduziv/p.tar.gz",
                                         "--sha256", std::string(64, 'a')};
  fs::create_directories(dir_ / "run/ovelin_dareduziv");
  fs::permissions(dir_ / "run/ovelin_dareduziv", fs::perms::owner_all, fs::perm_options::replace);
  {
    auto held = posix::FileLock::TryAcquire(dir_ / ("run/ovelin_dareduziv/" + UserModeLockName(root_)));
    ASSERT_TRUE(held);
    EXPECT_EQ(Run(updater_, args), 4);
    EXPECT_TRUE(ReadWhole(root_ + "/updates/updater.log").ends_with("user stage: another updater is already running\r\n"));
    EXPECT_FALSE(fs::exists(root_ + "/updates/status.json"));
  }
  // The active version: staged without a download; an older one: nothing.
  std::vector<std::string> same = args;
  same[2] = "1.0.0";
  EXPECT_EQ(Run(updater_, same), 0);
  const auto status = ParseStatusJson(ReadWhole(root_ + "/updates/status.json"));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->state, UpdaterState::staged);
  EXPECT_EQ(status->target_version, (AppVersion{1, 0, 0}));
  const std::string written = ReadWhole(root_ + "/updates/status.json");
  std::vector<std::string> older = args;
  older[2] = "0.9.0";
  EXPECT_EQ(Run(updater_, older), 0);
  EXPECT_EQ(ReadWhole(root_ + "/updates/status.json"), written);
}

TEST_F(ServiceProgramTest, EveryAttemptCutEndsTruncated) {
  corvane::tools::StorageFault cut;
  // Every reply, the resumed ones too, ends 16 bytes into its body.
  cut.cut_after = 16;
  storage_.storage().set_fault(folder_ + "OvelinDareduziv-1.1.0.tar.gz", cut);
  EXPECT_EQ(FailedAttempt(), "download_truncated");
}

// The real development proxy, serving a release folder; its output lines
// are read as they come.
class ProxyProgram {
 public:
  ProxyProgram(const std::string& script, const std::vector<std::string>& args) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      std::vector<std::string> all = {REPLAY_PROXY_PROGRAM, "--script", script};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = posix::UniqueFd(out[0]);
  }
  ~ProxyProgram() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // The next line that holds `text`, or empty when the output ends.
  std::string LineWith(std::string_view text) {
    std::string line;
    char c = 0;
    while (::read(out_.get(), &c, 1) == 1) {
      if (c != '\n') {
        line += c;
      } else if (line.find(text) != std::string::npos) {
        return line;
      } else {
        line.clear();
      }
    }
    return {};
  }
  // The port after "127.0.0.1:" in `line`.
  static std::string PortIn(const std::string& line) {
    std::string port;
    const auto at = line.find("127.0.0.1:");
    for (std::size_t i = at == std::string::npos ? line.size() : at + 10; i < line.size() && std::isdigit(line[i]);
         ++i) {
      port += line[i];
    }
    return port;
  }

 private:
  pid_t pid_ = -1;
  posix::UniqueFd out_;
};

class ProxyStorageTest : public UpdaterProgramTest {
 protected:
  void SetUp() override {
    UpdaterProgramTest::SetUp();
    const auto& settings = BuiltInstallationSettings();
    folder_ = dir_ / ("release/" + settings.enterprise_bucket + "/dareduziv/enterprise/1.1.0");
    fs::create_directories(folder_);
    package_ = testing::BuildPackage("1.1.0");
    WriteWhole(folder_ + "/OvelinDareduziv-1.1.0.tar.gz", package_);
    WriteWhole(folder_ + "/OvelinDareduziv-1.1.0.tar.gz.sig", testing::Sign(package_));
    // The proxy replays a script of its own; only its storage matters here.
    WriteWhole(dir_ / "proxy.script", "stretch\n420 update\n");
  }

  // The manifest names its package by the storage's origin.
  void WriteManifest(const std::string& origin) {
    const auto& settings = BuiltInstallationSettings();
    WriteWhole(folder_ + "/manifest.json",
               R"({"schema_version":1,"product":")" + settings.product_id +
                   R"(","install_type":"enterprise","version":"1.1.0","msi":{"upgrade_code":")" +
                   settings.upgrade_code + R"("},"artifacts":{"msi":{"url":")" + origin + "/" +
                   settings.enterprise_bucket +
                   R"(/dareduziv/enterprise/1.1.0/OvelinDareduziv-1.1.0.tar.gz","sha256":")" + Sha256Hex(package_) +
                   R"(","size_bytes":)" + std::to_string(package_.size()) + "}}}");
  }

  std::string Ask(const std::string& request) {
    std::string error;
    return posix::SocketRequest(dir_ / "run/ovelin_dareduziv/updater.sock", request, 5000,
                                posix::IsTrustedUpdaterServer, &error)
        .value_or("");
  }

  bool WaitFor(const std::string& state) {
    return testing::WaitUntil(
        [&] { return Ask("status\n").find("\"state\":\"" + state + "\"") != std::string::npos; },
        std::chrono::seconds(60));
  }

  std::string folder_;
  std::string package_;
};

// A fault for the registered release only: refused (exit 2) without a
// release or with a name the storage has no fault for; taken otherwise (the
// missing script then ends the run, exit 1).
TEST_F(UpdaterProgramTest, TheProxyTakesAReleaseFaultOnlyWithARelease) {
  const std::string script = dir_ / "no.script";
  const std::string release = "1.1.0:" + (dir_ / "no.tar.gz");
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"--release-fault", "cut"}, 2},
      {{"--release", release, "--release-fault", "flip"}, 2},
      {{"--release", release, "--release-fault"}, 2},
      {{"--release", release, "--release-fault", "cut"}, 1},
      {{"--release-fault", "flip-byte", "--release", release}, 1},
  };
  for (const auto& [args, code] : cases) {
    std::vector<std::string> all = {"--script", script};
    all.insert(all.end(), args.begin(), args.end());
    EXPECT_EQ(Run(REPLAY_PROXY_PROGRAM, all), code) << args.back();
  }
}

TEST_F(ProxyStorageTest, TheServiceStagesFromTheProxysStorage) {
  std::string port;
  {
    // A first run names a free port; the release is served on it again.
    ProxyProgram probe(dir_ / "proxy.script", {"--release-dir", dir_ / "release"});
    port = ProxyProgram::PortIn(probe.LineWith("listening on"));
  }
  ASSERT_FALSE(port.empty());
  const std::string origin = "http://127.0.0.1:" + port;
  WriteManifest(origin);
  ProxyProgram proxy(dir_ / "proxy.script", {"--port", port, "--release-dir", dir_ / "release"});
  ASSERT_FALSE(proxy.LineWith("listening on").empty());
  const std::string before = ReadWhole(updater_);
  const pid_t service = Start(updater_, {"--service"}, {"OVELIN_BACKEND_BASE_URL=" + origin});
  EXPECT_TRUE(WaitFor("idle"));
  EXPECT_NE(Ask("target 1.1.0 required\n").find("\"decision\":\"start\""), std::string::npos);
  EXPECT_TRUE(WaitFor("staged")) << Ask("status\n");
  ::kill(service, SIGTERM);
  EXPECT_EQ(Wait(service), 0);
  EXPECT_EQ(ReadWhole(root_ + "/current"), "1.1.0\n");
  EXPECT_TRUE(fs::exists(root_ + "/app/1.1.0/.complete"));
  EXPECT_EQ(ReadWhole(updater_), before);
}

// Over HTTPS with the run's CA the release stages; without it the storage is
// unreachable (the certificate is not trusted) and the service waits for a
// user download.
TEST_F(ProxyStorageTest, OverHttpsWithTheRunsCertificateAuthority) {
  const std::string ca = dir_ / "storage-ca.pem";
  std::string port;
  {
    ProxyProgram probe(dir_ / "proxy.script", {"--release-dir", dir_ / "release", "--storage-tls", ca});
    port = ProxyProgram::PortIn(probe.LineWith("diagnostics HTTPS on"));
  }
  ASSERT_FALSE(port.empty());
  const std::string origin = "https://127.0.0.1:" + port;
  WriteManifest(origin);
  ProxyProgram proxy(dir_ / "proxy.script",
                     {"--release-dir", dir_ / "release", "--storage-tls", ca, "--diagnostics-port", port});
  ASSERT_FALSE(proxy.LineWith("diagnostics HTTPS on").empty());
  {
    const pid_t untrusting = Start(updater_, {"--service"}, {"OVELIN_BACKEND_BASE_URL=" + origin});
    EXPECT_TRUE(WaitFor("idle"));
    Ask("target 1.1.0 required\n");
    EXPECT_TRUE(WaitFor("needs_user_download"));
    ::kill(untrusting, SIGTERM);
    EXPECT_EQ(Wait(untrusting), 0);
    const auto status = ParseStatusJson(ReadWhole(dir_ / "state/OvelinDareduziv/Updater/status.json"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->detail, "download_unreachable curl_easy_perform:60");
  }
  // A record waiting for a user download holds this target; a fresh one
  // does not.
  fs::remove(dir_ / "state/OvelinDareduziv/Updater/status.json");
  const pid_t service =
      Start(updater_, {"--service"}, {"OVELIN_BACKEND_BASE_URL=" + origin, "SSL_CERT_FILE=" + ca});
  EXPECT_TRUE(WaitFor("idle"));
  EXPECT_NE(Ask("target 1.1.0 required\n").find("\"decision\":\"start\""), std::string::npos);
  EXPECT_TRUE(WaitFor("staged")) << Ask("status\n");
  ::kill(service, SIGTERM);
  EXPECT_EQ(Wait(service), 0);
  EXPECT_EQ(ReadWhole(root_ + "/current"), "1.1.0\n");
}

}  // namespace
}  // namespace ovelin::updater

// The real launcher program in an install root, starting a stub program that
// writes down how it was started.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "launcher/tests/support/running_child.h"
#include "launcher/tests/support/stub_record.h"
#include "updater/tests/support/temp_folder.h"
#include "updater/tests/support/wait_until.h"

extern char** environ;

namespace ovelin::launcher {
namespace {

namespace fs = std::filesystem;
using testing::ReadStubRecord;
using testing::StubRecord;
using updater::testing::ReadWhole;
using updater::testing::TempFolder;
using updater::testing::WaitUntil;
using updater::testing::WriteWhole;

constexpr const char* kProgramName = "ovelin_dareduziv";

void InstallCopy(const std::string& from, const std::string& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

class LauncherProgramTest : public ::testing::Test {
 protected:
  LauncherProgramTest() : root_(fs::canonical(folder_.path()).string()) {
    InstallCopy(LAUNCHER_PROGRAM, root_ + "/" + kProgramName);
  }
  ~LauncherProgramTest() override {
    if (launcher_ > 0) ::waitpid(launcher_, nullptr, 0);
  }

  // A version folder holding the stub as the desktop program (or the given
  // bytes), with its completion marker when `complete`.
  std::string AddVersion(const std::string& version, bool complete, const std::string* bytes = nullptr) {
    const std::string folder = root_ + "/app/" + version;
    fs::create_directories(folder);
    if (bytes == nullptr) {
      InstallCopy(LAUNCHER_TEST_STUB, folder + "/" + kProgramName);
    } else {
      WriteWhole(folder + "/" + kProgramName, *bytes);
      fs::permissions(folder + "/" + kProgramName, fs::perms::owner_all);
    }
    if (complete) WriteWhole(folder + "/.complete", "");
    return folder;
  }

  // Starts the launcher as a shortcut would, under a program name that is
  // not its path, without a display; its standard error goes to a file.
  void Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv_text = {"/nowhere/launcher"};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argv_text) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment_text;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view line(*entry);
      if (line.starts_with("DISPLAY=") || line.starts_with("WAYLAND_DISPLAY=") ||
          line.starts_with("LAUNCHER_STUB_RECORD=")) {
        continue;
      }
      environment_text.emplace_back(line);
    }
    environment_text.push_back("LAUNCHER_STUB_RECORD=" + record_);
    std::vector<char*> environment;
    for (std::string& text : environment_text) environment.push_back(text.data());
    environment.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 2, stderr_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string program = root_ + "/" + kProgramName;
    ASSERT_EQ(::posix_spawn(&launcher_, program.c_str(), &actions, nullptr, argv.data(), environment.data()), 0);
    ::posix_spawn_file_actions_destroy(&actions);
  }

  int ExitCode() {
    int status = 0;
    const pid_t ended = ::waitpid(launcher_, &status, 0);
    launcher_ = -1;
    if (ended < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  std::optional<StubRecord> AwaitStub() {
    if (!WaitUntil([this] { return ReadStubRecord(record_).has_value(); })) return std::nullopt;
    return ReadStubRecord(record_);
  }

  // True once the launcher watches `pid` through a pidfd.
  bool LauncherWatches(pid_t pid) const {
    const std::string fdinfo = "/proc/" + std::to_string(launcher_) + "/fdinfo";
    DIR* listing = ::opendir(fdinfo.c_str());
    if (listing == nullptr) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(listing)) {
      std::ifstream in(fdinfo + "/" + entry->d_name);
      std::string line;
      while (std::getline(in, line)) found = found || line == "Pid:\t" + std::to_string(pid);
    }
    ::closedir(listing);
    return found;
  }

  // True while the launcher sleeps between two looks at the version folders.
  bool LauncherSleeps() const {
    return ReadWhole("/proc/" + std::to_string(launcher_) + "/wchan").find("nanosleep") != std::string::npos;
  }

  TempFolder folder_;
  std::string root_;
  std::string record_ = root_ + "/record";
  std::string stderr_ = root_ + "/stderr";
  pid_t launcher_ = -1;
};

TEST_F(LauncherProgramTest, StartsTheVersionWithExactArgumentsInItsFolder) {
  AddVersion("1.2.0", true);
  const std::string folder = AddVersion("1.10.0", true);
  Start({"--relaunch-after", "abc", "a b", "\"quoted\"", "", "\xff\xfe", "--background"});
  EXPECT_EQ(ExitCode(), 0);
  const auto started = AwaitStub();
  ASSERT_TRUE(started);
  EXPECT_EQ(started->arguments, (std::vector<std::string>{"abc", "a b", "\"quoted\"", "", "\xff\xfe", "--background"}));
  EXPECT_EQ(started->working_folder, folder);
  EXPECT_EQ(started->session, started->pid);
  EXPECT_EQ(ReadWhole(stderr_), "");
}

TEST_F(LauncherProgramTest, StartsAfterTheRelaunchingProcessEnded) {
  AddVersion("1.0.0", true);
  testing::RunningChild relaunching;
  Start({"--relaunch-after", std::to_string(relaunching.pid()), "--background"});
  ASSERT_TRUE(WaitUntil([&] { return LauncherWatches(relaunching.pid()); }));
  EXPECT_FALSE(ReadStubRecord(record_).has_value());
  const std::int64_t ended_ns = testing::MonotonicNanoseconds();
  relaunching.End();
  EXPECT_EQ(ExitCode(), 0);
  const auto started = AwaitStub();
  ASSERT_TRUE(started);
  EXPECT_GT(started->started_ns, ended_ns);
  EXPECT_EQ(started->arguments, std::vector<std::string>{"--background"});
}

// Setup renames a new launcher over the waiting one: the waiting one still
// finds its install root and its program name.
TEST_F(LauncherProgramTest, LauncherReplacedWhileItWaits) {
  AddVersion("1.0.0", true);
  testing::RunningChild relaunching;
  Start({"--relaunch-after", std::to_string(relaunching.pid())});
  ASSERT_TRUE(WaitUntil([&] { return LauncherWatches(relaunching.pid()); }));
  InstallCopy(LAUNCHER_PROGRAM, root_ + "/.incoming-launcher");
  fs::rename(root_ + "/.incoming-launcher", root_ + "/" + kProgramName);
  relaunching.End();
  EXPECT_EQ(ExitCode(), 0);
  ASSERT_TRUE(AwaitStub());
  EXPECT_EQ(ReadWhole(stderr_), "");
}

TEST_F(LauncherProgramTest, WaitsWhileSetupHoldsItsLockOverAnIncompleteVersion) {
  AddVersion("2.0.0", false);
  const int lock = ::open((root_ + "/setup.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  Start({});
  ASSERT_TRUE(WaitUntil([&] { return LauncherSleeps(); }));
  WriteWhole(root_ + "/app/2.0.0/.complete", "");
  EXPECT_EQ(ExitCode(), 0);
  const auto started = AwaitStub();
  ASSERT_TRUE(started);
  EXPECT_EQ(started->working_folder, root_ + "/app/2.0.0");
  ::close(lock);
}

TEST_F(LauncherProgramTest, ADamagedUpdateSaysItFailedToStart) {
  const std::string damaged = "\x7f" "ELF damaged";
  AddVersion("2.0.0", true, &damaged);
  AddVersion("1.0.0", true);
  WriteWhole(root_ + "/current", "2.0.0\n");
  Start({"--show-inactive"});
  EXPECT_EQ(ExitCode(), 1);
  EXPECT_EQ(ReadWhole(stderr_), "Ovelin Dareduziv could not start.\n\nVersion 2.0.0 failed to start (error " +
                                    std::to_string(ENOEXEC) +
                                    ").\n\nReinstall Ovelin Dareduziv, or contact your IT administrator.\n");
  EXPECT_FALSE(ReadStubRecord(record_).has_value());
}

TEST_F(LauncherProgramTest, ErrorWithoutDisplayGoesToStandardError) {
  Start({});
  EXPECT_EQ(ExitCode(), 1);
  EXPECT_EQ(ReadWhole(stderr_), "Ovelin Dareduziv could not start.\n\nNo complete application version was found in " +
                                    root_ + ".\n\nReinstall Ovelin Dareduziv, or contact your IT administrator.\n");
  EXPECT_FALSE(ReadStubRecord(record_).has_value());
}

}  // namespace
}  // namespace ovelin::launcher

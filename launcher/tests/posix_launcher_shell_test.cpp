// The Linux shell over a real folder: what it reads, lists and tests, the
// setup lock in its odd forms, the process watch and the start.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include <gtest/gtest.h>

#include "launcher/shell/posix_launcher_shell.h"
#include "launcher/tests/support/running_child.h"
#include "launcher/tests/support/stub_record.h"
#include "updater/tests/support/temp_folder.h"
#include "updater/tests/support/wait_until.h"

namespace ovelin::launcher {
namespace {

namespace fs = std::filesystem;
using updater::testing::TempFolder;
using updater::testing::WaitUntil;
using updater::testing::WriteWhole;

// A bound on a call that should return at once or on an event; never a
// speed target.
constexpr auto kCallBound = std::chrono::seconds(30);

class PosixLauncherShellTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_ / name; }

  TempFolder folder_;
  PosixLauncherShell shell_;
};

TEST_F(PosixLauncherShellTest, ExecutablePathIsTheRunningProgram) {
  EXPECT_EQ(shell_.ExecutablePath(), fs::read_symlink("/proc/self/exe").string());
}

TEST_F(PosixLauncherShellTest, ReadFilePrefix) {
  WriteWhole(Path("long"), std::string(70, 'x'));
  WriteWhole(Path("empty"), "");
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_directory(Path("folder"));
  EXPECT_EQ(shell_.ReadFilePrefix(Path("long"), 64), std::string(64, 'x'));
  EXPECT_EQ(shell_.ReadFilePrefix(Path("empty"), 64), std::string());
  EXPECT_EQ(shell_.ReadFilePrefix(Path("missing"), 64), std::nullopt);
  EXPECT_EQ(shell_.ReadFilePrefix(Path("folder"), 64), std::nullopt);
  // A FIFO in the pointer file's place is not read (nor waited on).
  auto fifo = std::async(std::launch::async, [this] { return shell_.ReadFilePrefix(Path("fifo"), 64); });
  ASSERT_EQ(fifo.wait_for(kCallBound), std::future_status::ready);
  EXPECT_EQ(fifo.get(), std::nullopt);
}

TEST_F(PosixLauncherShellTest, ListSubfoldersSkipsFilesAndLinks) {
  fs::create_directory(Path("app"));
  fs::create_directory(Path("app/1.2.0"));
  fs::create_directory(Path("app/latest"));
  WriteWhole(Path("app/1.3.0"), "");
  fs::create_directory_symlink(Path("app/1.2.0"), Path("app/1.4.0"));
  fs::create_symlink(Path("app/1.3.0"), Path("app/1.5.0"));
  std::vector<std::string> names = shell_.ListSubfolders(Path("app"));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "1.2.0", "latest"}));
  EXPECT_TRUE(shell_.ListSubfolders(Path("missing")).empty());
  EXPECT_TRUE(shell_.ListSubfolders(Path("app/1.3.0")).empty());
}

TEST_F(PosixLauncherShellTest, FileExists) {
  WriteWhole(Path("file"), "x");
  fs::create_directory(Path("folder"));
  EXPECT_TRUE(shell_.FileExists(Path("file")));
  EXPECT_FALSE(shell_.FileExists(Path("folder")));
  EXPECT_FALSE(shell_.FileExists(Path("missing")));
}

TEST_F(PosixLauncherShellTest, IsFileInUseOnlyWhileHeldExclusively) {
  const std::string lock = Path("setup.lock");
  WriteWhole(lock, "");
  EXPECT_FALSE(shell_.IsFileInUse(lock));
  EXPECT_FALSE(shell_.IsFileInUse(Path("missing")));
  {
    // Setup's hold: an exclusive lock on another open of the file.
    const int holder = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(shell_.IsFileInUse(lock));
    // A link to the held file is not the lock.
    fs::create_symlink(lock, Path("link.lock"));
    EXPECT_FALSE(shell_.IsFileInUse(Path("link.lock")));
    ::close(holder);
  }
  EXPECT_FALSE(shell_.IsFileInUse(lock));
  {
    const int reader = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(reader, LOCK_SH | LOCK_NB), 0);
    EXPECT_FALSE(shell_.IsFileInUse(lock));
    ::close(reader);
  }
  // A FIFO or a folder in the lock's place: not in use, and no blocked open.
  ASSERT_EQ(::mkfifo(Path("fifo.lock").c_str(), 0600), 0);
  fs::create_directory(Path("folder.lock"));
  auto odd = std::async(std::launch::async, [this] {
    return shell_.IsFileInUse(Path("fifo.lock")) || shell_.IsFileInUse(Path("folder.lock"));
  });
  ASSERT_EQ(odd.wait_for(kCallBound), std::future_status::ready);
  EXPECT_FALSE(odd.get());
}

TEST_F(PosixLauncherShellTest, WaitForProcessExitReturnsWhenTheProcessEnds) {
  testing::RunningChild child;
  auto wait = std::async(std::launch::async, [this, &child] {
    shell_.WaitForProcessExit(static_cast<std::uint32_t>(child.pid()), 10 * 60 * 1000);
  });
  EXPECT_EQ(wait.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  child.End();
  EXPECT_EQ(wait.wait_for(kCallBound), std::future_status::ready);
}

TEST_F(PosixLauncherShellTest, WaitForProcessExitTimeOutAndUnopenableIds) {
  testing::RunningChild child;
  auto timed = std::async(std::launch::async, [this, &child] {
    shell_.WaitForProcessExit(static_cast<std::uint32_t>(child.pid()), 20);
  });
  EXPECT_EQ(timed.wait_for(kCallBound), std::future_status::ready);
  EXPECT_EQ(::kill(child.pid(), 0), 0);

  testing::RunningChild ended;
  const auto ended_pid = static_cast<std::uint32_t>(ended.pid());
  ended.End();
  auto unopenable = std::async(std::launch::async, [this, ended_pid] {
    for (const std::uint32_t pid : {ended_pid, 4294967295u, 2147483648u}) shell_.WaitForProcessExit(pid, 10 * 60 * 1000);
  });
  EXPECT_EQ(unopenable.wait_for(kCallBound), std::future_status::ready);
}

TEST_F(PosixLauncherShellTest, LaunchStartsInItsOwnSessionAndFolder) {
  const std::string record = Path("record");
  ASSERT_EQ(::setenv("LAUNCHER_STUB_RECORD", record.c_str(), 1), 0);
  fs::create_directory(Path("work"));
  const std::vector<std::string> arguments = {"--background", "a b", "", "\xff\xfe"};
  EXPECT_EQ(shell_.Launch(LAUNCHER_TEST_STUB, Path("work"), arguments), (LaunchResult{true, 0}));
  ASSERT_TRUE(WaitUntil([&] { return testing::ReadStubRecord(record).has_value(); }));
  ::unsetenv("LAUNCHER_STUB_RECORD");
  const testing::StubRecord started = *testing::ReadStubRecord(record);
  EXPECT_EQ(started.arguments, arguments);
  EXPECT_EQ(started.working_folder, fs::canonical(Path("work")).string());
  EXPECT_EQ(started.session, started.pid);
  ::waitpid(started.pid, nullptr, 0);
}

TEST_F(PosixLauncherShellTest, LaunchRefusalsCarryTheErrno) {
  WriteWhole(Path("not-executable"), "#!/bin/sh\n");
  ::chmod(Path("not-executable").c_str(), 0644);
  WriteWhole(Path("damaged"), std::string("\x7f\x45\x4c\x46\x02\x01\x01\x00 truncated", 17));
  ::chmod(Path("damaged").c_str(), 0755);
  EXPECT_EQ(shell_.Launch(Path("not-executable"), folder_.path(), {}), (LaunchResult{false, EACCES}));
  EXPECT_EQ(shell_.Launch(Path("damaged"), folder_.path(), {}), (LaunchResult{false, ENOEXEC}));
  EXPECT_EQ(shell_.Launch(Path("missing"), folder_.path(), {}), (LaunchResult{false, ENOENT}));
  EXPECT_EQ(shell_.Launch(LAUNCHER_TEST_STUB, Path("no-such-folder"), {}), (LaunchResult{false, ENOENT}));
}

}  // namespace
}  // namespace ovelin::launcher

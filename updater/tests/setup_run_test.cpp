#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "updater/files/updater_files.h"
#include "updater/install/setup_run.h"
#include "updater/status/updater_log.h"
#include "updater/verify/package_verification.h"
#include "updater/tests/support/temp_folder.h"
#include "updater/tests/support/test_package.h"
#include "updater/tests/support/test_settings.h"

namespace ovelin::updater {
namespace {

namespace fs = std::filesystem;
using testing::BuildArchive;
using testing::BuildPackage;
using testing::PackageJson;
using testing::ReadWhole;
using testing::Sign;
using testing::TestEntry;

class SetupTest : public ::testing::Test {
 protected:
  testing::TempFolder dir_;
  std::string root_ = dir_ / "root";
  InstallationSettings settings_ = testing::TestSettings();
  UpdaterLog log_{dir_.path()};

  int Install(const std::string& version, const std::string& package, std::optional<std::string> keep = {}) {
    SetupOptions options;
    options.root = root_;
    options.version = *ParseVersionUtf8(version);
    options.signature = Sign(package);
    if (keep) options.keep = ParseVersionUtf8(*keep);
    options.log_path = dir_ / "setup.log";
    return RunSetup(options, package, settings_, log_);
  }
  int Install(const std::string& version) { return Install(version, BuildPackage(version)); }

  std::string Current() const { return ReadWhole(root_ + "/current"); }
  std::vector<std::string> AppFolder() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(root_ + "/app")) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(SetupTest, InstallsAVersionAndPointsCurrentAtIt) {
  ASSERT_EQ(Install("1.0.0"), kSetupInstalled);
  EXPECT_EQ(Current(), "1.0.0\n");
  EXPECT_EQ(ReadWhole(root_ + "/app/1.0.0/ovelin_dareduziv"), "program 1.0.0");
  EXPECT_EQ(ReadWhole(root_ + "/app/1.0.0/data/readme.txt"), "version 1.0.0");
  EXPECT_TRUE(fs::is_regular_file(root_ + "/app/1.0.0/.complete"));
  EXPECT_EQ(fs::status(root_ + "/app/1.0.0/ovelin_dareduziv").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_EQ(AppFolder(), std::vector<std::string>{"1.0.0"});
}

TEST_F(SetupTest, KeepsTheNewThePreviousAndTheRunningVersionOnly) {
  for (const char* v : {"1.0.0", "2.0.0", "3.0.0"}) ASSERT_EQ(Install(v), kSetupInstalled) << v;
  fs::create_directory(root_ + "/app/not-a-version");
  // 1.0.0 went when 3.0.0 came: it was neither new, nor current before.
  EXPECT_EQ(AppFolder(), (std::vector<std::string>{"2.0.0", "3.0.0", "not-a-version"}));
  ASSERT_EQ(Install("4.0.0", BuildPackage("4.0.0"), "2.0.0"), kSetupInstalled);
  ASSERT_EQ(Install("5.0.0", BuildPackage("5.0.0"), "2.0.0"), kSetupInstalled);
  EXPECT_EQ(AppFolder(), (std::vector<std::string>{"2.0.0", "4.0.0", "5.0.0", "not-a-version"}));
  EXPECT_EQ(Current(), "5.0.0\n");
}

TEST_F(SetupTest, ACompleteFolderIsOnlyPointedAtAnIncompleteOneIsEmptiedFirst) {
  ASSERT_EQ(Install("2.0.0"), kSetupInstalled);
  testing::WriteWhole(root_ + "/app/2.0.0/kept", "x");
  ASSERT_EQ(Install("1.0.0"), kSetupInstalled);
  ASSERT_EQ(Install("2.0.0"), kSetupInstalled);
  EXPECT_TRUE(fs::exists(root_ + "/app/2.0.0/kept"));
  EXPECT_EQ(Current(), "2.0.0\n");

  fs::create_directories(root_ + "/app/3.0.0/data");
  testing::WriteWhole(root_ + "/app/3.0.0/stale", "x");
  ASSERT_EQ(Install("3.0.0"), kSetupInstalled);
  EXPECT_FALSE(fs::exists(root_ + "/app/3.0.0/stale"));
  EXPECT_EQ(ReadWhole(root_ + "/app/3.0.0/ovelin_dareduziv"), "program 3.0.0");
}

TEST_F(SetupTest, RefusedArchivesInstallNothing) {
  ASSERT_EQ(Install("1.0.0"), kSetupInstalled);
  const auto with = [](std::vector<TestEntry> rest) {
    std::vector<TestEntry> entries{{"package.json", PackageJson("2.0.0")}};
    entries.insert(entries.end(), rest.begin(), rest.end());
    return BuildArchive(entries);
  };
  std::vector<TestEntry> many;
  for (int i = 0; i < 100000; ++i) {
    std::string name = "f";
    name += std::to_string(i);
    many.push_back({std::move(name), ""});
  }
  struct Case {
    std::string name;
    std::string package;
    int exit;
  };
  const Case cases[] = {
      {"parent component", with({{"../x", "escape"}}), kSetupBadArchive},
      {"inner parent component", with({{"data/../../x", "escape"}}), kSetupBadArchive},
      {"absolute path", with({{"/tmp/x", "escape"}}), kSetupBadArchive},
      {"symbolic link", with({{"link", "/etc/passwd", TestEntry::Kind::symlink}}), kSetupBadArchive},
      {"hard link", with({{"a", "a"}, {"b", "a", TestEntry::Kind::hardlink}}), kSetupBadArchive},
      {"set-user-id file", with({{"suid", "x", TestEntry::Kind::file, 04755}}), kSetupBadArchive},
      {"set-group-id folder", with({{"sgid", "", TestEntry::Kind::folder, 02755}}), kSetupBadArchive},
      {"a file twice", with({{"a", "1"}, {"a", "2"}}), kSetupBadArchive},
      {"100,001 entries", with(many), kSetupBadArchive},
      {"package.json late", BuildArchive({{"x", "x"}, {"package.json", PackageJson("2.0.0")}}), kSetupNotVerified},
      {"package.json of another version", BuildPackage("2.0.1"), kSetupNotVerified},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Install("2.0.0", c.package), c.exit) << c.name;
    EXPECT_EQ(AppFolder(), std::vector<std::string>{"1.0.0"}) << c.name;
    EXPECT_EQ(Current(), "1.0.0\n") << c.name;
  }
  EXPECT_FALSE(fs::exists(dir_ / "x"));
  // Exactly 100,000 entries pass the count.
  std::string why;
  many.pop_back();
  EXPECT_EQ(CheckPackageEntries(with(many), &why), kSetupInstalled) << why;
}

TEST_F(SetupTest, AHeldLockStopsASecondSetup) {
  ASSERT_EQ(Install("1.0.0"), kSetupInstalled);
  posix::UniqueFd holder(::open((root_ + "/setup.lock").c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(Install("2.0.0"), kSetupLockHeld);
  EXPECT_EQ(Current(), "1.0.0\n");
  holder.reset();
  EXPECT_EQ(Install("2.0.0"), kSetupInstalled);
}

TEST(SetupArguments, Table) {
  const std::string sig(128, 'a');
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--root", "/r", "--version", "1.2.3", "--signature", sig, "--log", "/l"}, ""},
      {{"--keep", "1.0.0", "--root", "/r", "--version", "1.2.3", "--signature", sig, "--log", "/l"}, ""},
      {{"--root", "r", "--version", "1.2.3", "--signature", sig, "--log", "/l"}, "invalid root"},
      {{"--root", "/r", "--version", "1.2", "--signature", sig, "--log", "/l"}, "invalid version"},
      {{"--root", "/r", "--version", "1.2.3", "--signature", sig.substr(1), "--log", "/l"}, "invalid signature"},
      {{"--root", "/r", "--version", "1.2.3", "--signature", sig, "--log"}, "missing value"},
      {{"--root", "/r", "--root", "/r"}, "repeated option"},
      {{"--root", "/r", "--version", "1.2.3", "--signature", sig}, "unsupported argument combination"},
      {{"--force"}, "unknown argument"},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseSetupArguments(c.args);
    EXPECT_EQ(parsed.error, c.error) << c.args[0];
    EXPECT_EQ(parsed.options.has_value(), c.error.empty());
  }
}

// The setup program itself, with the package on descriptor 3.
class SetupProgramTest : public SetupTest {
 protected:
  int Run(const std::string& version, const std::string& package, rlim_t file_size_limit = RLIM_INFINITY) {
    const std::string path = dir_ / "package.tar.gz";
    testing::WriteWhole(path, package);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    const std::vector<std::string> args = {SETUP_PROGRAM, "--root",      root_,
                                           "--version",   version,       "--signature",
                                           LowerHex(Sign(package)), "--log", dir_ / "setup.log"};
    const pid_t child = ::fork();
    if (child == 0) {
      if (fd == kSetupPackageDescriptor) {
        ::fcntl(fd, F_SETFD, 0);
      } else {
        ::dup2(fd, kSetupPackageDescriptor);
      }
      const rlimit limit{file_size_limit, file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fd);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

TEST_F(SetupProgramTest, InstallsFromDescriptorThree) {
  ASSERT_EQ(Run("1.0.0", BuildPackage("1.0.0")), kSetupInstalled) << ReadWhole(dir_ / "setup.log");
  EXPECT_EQ(Current(), "1.0.0\n");
  EXPECT_NE(ReadWhole(dir_ / "setup.log").find("setup: current is 1.0.0\r\n"), std::string::npos);
}

TEST_F(SetupProgramTest, AWriteFailureLeavesTheInstalledVersionAlone) {
  ASSERT_EQ(Run("1.0.0", BuildPackage("1.0.0")), kSetupInstalled);
  const std::string before = ReadWhole(root_ + "/app/1.0.0/ovelin_dareduziv");
  // A file of the package is larger than the process may write.
  const std::string package = BuildPackage("2.0.0", std::string(64 * 1024, 'p'));
  EXPECT_EQ(Run("2.0.0", package, 32 * 1024), kSetupWriteFailed);
  EXPECT_EQ(AppFolder(), std::vector<std::string>{"1.0.0"});
  EXPECT_EQ(Current(), "1.0.0\n");
  EXPECT_EQ(ReadWhole(root_ + "/app/1.0.0/ovelin_dareduziv"), before);
  EXPECT_NE(ReadWhole(dir_ / "setup.log").find("write:27"), std::string::npos);
}

TEST_F(SetupProgramTest, WithoutAPackageOnDescriptorThreeNothingIsVerified) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(kSetupPackageDescriptor);
    const std::string sig(128, 'a');
    ::execl(SETUP_PROGRAM, SETUP_PROGRAM, "--root", root_.c_str(), "--version", "1.0.0", "--signature", sig.c_str(),
            "--log", (dir_ / "setup.log").c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), kSetupNotVerified);
  EXPECT_FALSE(fs::exists(root_));
}

}  // namespace
}  // namespace ovelin::updater

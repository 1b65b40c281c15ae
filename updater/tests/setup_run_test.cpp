#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "updater/files/updater_files.h"
#include "platform/tests/fakes/scoped_env.h"
#include "updater/install/setup_product.h"
#include "updater/install/setup_run.h"
#include "updater/service/service_control.h"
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
  // The user's folders the product files go to.
  std::string config_ = dir_ / "config";
  std::string data_ = dir_ / "data";
  ProductFolders product_{config_ + "/systemd/user", data_};

  int Install(const std::string& version, const std::string& package, std::optional<std::string> keep = {}) {
    SetupOptions options;
    options.root = root_;
    options.version = *ParseVersionUtf8(version);
    options.signature = Sign(package);
    if (keep) options.keep = ParseVersionUtf8(*keep);
    options.log_path = dir_ / "setup.log";
    options.product = product_;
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

TEST_F(SetupTest, ProductFilesFollowTheVersionBeingPointedAt) {
  const std::string unit = config_ + "/systemd/user/OvelinDareduzivUpdater.service";
  const std::string icon = data_ + "/icons/hicolor/scalable/apps/Ovelin.ovelin_dareduziv.svg";
  const std::string entry = data_ + "/applications/Ovelin.ovelin_dareduziv.desktop";
  for (const char* version : {"1.0.0", "2.0.0"}) {
    ASSERT_EQ(Install(version), kSetupInstalled) << ReadWhole(dir_ / "setup.log");
    const std::string v(version);
    EXPECT_EQ(ReadWhole(root_ + "/ovelin_dareduziv"), "launcher " + v);
    EXPECT_EQ(fs::status(root_ + "/ovelin_dareduziv").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                  fs::perms::others_exec);
    EXPECT_EQ(ReadWhole(unit), ServiceUnitText(root_ + "/app/" + v + "/ovelin_dareduziv_updater"));
    EXPECT_EQ(ReadWhole(icon), "<svg>" + v + "</svg>");
    EXPECT_EQ(ReadWhole(entry), "[Desktop Entry]\nType=Application\nName=Ovelin Dareduziv\nExec=" + root_ +
                                    "/ovelin_dareduziv\nIcon=Ovelin.ovelin_dareduziv\n");
  }
  // The unit is only written: enabling it would have linked it into a
  // target's wants folder.
  std::vector<std::string> units;
  for (const auto& item : fs::directory_iterator(config_ + "/systemd/user")) {
    units.push_back(item.path().filename().string());
  }
  EXPECT_EQ(units, std::vector<std::string>{"OvelinDareduzivUpdater.service"});
  // No temporary file is left beside any of them.
  for (const auto& folder : {root_, config_ + "/systemd/user", data_ + "/applications"}) {
    for (const auto& item : fs::directory_iterator(folder)) {
      EXPECT_FALSE(item.path().string().ends_with(".tmp")) << item.path();
    }
  }
}

TEST_F(SetupTest, AProductFileThatCannotBeWrittenFailsTheInstallAndCurrentStays) {
  struct Case {
    std::string name;
    std::function<void()> block;
    std::string package;
    std::string step;
  };
  const std::string launcherless =
      BuildArchive({{"package.json", PackageJson("2.0.0")}, {"ovelin_dareduziv", "program", TestEntry::Kind::file, 0755},
                    {"share/icon.svg", "<svg/>"}});
  const std::string iconless = BuildArchive(
      {{"package.json", PackageJson("2.0.0")}, {"ovelin_dareduziv_launcher", "launcher", TestEntry::Kind::file, 0755}});
  const Case cases[] = {
      {"no launcher in the version", [] {}, launcherless, "launcher"},
      {"no icon in the version", [] {}, iconless, "icon"},
      {"a folder where the launcher goes", 
       [&] {
         fs::remove(root_ + "/ovelin_dareduziv");
         fs::create_directories(root_ + "/ovelin_dareduziv/x");
       },
       BuildPackage("2.0.0"), "launcher"},
      {"a file where the unit folder goes",
       [&] {
         fs::remove_all(config_);
         fs::create_directories(config_);
         testing::WriteWhole(config_ + "/systemd", "");
       },
       BuildPackage("2.0.0"), "unit"},
      {"a file where the entries' folder goes",
       [&] {
         fs::remove_all(data_ + "/applications");
         testing::WriteWhole(data_ + "/applications", "");
       },
       BuildPackage("2.0.0"), "desktop entry"},
      {"no home folder", [&] { product_ = ProductFolders{".config/systemd/user", ".local/share"}; },
       BuildPackage("2.0.0"), "user folders"},
  };
  for (const auto& c : cases) {
    fs::remove_all(root_);
    fs::remove_all(config_);
    fs::remove_all(data_);
    fs::remove(dir_ / "updater.log");
    product_ = ProductFolders{config_ + "/systemd/user", data_};
    ASSERT_EQ(Install("1.0.0"), kSetupInstalled) << c.name;
    c.block();
    EXPECT_EQ(Install("2.0.0", c.package), kSetupWriteFailed) << c.name;
    EXPECT_EQ(Current(), "1.0.0\n") << c.name;
    EXPECT_NE(ReadWhole(dir_ / "updater.log").find("installing the product files of 2.0.0 failed: " + c.step + ":"),
              std::string::npos)
        << c.name << ": " << ReadWhole(dir_ / "updater.log");
    for (const auto& item : fs::recursive_directory_iterator(dir_.path())) {
      EXPECT_FALSE(item.path().string().ends_with(".tmp")) << c.name << ": " << item.path();
    }
    // The new version's folder is whole; the next setup points at it.
    EXPECT_TRUE(fs::is_regular_file(root_ + "/app/2.0.0/.complete")) << c.name;
  }
}

TEST_F(SetupTest, TheEntryQuotesTheRootsSpecialCharacters) {
  struct Case {
    std::string root;
    std::string exec;
  };
  // As written in the file: the quoting rule's escapes, then every
  // backslash doubled by the string value's own escaping.
  const Case cases[] = {
      {"/opt/O", "/opt/O/ovelin_dareduziv"},
      {"/opt/my O", R"("/opt/my O/ovelin_dareduziv")"},
      {R"(/opt/a"q)", R"("/opt/a\\"q/ovelin_dareduziv")"},
      {"/opt/it's", R"("/opt/it's/ovelin_dareduziv")"},
      {"/opt/100%", "/opt/100%%/ovelin_dareduziv"},
      {R"(/opt/a\b)", R"("/opt/a\\\\b/ovelin_dareduziv")"},
      {"/opt/$HOME", R"("/opt/\\$HOME/ovelin_dareduziv")"},
      {"/opt/`x`", R"("/opt/\\`x\\`/ovelin_dareduziv")"},
      {"/opt/50% $x y", R"("/opt/50%% \\$x y/ovelin_dareduziv")"},
      {"/opt/<a>|&;*?#()~", R"("/opt/<a>|&;*?#()~/ovelin_dareduziv")"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteDesktopExecArgument(c.root + "/ovelin_dareduziv"), c.exec) << c.root;

  // The same through a real install under such a root.
  root_ = dir_ / "my $O 100%";
  ASSERT_EQ(Install("1.0.0"), kSetupInstalled);
  const std::string entry = ReadWhole(data_ + "/applications/Ovelin.ovelin_dareduziv.desktop");
  EXPECT_NE(entry.find("\nExec=\"" + (dir_ / R"(my \\$O 100%%)") + "/ovelin_dareduziv\"\n"), std::string::npos) << entry;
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

// The setup program itself, with the package on descriptor 3 and the
// user's folders from its environment.
class SetupProgramTest : public SetupTest {
 protected:
  platform::env::ScopedEnv environment_{{"XDG_CONFIG_HOME", config_}, {"XDG_DATA_HOME", data_}};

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
  EXPECT_EQ(ReadWhole(root_ + "/ovelin_dareduziv"), "launcher 1.0.0");
  EXPECT_EQ(ReadWhole(config_ + "/systemd/user/OvelinDareduzivUpdater.service"),
            ServiceUnitText(root_ + "/app/1.0.0/ovelin_dareduziv_updater"));
  EXPECT_EQ(ReadWhole(data_ + "/applications/Ovelin.ovelin_dareduziv.desktop"),
            DesktopEntryText(root_ + "/ovelin_dareduziv"));
}

TEST_F(SetupProgramTest, ARootWithAControlCharacterIsRefusedBeforeAnythingIsWritten) {
  for (const char* control : {"\n", "\t", "\r", "\x01", "\x1b", "\x7f"}) {
    root_ = dir_ / (std::string("root") + control + "x");
    EXPECT_EQ(Run("1.0.0", BuildPackage("1.0.0")), kSetupBadArguments) << static_cast<int>(*control);
    EXPECT_FALSE(fs::exists(root_));
  }
  EXPECT_FALSE(fs::exists(config_));
  EXPECT_FALSE(fs::exists(data_));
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

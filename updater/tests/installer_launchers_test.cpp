/*
 * Runs the waiting and the detached installer against a throwaway installation in a temporary
 * folder, where 1.0.0 is the running version. Each package that should reach the setup is first
 * signed and checked, and the installer is built with the same verifier, so a test can alter the
 * file between check and install. The setup found in the running version's folder does the work,
 * and the outcome is read from the step result and from the files left on disk. Some tests put a
 * shell script in the setup's place to make it end in a chosen way.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/tests/fakes/scoped_env.h"
#include "updater/install/installer_launchers.h"
#include "updater/tests/support/temp_folder.h"
#include "updater/tests/support/test_package.h"
#include "updater/tests/support/test_settings.h"

namespace ovelin::updater::posix {
namespace {

namespace fs = std::filesystem;
using testing::ReadWhole;
using testing::WriteWhole;

class InstallerTest : public ::testing::Test {
 protected:
  // Gives 1.0.0 both signs of a finished install, the .complete marker and its number in
  // "current", so a failed update has a known state to leave untouched.
  void SetUp() override {
    fs::create_directories(root_ + "/app/1.0.0");
    fs::copy_file(SETUP_PROGRAM, root_ + "/app/1.0.0/ovelin_dareduziv_setup");
    WriteWhole(root_ + "/app/1.0.0/.complete", "");
    WriteWhole(root_ + "/current", "1.0.0\n");
    fs::create_directories(root_ + "/updates");
  }

  // The version text must parse, because the optional is dereferenced directly. The check goes
  // through verifier_, the object the installers also hold, so it has to happen before Install is
  // called with the returned request.
  StagingRequest Verified(const std::string& version, const std::string& package) {
    const std::string path = root_ + "/updates/OvelinDareduziv-Setup-" + version + ".tar.gz";
    WriteWhole(path, package);
    WriteWhole(path + ".sig", testing::Sign(package));
    StagingRequest request{*ParseVersionUtf8(version), "", "", path};
    // A fatal ASSERT needs a function returning void, so a failed check is only recorded here and
    // the request is returned all the same.
    EXPECT_TRUE(verifier_.Verify(request).verified);
    return request;
  }

  // Members are built in the order declared: root_ and user_folders_ need dir_, and verifier_
  // needs settings_, so moving one above its source would read an unbuilt object.
  testing::TempFolder dir_;
  std::string root_ = dir_ / "root";
  // Where the setup program puts the unit, the icon and the menu entry.
  platform::env::ScopedEnv user_folders_{{"XDG_CONFIG_HOME", dir_ / "config"}, {"XDG_DATA_HOME", dir_ / "data"}};
  InstallationSettings settings_ = testing::TestSettings();
  PosixPackageVerifier verifier_{PackageKind::Msi, settings_};
};

TEST_F(InstallerTest, TheUserStageRunsTheRunningVersionsSetupAndChecksTheLanding) {
  WaitingSetupInstaller installer(root_, root_ + "/updates", {1, 0, 0}, verifier_);
  const auto request = Verified("2.0.0", testing::BuildPackage("2.0.0"));
  // Whatever lies under the package's name now is not what gets installed.
  WriteWhole(dir_ / "swap", testing::BuildPackage("2.0.0", "swapped"));
  // The rename points the name at a new file and leaves the checked one intact for whoever already
  // holds it open. The next test covers the other case, where the checked file itself changes.
  ASSERT_EQ(::rename((dir_ / "swap").c_str(), request.package_path.c_str()), 0);
  const StepResult result = installer.Install(request);
  EXPECT_EQ(result.status, 0) << result.failure_code << " " << result.detail;
  EXPECT_TRUE(InstallLanded(root_, {2, 0, 0}));
  EXPECT_EQ(ReadWhole(root_ + "/app/2.0.0/ovelin_dareduziv"), "program 2.0.0");
  EXPECT_TRUE(fs::exists(root_ + "/app/1.0.0/ovelin_dareduziv_setup"));
  EXPECT_NE(ReadWhole(root_ + "/updates/install-2.0.0.log").find("setup: current is 2.0.0"), std::string::npos);
}

TEST_F(InstallerTest, APackageWrittenOverAfterItsCheckInstallsWhatWasChecked) {
  WaitingSetupInstaller installer(root_, root_ + "/updates", {1, 0, 0}, verifier_);
  const auto request = Verified("2.0.0", testing::BuildPackage("2.0.0"));
  const std::string changed = testing::BuildPackage("2.0.0", "unsigned");
  posix::UniqueFd fd(::open(request.package_path.c_str(), O_WRONLY | O_CLOEXEC));
  // Writes into the same file without truncating or replacing it, so even a descriptor opened
  // before the check would see the new bytes. Installing "program 2.0.0" therefore requires the
  // content as it was when checked.
  ASSERT_EQ(::pwrite(fd.get(), changed.data(), changed.size(), 0), static_cast<ssize_t>(changed.size()));
  const StepResult result = installer.Install(request);
  EXPECT_EQ(result.status, 0) << result.failure_code << " " << result.detail;
  EXPECT_EQ(ReadWhole(root_ + "/app/2.0.0/ovelin_dareduziv"), "program 2.0.0");
}

// A setup stopped once "current" named the new version (while it removed
// an old one) installed it all the same.
TEST_F(InstallerTest, ASetupStoppedAfterTheVersionLandedInstalledIt) {
  const std::string setup = root_ + "/app/1.0.0/ovelin_dareduziv_setup";
  fs::remove(setup);
  // The script takes the installation root as its second argument. The && chain lets the kill run
  // only once the marker and "current" are both written; if a write failed, the script would end
  // with an ordinary exit code instead.
  WriteWhole(setup, "#!/bin/sh\nmkdir -p \"$2/app/2.0.0\" && : >\"$2/app/2.0.0/.complete\" && "
                    "echo 2.0.0 >\"$2/current\" && kill -KILL $$\n");
  // The system starts a script only if its execute bit is set, and a newly written file normally
  // lacks it.
  fs::permissions(setup, fs::perms::owner_all);
  WaitingSetupInstaller installer(root_, root_ + "/updates", {1, 0, 0}, verifier_);
  const StepResult landed = installer.Install(Verified("2.0.0", testing::BuildPackage("2.0.0")));
  EXPECT_EQ(landed.status, 0) << landed.failure_code;
  // Stopped before it landed, it failed.
  WriteWhole(setup, "#!/bin/sh\nkill -KILL $$\n");
  // 137 is 128 plus 9, the number of SIGKILL. By now "current" names 2.0.0 from the first half, so
  // nothing on disk speaks for 3.0.0 and the signal counts as a failure.
  EXPECT_EQ(installer.Install(Verified("3.0.0", testing::BuildPackage("3.0.0"))).failure_code, "installer_exit_137");
}

TEST_F(InstallerTest, FailuresTable) {
  WaitingSetupInstaller installer(root_, root_ + "/updates", {1, 0, 0}, verifier_);
  const auto escape = testing::BuildArchive({{"package.json", testing::PackageJson("2.0.0")}, {"../x", "x"}});
  EXPECT_EQ(installer.Install(Verified("2.0.0", escape)).failure_code, "installer_exit_3");
  EXPECT_EQ(installer.Install({{2, 0, 0}, "", "", root_ + "/none"}).failure_code, "installer_start_failed");
  // Comes after the archive case, which needs a working setup to get exit code 3 for the "../x"
  // entry.
  fs::remove(root_ + "/app/1.0.0/ovelin_dareduziv_setup");
  const auto result = installer.Install(Verified("2.0.0", testing::BuildPackage("2.0.0")));
  EXPECT_EQ(result.failure_code, "installer_start_failed");
  // 2 is ENOENT: the program to start is gone.
  EXPECT_EQ(result.detail, "posix_spawn:2");
  EXPECT_EQ(ReadWhole(root_ + "/current"), "1.0.0\n");
}

// A setup whose end is seen but whose exit status cannot be read (reaped
// elsewhere: with SIGCHLD ignored the system reaps it at once) failed.
TEST_F(InstallerTest, ASetupWhoseExitStatusCannotBeReadFailed) {
  const std::string setup = root_ + "/app/1.0.0/ovelin_dareduziv_setup";
  fs::remove(setup);
  WriteWhole(setup, "#!/bin/sh\nexit 0\n");
  fs::permissions(setup, fs::perms::owner_all);
  WaitingSetupInstaller installer(root_, root_ + "/updates", {1, 0, 0}, verifier_);
  const auto request = Verified("2.0.0", testing::BuildPackage("2.0.0"));
  struct sigaction ignored {};
  struct sigaction before {};
  ignored.sa_handler = SIG_IGN;
  // Ignored only around Install, with no fatal assertion before the old action is put back, as a
  // return in between would leave SIGCHLD ignored for later tests in the process.
  ASSERT_EQ(::sigaction(SIGCHLD, &ignored, &before), 0);
  const StepResult result = installer.Install(request);
  ::sigaction(SIGCHLD, &before, nullptr);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.failure_code, "installer_failed");
  // 10 is ECHILD on Linux. The script itself exits 0, so the failure comes from the unreadable
  // status alone.
  EXPECT_EQ(result.detail, "waitid:10");
}

TEST_F(InstallerTest, TheServiceHandsTheStartedSetupOff) {
  DetachedSetupInstaller installer(root_, root_ + "/updates", {1, 0, 0}, verifier_);
  EXPECT_FALSE(installer.TakeHandOff());
  const StepResult result = installer.Install(Verified("2.0.0", testing::BuildPackage("2.0.0")));
  // Status 1 means started but not finished, unlike 0 for installed and 2 for failed. The outcome
  // is known only through the hand-off, which is empty before Install.
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.detail.starts_with("setup_pid_")) << result.detail;
  auto hand_off = installer.TakeHandOff();
  ASSERT_TRUE(hand_off);
  pollfd fds{hand_off->WaitDescriptor(), POLLIN, 0};
  // poll returns 1 once the descriptor is readable, which marks the end of the setup, and 0 after
  // 60 seconds without that. The exit code and the landing are looked at only afterwards.
  ASSERT_EQ(::poll(&fds, 1, 60000), 1);
  EXPECT_EQ(hand_off->ExitCode(), 0);
  EXPECT_TRUE(InstallLanded(root_, {2, 0, 0}));
}

}  // namespace
}  // namespace ovelin::updater::posix

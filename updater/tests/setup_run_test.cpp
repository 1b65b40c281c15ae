/*
 * Runs the setup and the uninstall in temporary folders and checks exit codes, logs and what lies
 * on disk afterwards. SetupTest calls RunSetup in this process with packages it signs itself;
 * SetupProgramTest executes the built setup with the package on a descriptor; UninstallTest
 * installs two versions and then takes them away. An install fills a folder under app, marks it
 * complete, writes the product files and changes "current" last, so the tests of failing installs
 * look for the old version still in place. Tests build on the folders left by their earlier
 * installs, so the order of calls within a test matters.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
#include "updater/tests/support/scripted_systemctl.h"
#include "updater/tests/support/temp_folder.h"
#include "updater/tests/support/test_package.h"
#include "updater/tests/support/test_settings.h"
#include "updater/tests/support/wait_until.h"

namespace ovelin::updater {
namespace {

namespace fs = std::filesystem;
using testing::BuildArchive;
using testing::BuildPackage;
using testing::BuildProgramArchive;
using testing::PackageJson;
using testing::ReadWhole;
using testing::Sign;
using testing::TestEntry;

// The folders are members derived from dir_, so their order of declaration matters. Install reads
// root_ and product_ on each call, which lets a test change them between two installs.
class SetupTest : public ::testing::Test {
 protected:
  testing::TempFolder dir_;
  std::string root_ = dir_ / "root";
  InstallationSettings settings_ = testing::TestSettings();
  UpdaterLog log_{dir_.path()};
  // The user's folders the product files go to.
  std::string config_ = dir_ / "config";
  std::string data_ = dir_ / "data";
  std::string state_ = dir_ / "state";
  std::string cache_ = dir_ / "cache";
  // The fields are given by position and are all strings: the unit folder, then data, config,
  // state and cache. Data comes before config here, unlike in the members above.
  ProductFolders product_{config_ + "/systemd/user", data_, config_, state_, cache_};
  testing::ScriptedSystemctl systemctl_;

  // Signs whatever bytes it is given, so a malformed archive still has a valid signature and is
  // refused for its contents. The version texts must parse, since the results are dereferenced
  // unchecked.
  int Install(const std::string& version, const std::string& package, std::optional<std::string> keep = {},
              bool allow_downgrade = false) {
    SetupOptions options;
    options.root = root_;
    options.version = *ParseVersionUtf8(version);
    options.signature = Sign(package);
    if (keep) options.keep.push_back(*ParseVersionUtf8(*keep));
    options.allow_downgrade = allow_downgrade;
    // A different file from the one Log() reads: log_, which RunSetup is given, writes
    // updater.log.
    options.log_path = dir_ / "setup.log";
    options.product = product_;
    return RunSetup(options, package, settings_, log_, systemctl_);
  }
  int Install(const std::string& version) { return Install(version, BuildPackage(version)); }
  std::string Log() const { return ReadWhole(dir_ / "updater.log"); }
  // Uses lstat, so a link is reported itself and not its target. The mask keeps the permission,
  // set-id and sticky bits: 0100755 gives 0755. A path that does not exist gives 0.
  static unsigned Mode(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }

  std::string Current() const { return ReadWhole(root_ + "/current"); }
  // Directory order is unspecified, so the names are sorted before they are compared. Names
  // beginning with a dot are listed too, which makes a leftover working folder fail a comparison.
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
  // The marker is what tells a finished version folder from one that a setup left half-filled.
  EXPECT_TRUE(fs::is_regular_file(root_ + "/app/1.0.0/.complete"));
  EXPECT_EQ(fs::status(root_ + "/app/1.0.0/ovelin_dareduziv").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_EQ(AppFolder(), std::vector<std::string>{"1.0.0"});
}

TEST_F(SetupTest, KeepsTheNewThePreviousAndTheRunningVersionOnly) {
  // After the third install 3.0.0 is new and 2.0.0 was current before it, so 1.0.0 is removed.
  for (const char* v : {"1.0.0", "2.0.0", "3.0.0"}) ASSERT_EQ(Install(v), kSetupInstalled) << v;
  // A name that is not a version is not the setup's to remove, so it must still be there after the
  // later installs.
  fs::create_directory(root_ + "/app/not-a-version");
  // 1.0.0 went when 3.0.0 came: it was neither new, nor current before.
  EXPECT_EQ(AppFolder(), (std::vector<std::string>{"2.0.0", "3.0.0", "not-a-version"}));
  // Here 4.0.0 is new, 3.0.0 is the previous one and 2.0.0 is asked for, so nothing goes yet.
  ASSERT_EQ(Install("4.0.0", BuildPackage("4.0.0"), "2.0.0"), kSetupInstalled);
  // Now 4.0.0 is the previous version and 2.0.0 is asked for again; 3.0.0 has no reason left to
  // stay and is removed.
  ASSERT_EQ(Install("5.0.0", BuildPackage("5.0.0"), "2.0.0"), kSetupInstalled);
  EXPECT_EQ(AppFolder(), (std::vector<std::string>{"2.0.0", "4.0.0", "5.0.0", "not-a-version"}));
  EXPECT_EQ(Current(), "5.0.0\n");
}

TEST_F(SetupTest, ACompleteFolderIsPointedAtOnlyWhileItHoldsThePackage) {
  ASSERT_EQ(Install("1.0.0"), kSetupInstalled);
  ASSERT_EQ(Install("2.0.0"), kSetupInstalled);
  // Each file's digest, as sha256sum writes and checks them.
  std::string list;
  // Sorted by path, as the digest list is written. The list names neither itself nor the
  // completion marker.
  for (const char* file : {"data/readme.txt", "engine/version.txt", "lib/libapp_version.so", "ovelin_dareduziv",
                           "ovelin_dareduziv_launcher", "package.json", "share/icon.svg"}) {
    // sha256sum's line format: the digest in hex, two spaces, then the path relative to the
    // version folder.
    list += Sha256Hex(ReadWhole(root_ + "/app/2.0.0/" + file)) + "  " + file + "\n";
  }
  EXPECT_EQ(ReadWhole(root_ + "/app/2.0.0/.digests"), list);
  EXPECT_EQ(ReadWhole(root_ + "/app/2.0.0/ovelin_dareduziv"), "program 2.0.0");
  // Untouched, it is only pointed at again: the same files stay.
  struct stat before {};
  // The inode number is compared below: a file written anew and moved into place would have
  // another one.
  ASSERT_EQ(::stat((root_ + "/app/2.0.0/ovelin_dareduziv").c_str(), &before), 0);
  ASSERT_EQ(Install("2.0.0"), kSetupInstalled);
  struct stat after {};
  ASSERT_EQ(::stat((root_ + "/app/2.0.0/ovelin_dareduziv").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_NE(Log().find("setup: 2.0.0 is complete already and holds this package"), std::string::npos) << Log();

  // Changed in any way since it was installed, it is filled again before
  // its launcher goes to the root and "current" names it.
  const std::string v = root_ + "/app/2.0.0";
  // change damages the installed 2.0.0; why is the reason the log must give for filling the folder
  // again.
  struct Case {
    std::string name;
    std::function<void()> change;
    std::string why;
  };
  // Each case makes one kind of change, so the logged reason belongs to it. An added folder counts
  // even when it is empty. The changed digest list still holds the right lines after a planted
  // one, so it has to match as a whole. A package.json naming 3.0.0 is reported as another
  // package's identity, not as a file that differs.
  const Case cases[] = {
      {"a changed launcher", [&] { testing::WriteWhole(v + "/ovelin_dareduziv_launcher", "planted"); },
       "ovelin_dareduziv_launcher differs from the package's"},
      {"a file added", [&] { testing::WriteWhole(v + "/data/planted.so", "x"); },
       "data/planted.so is not the package's"},
      {"a folder added", [&] { fs::create_directories(v + "/lib/planted"); }, "lib/planted is not the package's"},
      {"a file removed", [&] { fs::remove(v + "/data/readme.txt"); }, "files of the package are missing"},
      {"a mode changed", [&] { fs::permissions(v + "/ovelin_dareduziv", fs::perms::all); },
       "ovelin_dareduziv differs from the package's"},
      {"a link for a file", [&] {
         fs::remove(v + "/share/icon.svg");
         fs::create_symlink("/etc/passwd", v + "/share/icon.svg");
       }, "share/icon.svg is not the package's"},
      {"no digest list", [&] { fs::remove(v + "/.digests"); }, "it has no digest list"},
      {"another package's digest list",
       [&] { testing::WriteWhole(v + "/.digests", Sha256Hex("planted") + "  ovelin_dareduziv\n" + list); },
       "its digest list is another package's"},
      {"another package's identity", [&] { testing::WriteWhole(v + "/package.json", PackageJson("3.0.0")); },
       "its package.json names another package"},
  };
  for (const auto& c : cases) {
    // Without the old log, a line found below can only come from this case's install.
    fs::remove(dir_ / "updater.log");
    c.change();
    // The case before ended with the folder whole again, so each case starts from a sound 2.0.0.
    // Installing the same version is no downgrade and is accepted.
    ASSERT_EQ(Install("2.0.0"), kSetupInstalled) << c.name;
    EXPECT_NE(Log().find("setup: " + v + " does not hold this package (" + c.why + "): installing it again"),
              std::string::npos)
        << c.name << ": " << Log();
    // An empty text means that folder and package agree.
    EXPECT_EQ(FolderMismatch(v, BuildPackage("2.0.0")), "") << c.name;
    // The launcher in the root comes from the version folder, so this also shows that a planted
    // one was replaced before the copy was made.
    EXPECT_EQ(ReadWhole(root_ + "/ovelin_dareduziv"), "launcher 2.0.0") << c.name;
    EXPECT_EQ(Current(), "2.0.0\n") << c.name;
    EXPECT_EQ(AppFolder(), std::vector<std::string>{"2.0.0"}) << c.name;
  }

  // A folder a setup did not finish (no marker) is filled again too.
  fs::create_directories(root_ + "/app/3.0.0/data");
  // This file is in no package: the unfinished folder has to be replaced as a whole, since filling
  // it in place would leave the file behind.
  testing::WriteWhole(root_ + "/app/3.0.0/stale", "x");
  ASSERT_EQ(Install("3.0.0"), kSetupInstalled);
  EXPECT_FALSE(fs::exists(root_ + "/app/3.0.0/stale"));
  EXPECT_EQ(ReadWhole(root_ + "/app/3.0.0/ovelin_dareduziv"), "program 3.0.0");
}

TEST_F(SetupTest, AnOlderVersionIsInstalledOnlyWhenMeant) {
  ASSERT_EQ(Install("2.0.0"), kSetupInstalled);
  // Refused before anything is unpacked: the checks below find no folder for 0.9.0 and an
  // unchanged "current".
  EXPECT_EQ(Install("0.9.0"), kSetupDowngradeRefused);
  EXPECT_EQ(Current(), "2.0.0\n");
  EXPECT_EQ(AppFolder(), std::vector<std::string>{"2.0.0"});
  EXPECT_NE(Log().find("setup: 0.9.0 is older than the current version 2.0.0: not installed"), std::string::npos);
  // The same version goes in once the caller allows a downgrade.
  ASSERT_EQ(Install("0.9.0", BuildPackage("0.9.0"), {}, true), kSetupInstalled);
  EXPECT_EQ(Current(), "0.9.0\n");
}

TEST_F(SetupTest, EntriesAreNeverWritableByOthers) {
  // The write bits of group and others are taken away and no bit is added: 0777 becomes 0755, 0666
  // and 0664 become 0644, and 0600 stays as it is.
  const std::string package = BuildProgramArchive({{"package.json", PackageJson("1.0.0")},
                                                   {"ovelin_dareduziv_launcher", "l", TestEntry::Kind::file, 0755},
                                                   {"share/icon.svg", "<svg/>"},
                                                   {"open", "x", TestEntry::Kind::file, 0777},
                                                   {"shared.txt", "x", TestEntry::Kind::file, 0666},
                                                   {"group.txt", "x", TestEntry::Kind::file, 0664},
                                                   {"private.txt", "x", TestEntry::Kind::file, 0600},
                                                   {"wide", "", TestEntry::Kind::folder, 0777}},
                                                  "1.0.0");
  ASSERT_EQ(Install("1.0.0", package), kSetupInstalled) << Log();
  const std::string v = root_ + "/app/1.0.0/";
  EXPECT_EQ(Mode(v + "open"), 0755u);
  EXPECT_EQ(Mode(v + "shared.txt"), 0644u);
  EXPECT_EQ(Mode(v + "group.txt"), 0644u);
  EXPECT_EQ(Mode(v + "private.txt"), 0600u);
  // For the folder just the two write bits are checked; the mask 022 picks them out.
  EXPECT_EQ(Mode(v + "wide") & 022, 0u);
}

TEST_F(SetupTest, RefusedArchivesInstallNothing) {
  ASSERT_EQ(Install("1.0.0"), kSetupInstalled);
  // Puts a correct package.json first, so that an archive is refused for the entries that follow
  // and not for its identity.
  const auto with = [](std::vector<TestEntry> rest) {
    std::vector<TestEntry> entries{{"package.json", PackageJson("2.0.0")}};
    entries.insert(entries.end(), rest.begin(), rest.end());
    return BuildArchive(entries);
  };
  std::vector<TestEntry> many;
  // With the package.json that the helper adds, these 100,000 files make 100,001 entries, one more
  // than is accepted.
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
  // The exit code tells the stages apart. A package.json that is not first, or that names another
  // version, means the package is not verified; a forbidden entry or a program reporting another
  // version means a bad archive. The names .digests and .complete are refused because the setup
  // writes these files itself, and a package must not supply them.
  const Case cases[] = {
      {"parent component", with({{"../x", "escape"}}), kSetupBadArchive},
      {"inner parent component", with({{"data/../../x", "escape"}}), kSetupBadArchive},
      {"absolute path", with({{"/tmp/x", "escape"}}), kSetupBadArchive},
      {"symbolic link", with({{"link", "/etc/passwd", TestEntry::Kind::symlink}}), kSetupBadArchive},
      {"hard link", with({{"a", "a"}, {"b", "a", TestEntry::Kind::hardlink}}), kSetupBadArchive},
      {"set-user-id file", with({{"suid", "x", TestEntry::Kind::file, 04755}}), kSetupBadArchive},
      {"set-group-id folder", with({{"sgid", "", TestEntry::Kind::folder, 02755}}), kSetupBadArchive},
      {"a file twice", with({{"a", "1"}, {"a", "2"}}), kSetupBadArchive},
      {"setup's digest list", with({{".digests", "0  ovelin_dareduziv\n"}}), kSetupBadArchive},
      {"setup's completion marker", with({{".complete", ""}}), kSetupBadArchive},
      {"100,001 entries", with(many), kSetupBadArchive},
      {"package.json late", BuildArchive({{"x", "x"}, {"package.json", PackageJson("2.0.0")}}), kSetupNotVerified},
      {"package.json of another version", BuildPackage("2.0.1"), kSetupNotVerified},
      // The program must report the version it is installed as.
      {"no version library", with({{"ovelin_dareduziv", "p"}}), kSetupBadArchive},
      {"a program of another version", with(testing::ProgramVersionEntries("1.0.0", "2.0.0")), kSetupBadArchive},
      {"an engine file of another version", with(testing::ProgramVersionEntries("2.0.0", "2.0.1")),
       kSetupBadArchive},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Install("2.0.0", c.package), c.exit) << c.name;
    // An entry that climbed out of a working folder in app would show up here as x, as would a
    // working folder left behind.
    EXPECT_EQ(AppFolder(), std::vector<std::string>{"1.0.0"}) << c.name;
    EXPECT_EQ(Current(), "1.0.0\n") << c.name;
  }
  // Looks further up, beside the root, for an escaped file.
  EXPECT_FALSE(fs::exists(dir_ / "x"));
  EXPECT_NE(Log().find("setup: package of 2.0.0 refused: its program reports version 1.0.0, not 2.0.0"),
            std::string::npos)
      << Log();
  // Exactly 100,000 entries pass the count.
  std::string why;
  // One file fewer: 99,999 and package.json make exactly 100,000.
  many.pop_back();
  // The entries are checked directly: this package has no version library, so a whole install
  // would refuse it as the case above shows.
  EXPECT_EQ(CheckPackageEntries(with(many), &why), kSetupInstalled) << why;
}

TEST_F(SetupTest, AHeldLockStopsASecondSetup) {
  ASSERT_EQ(Install("1.0.0"), kSetupInstalled);
  // The first install has left the lock file in place, so it is opened without O_CREAT. A flock
  // belongs to the open file description, so this one conflicts with the setup's own even within
  // one process.
  posix::UniqueFd holder(::open((root_ + "/setup.lock").c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(Install("2.0.0"), kSetupLockHeld);
  EXPECT_EQ(Current(), "1.0.0\n");
  // Closing the descriptor releases the lock, as no copy of it exists.
  holder.reset();
  EXPECT_EQ(Install("2.0.0"), kSetupInstalled);
}

// The root and its lock are the user's alone: another user can neither take
// the lock (which keeps every install and update out) nor put one there.
TEST_F(SetupTest, TheRootAndItsLockAreTheUsersAlone) {
  ASSERT_EQ(Install("1.0.0"), kSetupInstalled);
  // Without read permission for others, another user cannot open the file, and without a
  // descriptor there is no flock to take.
  EXPECT_EQ(Mode(root_ + "/setup.lock"), 0600u);
  // An older setup's lock, readable by all, and a root others may write to.
  fs::permissions(root_ + "/setup.lock", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                             fs::perms::others_read);
  // Both are loosened here and the next install has to tighten them again: the lock from 0644 to
  // 0600, the root from 0777 to 0755.
  fs::permissions(root_, fs::perms::all);
  ASSERT_EQ(Install("2.0.0"), kSetupInstalled) << Log();
  EXPECT_EQ(Mode(root_ + "/setup.lock"), 0600u);
  EXPECT_EQ(Mode(root_), 0755u);
  EXPECT_NE(Log().find("setup: " + root_ + " was writable by others: no longer"), std::string::npos) << Log();
  // What follows changes user ids and owners, which needs root. The checks above have already run
  // by then.
  if (::geteuid() != 0) GTEST_SKIP() << "another user's lock and root need root to be made";

  // Another user tries to take the lock.
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const pid_t other = ::fork();
  if (other == 0) {
    // The group is changed first: once the user id is given up, the process may no longer change
    // its group. Exit code 2 keeps a failure here apart from a lock that was taken.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    // flock works on a descriptor opened for reading, so this is the least access that would do.
    // The child ends with 1 if it got the lock and 0 if it was kept out.
    const int fd = ::open((root_ + "/setup.lock").c_str(), O_RDONLY | O_CLOEXEC);
    ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0);
  }
  int status = 0;
  ::waitpid(other, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "another user took the setup lock";

  // A lock another user planted is replaced; a root of another user is
  // refused.
  ASSERT_EQ(::chown((root_ + "/setup.lock").c_str(), 65534, 65534), 0);
  // Writable by everyone and owned by another user, the file could be locked by that user at will;
  // the install must not go on using it.
  ASSERT_EQ(::chmod((root_ + "/setup.lock").c_str(), 0666), 0);
  ASSERT_EQ(Install("3.0.0"), kSetupInstalled) << Log();
  struct stat lock {};
  ASSERT_EQ(::stat((root_ + "/setup.lock").c_str(), &lock), 0);
  // Owner and mode together show a new lock file and not the planted one with its mode changed.
  EXPECT_EQ(lock.st_uid, ::geteuid());
  EXPECT_EQ(lock.st_mode & 07777, 0600u);
  // The root now belongs to uid 65534. The test runs as root here and could still write to it, so
  // the refusal comes from comparing owners, not from a failing write.
  ASSERT_EQ(::chown(root_.c_str(), 65534, 65534), 0);
  EXPECT_EQ(Install("4.0.0"), kSetupWriteFailed);
  // The refused install has changed nothing: 3.0.0 is still the current version.
  EXPECT_EQ(Current(), "3.0.0\n");
  EXPECT_NE(Log().find("setup: the install root " + root_ + " cannot be used: it belongs to another user (uid 65534)"),
            std::string::npos)
      << Log();
}

TEST_F(SetupTest, WhatKilledSetupsLeftIsSweptAway) {
  ASSERT_EQ(Install("1.0.0"), kSetupInstalled);
  // Working folders with contents, both of a version that is installed and of one that is about to
  // be. The sweep must remove them by name without touching app/1.0.0 itself.
  for (const char* left : {".incoming-2.0.0-4242/data", ".incoming-1.0.0-99/x", ".outgoing-1.0.0-4243/data"}) {
    fs::create_directories(root_ + "/app/" + left);
    testing::WriteWhole(root_ + "/app/" + left + "/file", "x");
  }
  ASSERT_EQ(Install("2.0.0"), kSetupInstalled);
  // 1.0.0 stays as the previous version. The list includes names with a leading dot, so an
  // overlooked working folder would appear in it.
  EXPECT_EQ(AppFolder(), (std::vector<std::string>{"1.0.0", "2.0.0"}));
  EXPECT_NE(Log().find(".incoming-2.0.0-4242, left by a setup that did not finish"), std::string::npos) << Log();
}

// A version being removed loses its marker before anything else, so a setup
// stopped half-way never leaves a "complete" version that is not whole.
TEST_F(SetupTest, AnOldVersionLosesItsMarkerFirst) {
  ASSERT_EQ(Install("1.0.0"), kSetupInstalled);
  ASSERT_EQ(Install("2.0.0"), kSetupInstalled);
  const std::string old = root_ + "/app/1.0.0";
  // Files of that folder made after its marker, which a listing shows first.
  for (int i = 0; i < 40; ++i) testing::WriteWhole(old + "/extra-" + std::to_string(i), "x");
  // Non-blocking, so the read below returns at once and the test fails instead of hanging if
  // nothing was deleted.
  posix::UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  // Reports names deleted directly in this folder. The watch stays with the folder even if it is
  // renamed before its files go, and it must be in place before the install that removes the
  // version.
  ASSERT_GE(::inotify_add_watch(watch.get(), old.c_str(), IN_DELETE), 0);
  // 3.0.0 is new and 2.0.0 the previous version, so this is the install that removes 1.0.0.
  ASSERT_EQ(Install("3.0.0"), kSetupInstalled);
  EXPECT_FALSE(fs::exists(old));
  // The buffer is read as inotify_event records, so it needs their alignment. Events arrive whole
  // and in order, and the first one is enough.
  alignas(inotify_event) char events[4096];
  const ssize_t got = ::read(watch.get(), events, sizeof events);
  ASSERT_GT(got, 0);
  const auto* first = reinterpret_cast<const inotify_event*>(events);
  // The name follows the record and is there only when len is not 0.
  ASSERT_GT(first->len, 0u);
  EXPECT_STREQ(first->name, ".complete");
}

// The folder of a version a program was started from stays, whatever the
// caller asked to keep: the program loads its engine and libraries from it.
TEST_F(SetupTest, AVersionAProgramRunsFromStays) {
  // A real executable that keeps running for as long as the test needs it stands in for the
  // program.
  const std::string sleeper = ReadWhole("/bin/sleep");
  const std::string package = BuildProgramArchive({{"package.json", PackageJson("1.0.0")},
                                                   {"ovelin_dareduziv", sleeper, TestEntry::Kind::file, 0755},
                                                   {"ovelin_dareduziv_launcher", "l", TestEntry::Kind::file, 0755},
                                                   {"share/icon.svg", "<svg/>"}},
                                                  "1.0.0");
  ASSERT_EQ(Install("1.0.0", package), kSetupInstalled);
  const std::string program = root_ + "/app/1.0.0/ovelin_dareduziv";
  // Started from inside the version folder, so the running process's executable lies under the
  // root.
  const pid_t running = ::fork();
  if (running == 0) {
    ::execl(program.c_str(), program.c_str(), "600", nullptr);
    ::_exit(127);
  }
  // fork returns before the child has replaced itself, and until then its executable is the test's
  // own. Installing earlier could find no program running from 1.0.0.
  ASSERT_TRUE(testing::WaitUntil([&] {
    const auto found = ProgramsRunningFrom(root_);
    return found.size() == 1 && found[0] == std::make_pair(running, program);
  }));
  // Nothing is passed as a version to keep, here or below, so the running process is what holds
  // 1.0.0.
  ASSERT_EQ(Install("2.0.0"), kSetupInstalled);
  ASSERT_EQ(Install("3.0.0"), kSetupInstalled);
  // Without the running program 1.0.0 would be gone here, being neither new nor previous.
  EXPECT_EQ(AppFolder(), (std::vector<std::string>{"1.0.0", "2.0.0", "3.0.0"}));
  EXPECT_NE(Log().find("setup: keeping 1.0.0: " + program + " runs (pid " + std::to_string(running) + ")"),
            std::string::npos)
      << Log();
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  // With the process ended and reaped, 1.0.0 loses its protection. 2.0.0 goes as well, because
  // 3.0.0 is now the previous version.
  ASSERT_EQ(Install("4.0.0"), kSetupInstalled);
  EXPECT_EQ(AppFolder(), (std::vector<std::string>{"3.0.0", "4.0.0"}));
}

TEST_F(SetupTest, ProductFilesFollowTheVersionBeingPointedAt) {
  const std::string unit = config_ + "/systemd/user/OvelinDareduzivUpdater.service";
  const std::string icon = data_ + "/icons/hicolor/scalable/apps/Ovelin.ovelin_dareduziv.svg";
  const std::string entry = data_ + "/applications/Ovelin.ovelin_dareduziv.desktop";
  // The second round has to replace what the first one wrote: launcher, unit, icon and entry must
  // follow the version.
  for (const char* version : {"1.0.0", "2.0.0"}) {
    ASSERT_EQ(Install(version), kSetupInstalled) << ReadWhole(dir_ / "setup.log");
    const std::string v(version);
    EXPECT_EQ(ReadWhole(root_ + "/ovelin_dareduziv"), "launcher " + v);
    EXPECT_EQ(fs::status(root_ + "/ovelin_dareduziv").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                  fs::perms::others_exec);
    // The unit names the updater inside the version folder, so its text changes with each version.
    EXPECT_EQ(ReadWhole(unit), ServiceUnitText(root_ + "/app/" + v + "/ovelin_dareduziv_updater"));
    EXPECT_EQ(ReadWhole(icon), "<svg>" + v + "</svg>");
    // The entry starts the launcher in the root, whose path is the same for each version, so its
    // text does not change.
    EXPECT_EQ(ReadWhole(entry), "[Desktop Entry]\nType=Application\nName=Ovelin Dareduziv\nExec=" + root_ +
                                    "/ovelin_dareduziv\nIcon=Ovelin.ovelin_dareduziv\n");
  }
  // The second unit names another updater: the user's service manager is
  // told to read it again, once.
  EXPECT_EQ(systemctl_.calls, std::vector<std::string>{"daemon-reload"});
  EXPECT_NE(Log().find("setup: the service's unit changed: the user's service manager reloaded it"), std::string::npos);
  // The same version again gives the same unit text, so there is nothing to reload and the list of
  // calls stays at one.
  ASSERT_EQ(Install("2.0.0"), kSetupInstalled);
  EXPECT_EQ(systemctl_.calls, std::vector<std::string>{"daemon-reload"});
  // The unit is only written: enabling it would have linked it into a
  // target's wants folder.
  std::vector<std::string> units;
  for (const auto& item : fs::directory_iterator(config_ + "/systemd/user")) {
    units.push_back(item.path().filename().string());
  }
  EXPECT_EQ(units, std::vector<std::string>{"OvelinDareduzivUpdater.service"});
  // No temporary file is left beside any of them.
  for (const auto& folder : {root_, config_ + "/systemd/user", data_ + "/applications"}) {
    // Temporary names end in .tmp; one left here would mean that a file was written but not moved
    // to its place.
    for (const auto& item : fs::directory_iterator(folder)) {
      EXPECT_FALSE(item.path().string().ends_with(".tmp")) << item.path();
    }
  }
}

TEST_F(SetupTest, AProductFileThatCannotBeWrittenFailsTheInstallAndCurrentStays) {
  // block is run after 1.0.0 is in place and gets in the way of one product file; step is the name
  // the log must give to the step that failed.
  struct Case {
    std::string name;
    std::function<void()> block;
    std::string package;
    std::string step;
  };
  // A package that passes the checks of its archive but lacks the file a product step copies, so
  // the failure comes late, after the version folder is filled.
  const std::string launcherless = BuildProgramArchive(
      {{"package.json", PackageJson("2.0.0")}, {"ovelin_dareduziv", "program", TestEntry::Kind::file, 0755},
       {"share/icon.svg", "<svg/>"}},
      "2.0.0");
  const std::string iconless = BuildProgramArchive(
      {{"package.json", PackageJson("2.0.0")}, {"ovelin_dareduziv_launcher", "launcher", TestEntry::Kind::file, 0755}},
      "2.0.0");
  const Case cases[] = {
      {"no launcher in the version", [] {}, launcherless, "launcher"},
      {"no icon in the version", [] {}, iconless, "icon"},
      {"a folder where the launcher goes", 
       [&] {
         // A folder bars the launcher's place: a file can be neither written nor moved onto it.
         fs::remove(root_ + "/ovelin_dareduziv");
         fs::create_directories(root_ + "/ovelin_dareduziv/x");
       },
       BuildPackage("2.0.0"), "launcher"},
      {"a file where the unit folder goes",
       [&] {
         // The parent must exist and hold a plain file named systemd, so that the folders below it
         // cannot be created.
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
      {"no home folder",
       [&] { product_ = ProductFolders{".config/systemd/user", ".local/share", ".config", ".local/state", ".cache"}; },
       BuildPackage("2.0.0"), "user folders"},
  };
  for (const auto& c : cases) {
    // Each case starts from empty folders, so one case's obstacle cannot make the next one fail.
    fs::remove_all(root_);
    fs::remove_all(config_);
    fs::remove_all(data_);
    fs::remove(dir_ / "updater.log");
    // Restored because the last kind of case replaces it with relative paths, the form the user's
    // folders take when no home is known.
    product_ = ProductFolders{config_ + "/systemd/user", data_, config_, state_, cache_};
    // Must succeed before the obstacle is put up; otherwise there is no earlier version whose
    // survival could be checked.
    ASSERT_EQ(Install("1.0.0"), kSetupInstalled) << c.name;
    c.block();
    EXPECT_EQ(Install("2.0.0", c.package), kSetupWriteFailed) << c.name;
    // "current" is changed after the product files, so a step that fails leaves it at 1.0.0.
    EXPECT_EQ(Current(), "1.0.0\n") << c.name;
    EXPECT_NE(ReadWhole(dir_ / "updater.log").find("installing the product files of 2.0.0 failed: " + c.step + ":"),
              std::string::npos)
        << c.name << ": " << ReadWhole(dir_ / "updater.log");
    // Searches the whole temporary folder, since the failing step may have been writing in the
    // root, the unit folder or the data folder.
    for (const auto& item : fs::recursive_directory_iterator(dir_.path())) {
      EXPECT_FALSE(item.path().string().ends_with(".tmp")) << c.name << ": " << item.path();
    }
    // The new version's folder is whole; the next setup points at it.
    EXPECT_TRUE(fs::is_regular_file(root_ + "/app/2.0.0/.complete")) << c.name;
  }
}

TEST_F(SetupTest, TheEntryQuotesTheRootsSpecialCharacters) {
  // exec is the text expected after Exec= for the launcher in that root.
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
  // Traced for /opt/a"q: the quoting rule turns the quote into a backslash and a quote, and the
  // string value's rule doubles that backslash. A backslash in the path is doubled twice and ends
  // as four. A percent sign is doubled as well, but does not by itself call for quotes.
  for (const auto& c : cases) EXPECT_EQ(QuoteDesktopExecArgument(c.root + "/ovelin_dareduziv"), c.exec) << c.root;

  // The same through a real install under such a root.
  root_ = dir_ / "my $O 100%";
  // The root holds a space, a dollar sign and a percent sign, so quotes, escapes and doubling meet
  // in one path.
  ASSERT_EQ(Install("1.0.0"), kSetupInstalled);
  const std::string entry = ReadWhole(data_ + "/applications/Ovelin.ovelin_dareduziv.desktop");
  // The escapes are written out by hand for the root's name, and the temporary folder's own path
  // is expected to need none.
  EXPECT_NE(entry.find("\nExec=\"" + (dir_ / R"(my \\$O 100%%)") + "/ovelin_dareduziv\"\n"), std::string::npos) << entry;
}

TEST(SetupArguments, Table) {
  // 128 hex digits, the length of a 64-byte signature. The parser looks at the form alone, so the
  // digits need not be a real one.
  const std::string sig(128, 'a');
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // An empty error means the arguments are accepted. A few cases depend on what is reported first:
  // a repeated option is named although required options are missing too, and --log at the end
  // lacks its value. The signature one digit short, 127, is invalid.
  const Case cases[] = {
      {{"--root", "/r", "--version", "1.2.3", "--signature", sig, "--log", "/l"}, ""},
      {{"--keep", "1.0.0", "--root", "/r", "--version", "1.2.3", "--signature", sig, "--log", "/l"}, ""},
      {{"--keep", "1.0.0", "--keep", "1.1.0", "--root", "/r", "--version", "1.2.3", "--signature", sig, "--log", "/l",
        "--allow-downgrade"},
       ""},
      {{"--keep", "1.0", "--root", "/r", "--version", "1.2.3", "--signature", sig, "--log", "/l"}, "invalid version"},
      {{"--allow-downgrade", "--allow-downgrade"}, "repeated option"},
      {{"--keep-user-data", "--root", "/r", "--version", "1.2.3", "--signature", sig, "--log", "/l"},
       "unsupported argument combination"},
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
    // Options are returned exactly when there is no error, so a caller may test either.
    EXPECT_EQ(parsed.options.has_value(), c.error.empty());
    EXPECT_FALSE(parsed.uninstall);
  }
  const auto two = ParseSetupArguments(
      {"--keep", "1.0.0", "--keep", "1.1.0", "--root", "/r", "--version", "1.2.3", "--signature", sig, "--log", "/l"});
  ASSERT_TRUE(two.options);
  // --keep is the one option that may be repeated; its versions come back in the order given.
  EXPECT_EQ(two.options->keep, (std::vector<AppVersion>{{1, 0, 0}, {1, 1, 0}}));
  EXPECT_FALSE(two.options->allow_downgrade);

  // A root left out comes back empty and is no error, and user_data is ask unless one of the two
  // flags settles it.
  struct Uninstall {
    std::vector<std::string> args;
    std::string error;
    std::string root;
    UserData data;
  };
  // Order does not matter: --uninstall may come after its flags. The options of an install, and
  // the two data flags together, do not go with it.
  const Uninstall uninstalls[] = {
      {{"--uninstall"}, "", "", UserData::ask},
      {{"--uninstall", "--root", "/r", "--keep-user-data"}, "", "/r", UserData::keep},
      {{"--remove-user-data", "--uninstall"}, "", "", UserData::remove},
      {{"--uninstall", "--root", "r"}, "invalid root", "", UserData::ask},
      {{"--uninstall", "--keep-user-data", "--remove-user-data"},
       "unsupported argument combination",
       "",
       UserData::ask},
      {{"--uninstall", "--version", "1.2.3"}, "unsupported argument combination", "", UserData::ask},
      {{"--uninstall", "--keep", "1.2.3"}, "unsupported argument combination", "", UserData::ask},
      {{"--uninstall", "--uninstall"}, "repeated option", "", UserData::ask},
  };
  for (const auto& c : uninstalls) {
    const auto parsed = ParseSetupArguments(c.args);
    EXPECT_EQ(parsed.error, c.error) << c.args.back();
    // Asserted, so that the values are read below only when they exist.
    ASSERT_EQ(parsed.uninstall.has_value(), c.error.empty()) << c.args.back();
    EXPECT_FALSE(parsed.options);
    if (!parsed.uninstall) continue;
    EXPECT_EQ(parsed.uninstall->root, c.root);
    EXPECT_EQ(parsed.uninstall->user_data, c.data);
  }
}

// The setup program itself, with the package on descriptor 3 and the
// user's folders from its environment.
class SetupProgramTest : public SetupTest {
 protected:
  // Set in this process, so the programs that Run starts inherit it. The paths come from the base
  // class, whose members are ready before this one.
  platform::env::ScopedEnv environment_{{"XDG_CONFIG_HOME", config_}, {"XDG_DATA_HOME", data_}};

  // Writes the package to a file, starts the program with it on the agreed descriptor and returns
  // the exit code. The limit, the program and the signing seed can be changed to provoke a
  // particular failure.
  int Run(const std::string& version, const std::string& package, rlim_t file_size_limit = RLIM_INFINITY,
          const std::string& program = SETUP_PROGRAM, const char* seed = testing::kTestSeed) {
    const std::string path = dir_ / "package.tar.gz";
    testing::WriteWhole(path, package);
    // Close-on-exec, so the program gets the package on the agreed descriptor and no second copy
    // of it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    // Built before the fork; the child only takes pointers into these strings.
    const std::vector<std::string> args = {program,     "--root",      root_,
                                           "--version", version,       "--signature",
                                           LowerHex(Sign(package, seed)), "--log", dir_ / "setup.log"};
    const pid_t child = ::fork();
    if (child == 0) {
      // If the file already has the agreed number, dup2 onto itself does nothing and leaves
      // close-on-exec set, so the flag is cleared instead. A copy made by dup2 onto another number
      // does not carry the flag.
      if (fd == kSetupPackageDescriptor) {
        ::fcntl(fd, F_SETFD, 0);
      } else {
        ::dup2(fd, kSetupPackageDescriptor);
      }
      // Bounds the size of any file the program writes. It is set in the child, so the test itself
      // is not limited.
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
    // A program ended by a signal gives 128 plus the signal's number, as a shell reports it, and
    // so is not mistaken for one of the setup's own codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

TEST(SigningKey, TheTestsProgramsTrustTheTestsKey) {
  // The fixed public key must be the one belonging to the seed, or packages signed by the tests
  // would fail to verify for a reason the tests do not mean.
  EXPECT_EQ(testing::PublicKeyOf(testing::kTestSeed), testing::kTestPublicKey);
  EXPECT_EQ(BuiltInstallationSettings().signing_public_key_hex, testing::kTestPublicKey);
  InstallationSettings settings = testing::TestSettings();
  EXPECT_EQ(SigningKeyWarning(settings), "");
  // A build may trust the development key, but it then has to say so, just as one with no key
  // does.
  settings.signing_public_key_hex = testing::PublicKeyOf(testing::kDevelopmentSeed);
  EXPECT_NE(SigningKeyWarning(settings).find("trusts the development signing key"), std::string::npos);
  settings.signing_public_key_hex.clear();
  EXPECT_NE(SigningKeyWarning(settings).find("trusts no signing key"), std::string::npos);
}

TEST_F(SetupProgramTest, InstallsFromDescriptorThree) {
  ASSERT_EQ(Run("1.0.0", BuildPackage("1.0.0")), kSetupInstalled) << ReadWhole(dir_ / "setup.log");
  EXPECT_EQ(Current(), "1.0.0\n");
  // The program logs to the file given with --log, with CR LF line ends.
  EXPECT_NE(ReadWhole(dir_ / "setup.log").find("setup: current is 1.0.0\r\n"), std::string::npos);
  EXPECT_EQ(ReadWhole(root_ + "/ovelin_dareduziv"), "launcher 1.0.0");
  EXPECT_EQ(ReadWhole(config_ + "/systemd/user/OvelinDareduzivUpdater.service"),
            ServiceUnitText(root_ + "/app/1.0.0/ovelin_dareduziv_updater"));
  EXPECT_EQ(ReadWhole(data_ + "/applications/Ovelin.ovelin_dareduziv.desktop"),
            DesktopEntryText(root_ + "/ovelin_dareduziv"));
}

// The built setup trusts the key its build was configured with and no
// other: never the tests' own, and, configured without a key, none at all,
// which its log says.
TEST_F(SetupProgramTest, TheBuiltSetupTrustsOnlyTheConfiguredKey) {
  // An empty configured key is a build that trusts no signing key, and the expected refusal
  // differs accordingly.
  const bool plain = std::string_view(BUILT_SIGNING_KEY).empty();
  for (const char* seed : {testing::kTestSeed, testing::kDevelopmentSeed}) {
    // If the build was configured with this very key, a package signed with it would rightly be
    // accepted, so the seed is passed over.
    if (!plain && testing::PublicKeyOf(seed) == BUILT_SIGNING_KEY) continue;
    // Removed so that the text read below comes from this run and not from the one with the other
    // seed.
    fs::remove(dir_ / "setup.log");
    EXPECT_EQ(Run("1.0.0", BuildPackage("1.0.0"), RLIM_INFINITY, BUILT_SETUP_PROGRAM, seed), kSetupNotVerified);
    const std::string log = ReadWhole(dir_ / "setup.log");
    EXPECT_NE(log.find(plain ? "setup: package of 1.0.0 refused: signer_pin_not_configured (this build trusts no "
                               "signing key (it was configured without UPDATE_SIGNING_PUBLIC_KEY)"
                             : "setup: package of 1.0.0 refused: signature_invalid"),
              std::string::npos)
        << log;
    // Refused before any version was pointed at: "current" has never been written.
    EXPECT_FALSE(fs::exists(root_ + "/current"));
  }
}

TEST_F(SetupProgramTest, ARootWithAControlCharacterIsRefusedBeforeAnythingIsWritten) {
  // Covers the characters that would break the lines of a unit or a desktop entry, the lowest and
  // other unprintable ones, and 0x7f, which lies above the printable range.
  for (const char* control : {"\n", "\t", "\r", "\x01", "\x1b", "\x7f"}) {
    root_ = dir_ / (std::string("root") + control + "x");
    EXPECT_EQ(Run("1.0.0", BuildPackage("1.0.0")), kSetupBadArguments) << static_cast<int>(*control);
    EXPECT_FALSE(fs::exists(root_));
  }
  // The product folders lie outside the root, so they are checked as well: the arguments are
  // refused before either is created.
  EXPECT_FALSE(fs::exists(config_));
  EXPECT_FALSE(fs::exists(data_));
}

TEST_F(SetupProgramTest, AWriteFailureLeavesTheInstalledVersionAlone) {
  // This first install runs without a limit, so there is a version that the failing one could
  // harm.
  ASSERT_EQ(Run("1.0.0", BuildPackage("1.0.0")), kSetupInstalled);
  const std::string before = ReadWhole(root_ + "/app/1.0.0/ovelin_dareduziv");
  // A file of the package is larger than the process may write.
  const std::string package = BuildPackage("2.0.0", std::string(64 * 1024, 'p'));
  // The program file is 64 KiB and the limit 32 KiB, so writing stops in the middle of unpacking.
  EXPECT_EQ(Run("2.0.0", package, 32 * 1024), kSetupWriteFailed);
  // The partly written version is gone, its working folder included, since the list would show
  // that too.
  EXPECT_EQ(AppFolder(), std::vector<std::string>{"1.0.0"});
  EXPECT_EQ(Current(), "1.0.0\n");
  EXPECT_EQ(ReadWhole(root_ + "/app/1.0.0/ovelin_dareduziv"), before);
  // 27 is EFBIG on Linux. Going over the limit also raises SIGXFSZ, which ends a process by
  // default; the ordinary exit code above shows that the setup saw the failing write instead.
  EXPECT_NE(ReadWhole(dir_ / "setup.log").find("write:27"), std::string::npos);
}

TEST_F(SetupProgramTest, WithoutAPackageOnDescriptorThreeNothingIsVerified) {
  // The child closes the descriptor first, in case the test's own process was started with
  // something open there.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(kSetupPackageDescriptor);
    // Well-formed, so the arguments are accepted and the run gets as far as looking for the
    // package.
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

// The setup program of an installed version takes its own install away:
// its root is found from where it lies, the answer on a terminal-less run
// keeps the user's data. Every folder it may touch is the test's (no
// systemctl on its PATH: a user manager of the machine is never asked).
TEST_F(SetupProgramTest, UninstallsTheInstallItLiesIn) {
  ASSERT_EQ(Run("1.0.0", BuildPackage("1.0.0")), kSetupInstalled);
  const std::string setup = root_ + "/app/1.0.0/ovelin_dareduziv_setup";
  // Copied in after the install, so that the program finds its root from its own place, two
  // folders below it.
  fs::copy_file(SETUP_PROGRAM, setup);
  fs::create_directories(data_ + "/Ovelin/Ovelin Dareduziv");
  testing::WriteWhole(data_ + "/Ovelin/Ovelin Dareduziv/store.db", "x");
  fs::create_directories(dir_ / "bin");
  // The complete environment of the child, built before the fork. The bin folder is empty, so no
  // systemctl can be found, and each user folder is one of the test's.
  std::vector<std::string> env = {"PATH=" + (dir_ / "bin"), "HOME=" + (dir_ / "home"), "XDG_CONFIG_HOME=" + config_,
                                  "XDG_DATA_HOME=" + data_, "XDG_STATE_HOME=" + state_, "XDG_CACHE_HOME=" + cache_};
  const int output = ::open((dir_ / "uninstall.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    // Standard input is not a terminal, so the question about the user's data cannot be put and
    // the data is kept.
    const int nothing = ::open("/dev/null", O_RDONLY);
    ::dup2(nothing, STDIN_FILENO);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    ::execle(setup.c_str(), setup.c_str(), "--uninstall", nullptr, envp.data());
    ::_exit(127);
  }
  ::close(output);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::string said = ReadWhole(dir_ / "uninstall.out");
  // An uninstall that went through ends with the same code as an install that did.
  EXPECT_EQ(WEXITSTATUS(status), kSetupInstalled) << said;
  // The whole root is gone, including the folder of the program that was doing the removing.
  EXPECT_FALSE(fs::exists(root_));
  EXPECT_FALSE(fs::exists(config_ + "/systemd/user/OvelinDareduzivUpdater.service"));
  EXPECT_FALSE(fs::exists(data_ + "/applications/Ovelin.ovelin_dareduziv.desktop"));
  // The user's data lies in the same data folder as the entry just removed, so the uninstall has
  // to choose by name and not clear the folder.
  EXPECT_TRUE(fs::exists(data_ + "/Ovelin/Ovelin Dareduziv/store.db"));
  EXPECT_NE(said.find("Your data is kept (--remove-user-data removes it as well)."), std::string::npos) << said;
  EXPECT_NE(said.find("Ovelin Dareduziv is uninstalled from " + root_ + "."), std::string::npos) << said;
}

// An install with two versions, the updater's state, the program's
// downloads and the user's own data, all in the test's folders.
class UninstallTest : public SetupTest {
 protected:
  // Also called by the tests themselves to set everything up again after an uninstall, so it has
  // to work on folders that still hold the data kept by the one before.
  void SetUp() override {
    ASSERT_EQ(Install("1.0.0"), kSetupInstalled);
    ASSERT_EQ(Install("2.0.0"), kSetupInstalled);
    // Two kinds of file: the updater's state and the downloads, which go with the install, and the
    // store, settings and log of the program, which are the user's and go only if wanted.
    for (const std::string& file :
         {state_ + "/OvelinDareduziv/Updater/status.json", data_ + "/OvelinDareduziv/updates/enterprise/p.tar.gz",
          cache_ + "/Ovelin/updates/p.tar.gz", root_ + "/updates/status.json",
          data_ + "/Ovelin/Ovelin Dareduziv/store.db",
          config_ + "/Ovelin/Ovelin Dareduziv/settings.json", state_ + "/Ovelin/Ovelin Dareduziv/logs/app.log"}) {
      fs::create_directories(fs::path(file).parent_path());
      testing::WriteWhole(file, "x");
    }
    // The second install changed the unit and caused a reload. Clearing the list leaves only the
    // calls made by the uninstall.
    systemctl_.calls.clear();
  }

  // Answers the question with answer and records in asked_, said_ and forgot_ what the uninstall
  // did with its three callbacks.
  int Uninstall(UserData data, bool answer = false) {
    const UninstallDialog dialog{[this, answer] {
                                   asked_ = true;
                                   return answer;
                                 },
                                 [this](const std::string& line) { said_ += line + "\n"; },
                                 [this] {
                                   forgot_ = true;
                                   return true;
                                 }};
    return RunUninstall({root_, data, product_}, systemctl_, dialog);
  }

  // True only if all three files are there, so data removed in part counts as not kept.
  bool UserDataKept() const {
    return fs::exists(data_ + "/Ovelin/Ovelin Dareduziv/store.db") &&
           fs::exists(config_ + "/Ovelin/Ovelin Dareduziv/settings.json") &&
           fs::exists(state_ + "/Ovelin/Ovelin Dareduziv/logs/app.log");
  }

  std::string unit_ = config_ + "/systemd/user/OvelinDareduzivUpdater.service";
  std::string entry_ = data_ + "/applications/Ovelin.ovelin_dareduziv.desktop";
  std::string icon_ = data_ + "/icons/hicolor/scalable/apps/Ovelin.ovelin_dareduziv.svg";
  bool asked_ = false;
  bool forgot_ = false;
  std::string said_;
};

TEST_F(UninstallTest, TakesTheInstallAwayAndAsksAboutTheUsersData) {
  struct Case {
    std::string name;
    UserData data;
    bool answer;
    bool asked;
    bool kept;
    // The service was turned on (the default target wants it).
    bool enabled;
  };
  // Where the choice is given beforehand, the answer is set to the opposite of it: had the
  // question been asked after all, the data would end up the other way round.
  const Case cases[] = {
      {"asked, the data kept", UserData::ask, false, true, true, true},
      {"asked, the data removed", UserData::ask, true, true, false, false},
      {"told to keep it", UserData::keep, true, false, true, false},
      {"told to remove it", UserData::remove, false, false, false, true},
  };
  for (const auto& c : cases) {
    // The first case uses what the test framework set up; each later one finds the root removed by
    // its predecessor and builds it again.
    if (!fs::exists(root_)) SetUp();
    asked_ = forgot_ = false;
    said_.clear();
    if (c.enabled) {
      fs::create_directories(config_ + "/systemd/user/default.target.wants");
      // This link in the default target's wants folder is what systemd makes when a unit is
      // enabled, and what tells the uninstall that there is a service to stop.
      fs::create_symlink(unit_, config_ + "/systemd/user/default.target.wants/OvelinDareduzivUpdater.service");
    }
    ASSERT_EQ(Uninstall(c.data, c.answer), kSetupInstalled) << c.name << ": " << said_;
    EXPECT_EQ(asked_, c.asked) << c.name;
    EXPECT_FALSE(fs::exists(root_)) << c.name;
    for (const std::string& gone : {unit_, entry_, icon_, state_ + "/OvelinDareduziv", data_ + "/OvelinDareduziv",
                                    cache_ + "/Ovelin"}) {
      EXPECT_FALSE(fs::exists(gone)) << c.name << ": " << gone;
    }
    // A service never turned on is not the service manager's to stop.
    EXPECT_EQ(systemctl_.calls, c.enabled ? (std::vector<std::string>{"disable --now OvelinDareduzivUpdater.service",
                                                                      "daemon-reload"})
                                          : std::vector<std::string>{})
        << c.name;
    EXPECT_NE(said_.find(c.enabled ? "The update service is stopped and its unit removed."
                                   : "The update service's unit is removed (the service was never turned on)."),
              std::string::npos)
        << c.name << ": " << said_;
    // Cleared so that a link made for this case cannot make the service look turned on in the
    // next.
    fs::remove_all(config_ + "/systemd/user/default.target.wants");
    EXPECT_EQ(UserDataKept(), c.kept) << c.name;
    // The third callback is called just when the user's data is removed.
    EXPECT_EQ(forgot_, !c.kept) << c.name;
    if (!c.kept) {
      // The folder above the data goes too when nothing is left to keep in it.
      EXPECT_FALSE(fs::exists(data_ + "/Ovelin")) << c.name;
    }
    EXPECT_NE(said_.find("Ovelin Dareduziv is uninstalled from " + root_ + "."), std::string::npos) << said_;
    EXPECT_EQ(said_.find("is kept in") != std::string::npos, c.kept) << said_;
  }
}

TEST_F(UninstallTest, TheDataSaidToBeKeptIsTheDataThereIs) {
  fs::remove_all(config_ + "/Ovelin");
  fs::remove_all(state_ + "/Ovelin");
  ASSERT_EQ(Uninstall(UserData::keep), kSetupInstalled) << said_;
  // With the config and state folders gone beforehand, the message must end after the one folder
  // that still exists.
  EXPECT_NE(said_.find(" is kept in " + data_ + "/Ovelin/Ovelin Dareduziv.\n"), std::string::npos) << said_;
  EXPECT_EQ(said_.find(config_ + "/Ovelin"), std::string::npos) << said_;
  // None at all: nothing is said to be kept.
  SetUp();
  fs::remove_all(data_ + "/Ovelin");
  fs::remove_all(config_ + "/Ovelin");
  fs::remove_all(state_ + "/Ovelin");
  // Emptied so that the message of the first uninstall is not found by the last check.
  said_.clear();
  ASSERT_EQ(Uninstall(UserData::keep), kSetupInstalled) << said_;
  EXPECT_EQ(said_.find("is kept in"), std::string::npos) << said_;
}

TEST_F(UninstallTest, WhatIsNotThisInstallsStays) {
  // Another install's unit and menu entry, and the user's own file in the
  // root.
  const std::string other_unit = ServiceUnitText("/elsewhere/app/1.0.0/ovelin_dareduziv_updater");
  const std::string other_entry = DesktopEntryText("/elsewhere/ovelin_dareduziv");
  // Same file names as this install's, but naming an updater and a launcher in another root:
  // ownership is decided by what the files say.
  testing::WriteWhole(unit_, other_unit);
  testing::WriteWhole(entry_, other_entry);
  testing::WriteWhole(root_ + "/notes.txt", "mine");
  ASSERT_EQ(Uninstall(UserData::keep), kSetupInstalled) << said_;
  EXPECT_EQ(ReadWhole(unit_), other_unit);
  EXPECT_EQ(ReadWhole(entry_), other_entry);
  // The icon stays along with the other install's entry, which shows it under the same name.
  EXPECT_TRUE(fs::exists(icon_));
  // The unit is not this install's, so the service manager is neither asked to stop it nor to
  // reload.
  EXPECT_TRUE(systemctl_.calls.empty());
  std::vector<std::string> left;
  for (const auto& item : fs::directory_iterator(root_)) left.push_back(item.path().filename().string());
  // The setup's own files, the lock among them, are removed around the user's file, and the root
  // stays because it is not empty.
  EXPECT_EQ(left, std::vector<std::string>{"notes.txt"});
}

TEST_F(UninstallTest, NothingGoesWhileItRunsOrAnotherSetupDoes) {
  // asked_ must still be false as well: a refused uninstall stops before it puts any question to
  // the user.
  const auto untouched = [&](const std::string& name) {
    EXPECT_EQ(Current(), "2.0.0\n") << name;
    EXPECT_TRUE(fs::exists(unit_)) << name;
    EXPECT_TRUE(fs::exists(entry_)) << name;
    EXPECT_TRUE(UserDataKept()) << name;
    EXPECT_FALSE(asked_) << name;
  };
  {
    // Held through a separate open of the file, which conflicts with the uninstall's own attempt.
    // The block's end closes it and frees the lock for the next part.
    posix::UniqueFd holder(::open((root_ + "/setup.lock").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(Uninstall(UserData::ask), kSetupLockHeld);
    untouched("another setup");
  }
  // Not a file of the package: a program counts as running from the install because of where it
  // lies, whatever its name.
  fs::copy_file("/bin/sleep", root_ + "/app/2.0.0/sleeper");
  const std::string program = root_ + "/app/2.0.0/sleeper";
  const pid_t running = ::fork();
  if (running == 0) {
    ::execl(program.c_str(), program.c_str(), "600", nullptr);
    ::_exit(127);
  }
  // Until the child has replaced itself it does not show as running from the root, and the
  // uninstall would go ahead.
  ASSERT_TRUE(testing::WaitUntil([&] { return ProgramsRunningFrom(root_).size() == 1; }));
  // Asked to remove the data too, so that a refusal coming too late would show as missing files.
  EXPECT_EQ(Uninstall(UserData::remove), kSetupProgramRunning);
  untouched("a program running");
  EXPECT_NE(said_.find(program + " (pid " + std::to_string(running) + ")"), std::string::npos) << said_;
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);

  // One path does not exist; the other does, but is the folder around the root, with no install
  // directly in it. Neither may be cleared.
  for (const std::string& root : {dir_ / "none", dir_.path()}) {
    // The question and the last callback are left empty: the refusal has to come before either is
    // needed.
    const UninstallDialog dialog{nullptr, [this](const std::string& line) { said_ += line; }, nullptr};
    EXPECT_EQ(RunUninstall({root, UserData::keep, product_}, systemctl_, dialog), kSetupBadArguments) << root;
  }
  untouched("not an install root");
}

}  // namespace
}  // namespace ovelin::updater

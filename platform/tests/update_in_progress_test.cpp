#include "platform/instance/update_in_progress.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "platform/tests/fakes/scoped_env.h"
#include "platform/tests/fakes/temp_dir.h"

namespace {

struct NameCase {
  const char* path;
  const char* name;
};

TEST(UpdateInProgress, TheLockIsNamedForTheInstallationFolder) {
  const std::array cases{
      NameCase{"C:\\Programs\\Ovelin Dareduziv\\app\\1.4.2\\ovelin_dareduziv.exe",
               "ovelin_dareduziv.Programs_Ovelin_Dareduziv.UpdateInProgress"},
      NameCase{"/opt/Ovelin Dareduziv/app/1.4.2/ovelin_dareduziv", "ovelin_dareduziv.opt_Ovelin_Dareduziv.UpdateInProgress"},
      NameCase{"/opt/ovelin/APP/00001.2.99999/ovelin_dareduziv", "ovelin_dareduziv.opt_ovelin.UpdateInProgress"},
      NameCase{"/home/me/build/runner/ovelin_dareduziv", "ovelin_dareduziv.build_runner.UpdateInProgress"},
      NameCase{"C:\\Program Files\\Ovelin Dareduziv\\ovelin_dareduziv.exe",
               "ovelin_dareduziv.Program_Files_Ovelin_Dareduziv.UpdateInProgress"},
      NameCase{"C:\\ovelin_dareduziv.exe", "ovelin_dareduziv.C__.UpdateInProgress"},
      NameCase{"ovelin_dareduziv.exe", "ovelin_dareduziv.install.UpdateInProgress"},
      // The POSIX root is a segment of its own: "/" made "_".
      NameCase{"/ovelin_dareduziv", "ovelin_dareduziv._.UpdateInProgress"},
      NameCase{"/opt/app/1.4.2/ovelin_dareduziv", "ovelin_dareduziv.__opt.UpdateInProgress"},
      NameCase{"C:\\app\\1.4.2\\ovelin_dareduziv.exe", "ovelin_dareduziv.C__.UpdateInProgress"},
      NameCase{"\\\\server\\share\\app\\1.4.2\\ovelin_dareduziv.exe", "ovelin_dareduziv.__server_share.UpdateInProgress"},
      NameCase{"/opt/ovelin/app/1.4/ovelin_dareduziv", "ovelin_dareduziv.app_1.4.UpdateInProgress"},
      NameCase{"/opt/ovelin/app/1.4.2.0/ovelin_dareduziv", "ovelin_dareduziv.app_1.4.2.0.UpdateInProgress"},
      NameCase{"/opt/ovelin/app/123456.0.1/ovelin_dareduziv", "ovelin_dareduziv.app_123456.0.1.UpdateInProgress"},
      NameCase{"/opt/./ovelin/x/../app/1.4.2/ovelin_dareduziv", "ovelin_dareduziv.opt_ovelin.UpdateInProgress"},
      // The stem is the name without its extension (after the last "."); a
      // leading "." starts no extension.
      NameCase{"/opt/ovelin/ovelin_dareduziv.bin.old", "ovelin_dareduziv.bin.opt_ovelin.UpdateInProgress"},
      NameCase{"C:\\Apps\\Ovelin\\a.b.exe", "a.b.Apps_Ovelin.UpdateInProgress"},
      NameCase{"/opt/ovelin/.hidden", ".hidden.opt_ovelin.UpdateInProgress"},
      NameCase{"/opt/ovelin/.hidden.bin", ".hidden.opt_ovelin.UpdateInProgress"},
      NameCase{"/opt/ovelin/", "ovelin_dareduziv.opt_ovelin.UpdateInProgress"},
      NameCase{"/srv/Dareduziv (x86)/bin/ovelin_dareduziv", "ovelin_dareduziv.Dareduziv__x86__bin.UpdateInProgress"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::UpdateInProgressMutexName(c.path), c.name) << c.path;
}

struct VersionCase {
  const char* text;
  bool version;
};

TEST(UpdateInProgress, VersionTextsAreThreeGroupsOfOneToFiveDigits) {
  const std::array cases{VersionCase{"1.4.2", true},       VersionCase{"0.0.0", true},
                         VersionCase{"99999.1.12345", true}, VersionCase{"1.4", false},
                         VersionCase{"1.4.2.0", false},    VersionCase{"123456.0.1", false},
                         VersionCase{"1..2", false},       VersionCase{".1.2", false},
                         VersionCase{"1.2.", false},       VersionCase{"1.2.x", false},
                         VersionCase{"", false},           VersionCase{"1.2.\xD9\xA3", false}};
  for (const auto& c : cases) EXPECT_EQ(platform::IsVersionText(c.text), c.version) << c.text;
}

TEST(UpdateInProgress, OnlyAHeldLockOfThisInstallationStopsTheStart) {
  platform::testing::TempDir runtime;
  const std::filesystem::path program = "/opt/ovelin/app/1.4.2/ovelin_dareduziv";
  EXPECT_FALSE(platform::IsUpdateInProgress(program, runtime.path()));

  // A file left by a holder that is gone does not count.
  const auto lock_path = runtime.write("ovelin_dareduziv.opt_ovelin.UpdateInProgress", "");
  EXPECT_FALSE(platform::IsUpdateInProgress(program, runtime.path()));

  const int holder = ::open(lock_path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  EXPECT_TRUE(platform::IsUpdateInProgress(program, runtime.path()));
  EXPECT_FALSE(platform::IsUpdateInProgress("/opt/other/app/1.4.2/ovelin_dareduziv", runtime.path()));
  EXPECT_FALSE(platform::IsUpdateInProgress("", runtime.path()));
  EXPECT_FALSE(platform::IsUpdateInProgress(program, ""));

  EXPECT_FALSE(platform::UpdateInProgressLock::Acquire(program, runtime.path()));
  ::close(holder);
  EXPECT_FALSE(platform::IsUpdateInProgress(program, runtime.path()));

  // The module's own holder: the start check sees it until it is let go.
  {
    auto held = platform::UpdateInProgressLock::Acquire(program, runtime.path());
    ASSERT_TRUE(held);
    EXPECT_TRUE(platform::IsUpdateInProgress(program, runtime.path()));
    EXPECT_FALSE(platform::UpdateInProgressLock::Acquire(program, runtime.path()));
  }
  EXPECT_FALSE(platform::IsUpdateInProgress(program, runtime.path()));
}

// A session without XDG_RUNTIME_DIR still has a lock both sides find: this
// user's own folder under the temporary folder.
TEST(UpdateInProgress, WithoutARuntimeFolderTheLockLivesInTheUsersOwnTemporaryFolder) {
  platform::testing::TempDir temporary;
  const std::string program = "/opt/ovelin/app/1.4.2/ovelin_dareduziv";
  const std::filesystem::path own = temporary.path() / ("ovelin_dareduziv-" + std::to_string(::getuid()));
  {
    platform::env::ScopedEnv session{{"XDG_RUNTIME_DIR", "/run/user/42"}, {"TMPDIR", temporary.path().string()}};
    EXPECT_EQ(platform::UpdateLockFolder(), std::filesystem::path("/run/user/42"));
  }
  for (const std::optional<std::string>& runtime : {std::optional<std::string>(), std::optional<std::string>(""),
                                                     std::optional<std::string>("relative/run")}) {
    platform::env::ScopedEnv session{{"XDG_RUNTIME_DIR", runtime}, {"TMPDIR", temporary.path().string()}};
    EXPECT_EQ(platform::UpdateLockFolder(), own);
  }
  struct stat info {};
  ASSERT_EQ(::lstat(own.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  platform::env::ScopedEnv session{{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", temporary.path().string()}};
  {
    auto held = platform::UpdateInProgressLock::Acquire(program, platform::UpdateLockFolder());
    ASSERT_TRUE(held);
    EXPECT_TRUE(platform::IsUpdateInProgress(program, platform::UpdateLockFolder()));
  }
  // A folder others may enter, or a link in its place, is not taken.
  ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
  EXPECT_EQ(platform::UpdateLockFolder(), std::filesystem::path());
  std::filesystem::remove_all(own);
  std::filesystem::create_directory_symlink(temporary.path(), own);
  EXPECT_EQ(platform::UpdateLockFolder(), std::filesystem::path());
}

}  // namespace

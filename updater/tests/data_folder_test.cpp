/*
 * Checks on a real file system how SecureUpdaterDataFolder makes or takes over the updater's
 * folder, and how the service policy is read. Each folder test prepares a "state" tree, calls the
 * function once or more, and inspects modes, contents and the error text. That text names the step
 * and the errno, so it also shows at which of the two levels the call gave up.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "updater/policy/update_policy.h"
#include "updater/service/data_folder.h"
#include "updater/tests/support/temp_folder.h"

namespace ovelin::updater::posix {
namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  // lstat describes a link itself and not its target. The mask keeps the setuid, setgid and sticky
  // bits, so a stray one would fail a comparison with 0700.
  return info.st_mode & 07777;
}

TEST(DataFolder, MadeWithBothLevelsPrivate) {
  testing::TempFolder dir;
  std::string error;
  const auto folder = SecureUpdaterDataFolder(dir / "state", &error);
  ASSERT_TRUE(folder) << error;
  EXPECT_EQ(*folder, dir / "state/OvelinDareduziv/Updater");
  EXPECT_EQ(ModeOf(dir / "state/OvelinDareduziv"), 0700u);
  EXPECT_EQ(ModeOf(*folder), 0700u);
  // Ours already, too open: closed again, contents kept.
  testing::WriteWhole(*folder + "/status.json", "{}");
  fs::permissions(*folder, fs::perms::all);
  ASSERT_TRUE(SecureUpdaterDataFolder(dir / "state", &error)) << error;
  EXPECT_EQ(ModeOf(*folder), 0700u);
  EXPECT_TRUE(fs::exists(*folder + "/status.json"));
}

TEST(DataFolder, LinksAreNeverFollowed) {
  testing::TempFolder dir;
  fs::create_directories(dir / "real/Updater");
  fs::create_directories(dir / "state");
  fs::create_directory_symlink(dir / "real", dir / "state/OvelinDareduziv");
  std::string error;
  EXPECT_FALSE(SecureUpdaterDataFolder(dir / "state", &error));
  // 20 is ENOTDIR: the link is refused even though it leads to a proper folder. The second half
  // repeats this one level down, with a real parent and a link in place of Updater.
  EXPECT_EQ(error, "secure_parent:20");
  fs::remove(dir / "state/OvelinDareduziv");
  fs::create_directory(dir / "state/OvelinDareduziv");
  fs::create_directory_symlink(dir / "real/Updater", dir / "state/OvelinDareduziv/Updater");
  EXPECT_FALSE(SecureUpdaterDataFolder(dir / "state", &error));
  EXPECT_EQ(error, "secure_updater:20");
  // Had the link been followed, its target would have been closed to 0700, as happens to an
  // existing folder in the test above.
  EXPECT_NE(ModeOf(dir / "real/Updater"), 0700u);
}

TEST(DataFolder, ForeignOwners) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder another owner needs root";
  testing::TempFolder dir;
  std::string error;
  fs::create_directories(dir / "state/OvelinDareduziv/Updater");
  testing::WriteWhole(dir / "state/OvelinDareduziv/Updater/planted.tar.gz", "x");
  ASSERT_EQ(::chown((dir / "state/OvelinDareduziv/Updater").c_str(), 12345, 12345), 0);
  const auto folder = SecureUpdaterDataFolder(dir / "state", &error);
  ASSERT_TRUE(folder) << error;
  // A child folder with a foreign owner is not reused: it is renamed with its contents and an
  // empty one takes its place. The loop below expects exactly one such folder, with the planted
  // file still in it.
  EXPECT_TRUE(fs::is_empty(*folder));
  int aside = 0;
  for (const auto& item : fs::directory_iterator(dir / "state/OvelinDareduziv")) {
    const auto name = item.path().filename().string();
    if (name.starts_with("Updater.untrusted-")) {
      ++aside;
      EXPECT_TRUE(fs::exists(item.path() / "planted.tar.gz"));
    }
  }
  EXPECT_EQ(aside, 1);
  ASSERT_EQ(::chown((dir / "state/OvelinDareduziv").c_str(), 12345, 12345), 0);
  EXPECT_FALSE(SecureUpdaterDataFolder(dir / "state", &error));
  // A foreign owner of the parent is not repaired in this way; the call fails with 1, which is
  // EPERM.
  EXPECT_EQ(error, "secure_parent:1");
}

TEST(UpdatePolicy, Table) {
  // The value must be a whole nonzero number of at most 32 bits: 4294967295 disables the service,
  // 4294967296 does not. Text, fractions, another spelling of the key and broken JSON all leave
  // the service enabled.
  const struct {
    std::string_view text;
    bool disabled;
  } cases[] = {
      {R"({"DisableUpdaterService": 1})", true},
      {R"({"DisableUpdaterService": 4294967295})", true},
      {R"({"DisableUpdaterService": 4294967296})", false},
      {R"({"DisableUpdaterService": 0})", false},
      {R"({"DisableUpdaterService": "1"})", false},
      {R"({"DisableUpdaterService": 1.5})", false},
      {R"({"disableupdaterservice": 1})", false},
      {R"({})", false},
      {"not json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PolicyDisablesService(c.text), c.disabled) << c.text;
  testing::TempFolder dir;
  fs::create_directories(dir / "first/ovelin_dareduziv");
  fs::create_directories(dir / "second/ovelin_dareduziv");
  testing::WriteWhole(dir / "second/ovelin_dareduziv/update_policy.json", R"({"DisableUpdaterService": 1})");
  // The first folder holds no policy file yet, so the search goes on to the second.
  EXPECT_TRUE(ReadUpdaterServicePolicy({dir / "first", dir / "second"}));
  testing::WriteWhole(dir / "first/ovelin_dareduziv/update_policy.json", R"({"DisableUpdaterService": 0})");
  // The first file found decides: its 0 hides the 1 in the second folder.
  EXPECT_FALSE(ReadUpdaterServicePolicy({dir / "first", dir / "second"}));
  EXPECT_FALSE(ReadUpdaterServicePolicy({dir / "none"}));
}

}  // namespace
}  // namespace ovelin::updater::posix

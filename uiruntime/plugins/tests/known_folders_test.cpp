// The XDG known folders, on an environment the test sets up and a temporary
// home.
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/tests/fakes/fake_environment.h"
#include "platform/tests/fakes/scoped_umask.h"
#include "uiruntime/plugins/known_folders/xdg_known_folders.h"
#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {
namespace {

namespace fs = std::filesystem;

const fs::path kAppFolder = fs::path("Ovelin") / "Ovelin Dareduziv";

class XdgKnownFoldersTest : public ::testing::Test {
 protected:
  fs::path root() const { return fs::path(root_.path().toStdString()); }
  XdgKnownFolders folders() { return XdgKnownFolders(env_, root() / "home", kAppFolder); }

  QTemporaryDir root_;
  platform::env::FakeEnvironment env_;
};

// The two per-user folders: where each lies by default and the variable
// that moves it.
struct UserFolder {
  const char* label;
  const char* variable;
  fs::path fallback;  // below the home folder
  QString (XdgKnownFolders::*get)();
};
const std::array<UserFolder, 2> kUserFolders{{
    {"application support", "XDG_DATA_HOME", ".local/share", &XdgKnownFolders::application_support},
    {"application config", "XDG_CONFIG_HOME", ".config", &XdgKnownFolders::application_config},
}};

TEST_F(XdgKnownFoldersTest, EachUserFolderLiesUnderItsXdgBaseFolderAndIsCreated) {
  struct Case {
    const char* label;
    std::optional<std::string> base;  // relative to root; nullopt = unset
    bool fallsBack;                   // below the home folder's default, else below `base`
  };
  const std::array<Case, 4> cases{{
      {"set", "base", false},
      {"set with a trailing slash", "base/", false},
      {"unset", std::nullopt, true},
      {"empty", "", true},
  }};
  for (const UserFolder& folder : kUserFolders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(folder.label) + ", " + c.label);
      if (c.base) {
        env_.set(folder.variable, c.base->empty() ? "" : (root() / *c.base).string());
      } else {
        env_.unset(folder.variable);
      }
      const fs::path expected = (c.fallsBack ? root() / "home" / folder.fallback : root() / "base") / kAppFolder;
      XdgKnownFolders known = folders();
      EXPECT_EQ((known.*folder.get)().toStdString(), expected.lexically_normal().string());
      EXPECT_TRUE(fs::is_directory(expected));
    }
    env_.unset(folder.variable);
  }
}

TEST_F(XdgKnownFoldersTest, EachUserFolderIsTheUsersAloneWhateverTheUmask) {
  struct Case {
    const char* label;
    bool existedOpen;  // made before, open to everyone as umask 022 leaves it
  };
  const std::array<Case, 2> cases{{{"made now", false}, {"there already, open", true}}};
  const platform::testing::ScopedUmask umask(022);
  for (const UserFolder& folder : kUserFolders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(folder.label) + ", " + c.label);
      const fs::path base = root() / folder.label / c.label;
      if (c.existedOpen) fs::create_directories(base / kAppFolder);
      if (!c.existedOpen) fs::create_directories(base);
      env_.set(folder.variable, base.string());
      XdgKnownFolders known = folders();
      ASSERT_EQ((known.*folder.get)().toStdString(), (base / kAppFolder).string());
      EXPECT_EQ(platform::testing::accessOf((base / kAppFolder).c_str()), 0700);
      // A folder above that was made now is private too; the user's own
      // folders that were there are left as they are.
      EXPECT_EQ(platform::testing::accessOf((base / "Ovelin").c_str()), c.existedOpen ? 0755 : 0700);
      EXPECT_EQ(platform::testing::accessOf(base.c_str()), 0755);
    }
  }
}

TEST_F(XdgKnownFoldersTest, ARelativeXdgDataHomeIsIgnored) {
  env_.set("XDG_DATA_HOME", "relative/data");
  EXPECT_EQ(folders().application_support().toStdString(),
            (root() / "home/.local/share" / kAppFolder).string());
}

TEST_F(XdgKnownFoldersTest, AUserFolderThatCannotBeCreatedThrows) {
  std::ofstream(root() / "blocker") << "a file where the folder would go";
  for (const UserFolder& folder : kUserFolders) {
    SCOPED_TRACE(folder.label);
    env_.set(folder.variable, (root() / "blocker").string());
    XdgKnownFolders known = folders();
    EXPECT_THROW((known.*folder.get)(), PluginError);
  }
}

TEST_F(XdgKnownFoldersTest, TemporaryFollowsTmpdirWhenItIsAnAbsoluteFolder) {
  fs::create_directories(root() / "tmp");
  struct Case {
    const char* label;
    std::optional<std::string> tmpdir;
    std::string expected;
  };
  const std::array<Case, 4> cases{{
      {"absolute", (root() / "tmp").string(), (root() / "tmp").string()},
      {"absolute with a trailing slash", (root() / "tmp").string() + "/", (root() / "tmp").string()},
      {"relative", "tmp", "/tmp"},
      {"unset", std::nullopt, "/tmp"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.tmpdir) {
      env_.set("TMPDIR", *c.tmpdir);
    } else {
      env_.unset("TMPDIR");
    }
    EXPECT_EQ(folders().temporary().toStdString(), c.expected);
  }
}

TEST_F(XdgKnownFoldersTest, AMissingTemporaryFolderThrows) {
  env_.set("TMPDIR", (root() / "missing").string());
  EXPECT_THROW(folders().temporary(), PluginError);
}

}  // namespace
}  // namespace uiruntime

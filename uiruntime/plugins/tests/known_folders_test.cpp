// The XDG known folders, on an environment the test sets up and a temporary
// home.
#include <filesystem>
#include <fstream>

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

TEST_F(XdgKnownFoldersTest, ApplicationSupportLiesUnderXdgDataHomeAndIsCreated) {
  struct Case {
    const char* label;
    std::optional<std::string> xdg_data_home;  // relative to root; nullopt = unset
    fs::path expected;                          // relative to root
  };
  const std::array<Case, 4> cases{{
      {"set", "data", fs::path("data") / kAppFolder},
      {"set with a trailing slash", "data/", fs::path("data") / kAppFolder},
      {"unset", std::nullopt, fs::path("home/.local/share") / kAppFolder},
      {"empty", "", fs::path("home/.local/share") / kAppFolder},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.xdg_data_home) {
      env_.set("XDG_DATA_HOME", c.xdg_data_home->empty() ? "" : (root() / *c.xdg_data_home).string());
    } else {
      env_.unset("XDG_DATA_HOME");
    }
    const fs::path expected = root() / c.expected;
    EXPECT_EQ(folders().application_support().toStdString(), expected.lexically_normal().string());
    EXPECT_TRUE(fs::is_directory(expected));
  }
}

TEST_F(XdgKnownFoldersTest, ApplicationSupportIsTheUsersAloneWhateverTheUmask) {
  struct Case {
    const char* label;
    bool existedOpen;  // made before, open to everyone as umask 022 leaves it
  };
  const std::array<Case, 2> cases{{{"made now", false}, {"there already, open", true}}};
  const platform::testing::ScopedUmask umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path data = root() / c.label;
    if (c.existedOpen) fs::create_directories(data / kAppFolder);
    if (!c.existedOpen) fs::create_directories(data);
    env_.set("XDG_DATA_HOME", data.string());
    ASSERT_EQ(folders().application_support().toStdString(), (data / kAppFolder).string());
    EXPECT_EQ(platform::testing::accessOf((data / kAppFolder).c_str()), 0700);
    // A folder above that was made now is private too; the user's own
    // folders that were there are left as they are.
    EXPECT_EQ(platform::testing::accessOf((data / "Ovelin").c_str()), c.existedOpen ? 0755 : 0700);
    EXPECT_EQ(platform::testing::accessOf(data.c_str()), 0755);
  }
}

TEST_F(XdgKnownFoldersTest, ARelativeXdgDataHomeIsIgnored) {
  env_.set("XDG_DATA_HOME", "relative/data");
  EXPECT_EQ(folders().application_support().toStdString(),
            (root() / "home/.local/share" / kAppFolder).string());
}

TEST_F(XdgKnownFoldersTest, ApplicationSupportThatCannotBeCreatedThrows) {
  std::ofstream(root() / "blocker") << "a file where the folder would go";
  env_.set("XDG_DATA_HOME", (root() / "blocker").string());
  EXPECT_THROW(folders().application_support(), PluginError);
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

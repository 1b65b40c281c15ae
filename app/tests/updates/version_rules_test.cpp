#include "app/updates/version_rules.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/updates/install_layout.h"
#include "platform/tests/fakes/temp_dir.h"

namespace {

TEST(VersionRulesTest, OnlyThreeRunsOfOneToFiveDigitsCompareAndNumbersDecide) {
  struct Case {
    const char* a;
    const char* b;
    std::optional<int> order;
  };
  const std::array cases{
      Case{"1.10.0", "1.9.9", 1},        Case{"01.2.3", "1.2.3", 0},
      Case{"1.2.3", "1.2.4", -1},        Case{"99999.99999.99999", "0.0.0", 1},
      Case{"123456.0.0", "1.0.0", {}},   Case{"1.2", "1.2.0", {}},
      Case{"1.2.3.4", "1.2.3", {}},      Case{" 1.2.3", "1.2.3", {}},
      Case{"v1.2.3", "1.2.3", {}},       Case{"1.2.3-beta", "1.2.3", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::compareVersions(c.a, c.b), c.order) << c.a << " " << c.b;
    EXPECT_EQ(app::isNewerVersion(c.a, c.b), c.order == 1) << c.a << " " << c.b;
  }
  EXPECT_EQ(app::versionNumericPrefix("2.4.0-dogfood"), "2.4.0");
  EXPECT_EQ(app::versionNumericPrefix("v2.4.0"), "");
}

// A backend's target is read leniently: only its first three numbers count.
TEST(VersionRulesTest, ATargetIsNewerByItsFirstThreeNumbers) {
  struct Case {
    const char* target;
    const char* current;
    bool newer;
  };
  const std::array cases{
      Case{"0.6.82", "0.6.82", false},   Case{"0.6.83", "0.6.82", true},
      Case{"0.6.82.1", "0.6.82", false}, Case{"v0.6.83", "0.6.82", false},
      Case{"0.7", "0.6.82", true},       Case{"0.6", "0.6.0", false},
      Case{" 0.6.83 ", "0.6.82", true},  Case{"0.6.83-beta", "0.6.82", true},
      Case{"0.6.10", "0.6.9", true},     Case{"0.6.81", "0.6.82", false},
      Case{"1.", "0.9.9", true},         Case{"0.6.83", "", false},
      Case{"0.6.83", "N/A", false},      Case{"1.0.0", "0.0.0", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::isVersionNewer(c.target, c.current), c.newer) << c.target << " over " << c.current;
  }
  EXPECT_EQ(app::parseVersionParts("2..5"), (std::vector<long long>{2, 0, 0}));
  EXPECT_EQ(app::parseVersionParts("1.2.3.4"), (std::vector<long long>{1, 2, 3, 4}));
  EXPECT_FALSE(app::parseVersionParts("x1.2.3"));
}

TEST(VersionRulesTest, TheRunningVersionIsNormalisedAndTheChannelChosen) {
  const std::array<std::pair<const char*, const char*>, 7> versions{{{"", "0.0.0"},
                                                                     {"  n/a ", "0.0.0"},
                                                                     {"2.4.1+88", "2.4.1"},
                                                                     {"2.4.1-DOGFOOD", "2.4.1"},
                                                                     {"2.4.1-dogfood+3", "2.4.1"},
                                                                     {"dogfood", "dogfood"},
                                                                     {" 2.4.1 ", "2.4.1"}}};
  for (const auto& [text, normal] : versions) EXPECT_EQ(app::normalizeVersionForResolve(text), normal) << text;
  EXPECT_EQ(app::resolveUpdateChannel("production", std::string(" dogFood ")), "DOGFOOD");
  EXPECT_EQ(app::resolveUpdateChannel("dev", std::string("beta")), "DOGFOOD");
  EXPECT_EQ(app::resolveUpdateChannel("production", std::nullopt), "PRODUCTION");
  EXPECT_EQ(app::resolveUpdateChannel("Dogfood", std::string("production")), "PRODUCTION");
}

TEST(InstallLayoutTest, OnlyAVersionFolderUnderAppIsALayout) {
  struct Case {
    const char* program;
    std::optional<std::string> root;
  };
  const std::array cases{
      Case{"/opt/Ovelin/app/2.3.4/ovelin_dareduziv", "/opt/Ovelin"},
      Case{"/opt/Ovelin/APP/2.3.4/ovelin_dareduziv", "/opt/Ovelin"},
      Case{"/app/2.3.4/ovelin_dareduziv", "/"},
      Case{"/opt/Ovelin/./app/../app/2.3.4/ovelin_dareduziv", "/opt/Ovelin"},
      Case{"/opt/Ovelin/app/2.3/ovelin_dareduziv", std::nullopt},
      Case{"/opt/Ovelin/bin/2.3.4/ovelin_dareduziv", std::nullopt},
      Case{"app/2.3.4/ovelin_dareduziv", std::nullopt},
      Case{"/home/dev/build/quick/runner/ovelin_dareduziv", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto layout = app::InstallLayout::fromExecutable(c.program);
    ASSERT_EQ(layout.has_value(), c.root.has_value()) << c.program;
    if (!layout) continue;
    EXPECT_EQ(layout->root(), *c.root) << c.program;
    EXPECT_EQ(layout->runningVersion(), "2.3.4");
    EXPECT_EQ(layout->executableName(), "ovelin_dareduziv");
  }
  const auto root = app::InstallLayout::fromExecutable("/app/2.3.4/ovelin_dareduziv");
  EXPECT_EQ(root->launcherPath(), "/ovelin_dareduziv");
  EXPECT_EQ(root->completeMarker("2.4.0"), "/app/2.4.0/.complete");
  EXPECT_EQ(root->updaterProgram(), "/app/2.3.4/ovelin_dareduziv_updater");
  EXPECT_EQ(root->statusFile(), "/updates/status.json");
}

TEST(InstallLayoutTest, TheStagedVersionNeedsASmallPointerAndACompleteFolder) {
  struct Case {
    std::string pointer;
    bool complete;
    std::optional<std::string> staged;
  };
  const std::array cases{
      Case{"\xEF\xBB\xBF" "2.4.0\r\n", true, "2.4.0"},
      Case{"2.4.0", false, std::nullopt},
      Case{"v2.4.0", true, std::nullopt},
      Case{"2.4", true, std::nullopt},
      Case{"2.4.0" + std::string(60, ' '), true, std::nullopt},  // 65 bytes
      Case{"2.4.0" + std::string(59, ' '), true, "2.4.0"},       // 64 bytes
  };
  for (const Case& c : cases) {
    platform::testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "app/2.3.4");
    std::filesystem::create_directories(dir.path() / "app/2.4.0");
    if (c.complete) dir.write("app/2.4.0/.complete", "");
    dir.write("current", c.pointer);
    const auto layout = app::InstallLayout::fromExecutable((dir.path() / "app/2.3.4/ovelin_dareduziv").string());
    ASSERT_TRUE(layout);
    EXPECT_EQ(app::StagedVersionReader(*layout).read(), c.staged) << c.pointer.size();
  }
}

}  // namespace

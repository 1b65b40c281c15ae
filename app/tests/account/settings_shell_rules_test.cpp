// The settings area's frame by location: the marked navigation tile, the
// page's maximum width and whether the pane scrolls it as a whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/account/settings_shell_rules.h"

namespace app::test {
namespace {

TEST(SettingsShellRulesTest, TheFrameByLocation) {
  struct Case {
    std::string location;
    std::string selected;
    int width;
    bool scrolls;
  };
  const std::vector<Case> cases{
      {"/settings/dareduziv", "hotkeys", 480, true},
      {"/settings/dictionary", "dictionary", 600, true},
      {"/settings/macros", "macros", 960, false},
      {"/settings/macros/new", "macros", 600, false},
      {"/settings/macros/42/edit", "macros", 600, false},
      // Only below "/settings/macros/" counts as the library's.
      {"/settings/macrosx", "", 480, true},
      {"/settings/dareduziv/extra", "", 480, true},
  };
  for (const Case& c : cases) {
    for (const std::string tile : {"hotkeys", "dictionary", "macros"}) {
      EXPECT_EQ(settingsTileSelected(tile, c.location), tile == c.selected) << c.location << " " << tile;
    }
    EXPECT_EQ(settingsContentMaxWidth(c.location), c.width) << c.location;
    EXPECT_EQ(settingsContentScrollsAsWhole(c.location), c.scrolls) << c.location;
  }
  EXPECT_FALSE(settingsTileSelected("billing", "/settings/dareduziv"));
}

}  // namespace
}  // namespace app::test

// The settings area's frame by location: the marked navigation tile, the
// page's maximum width and whether the pane scrolls it as a whole, and the
// page's box in the frame.
#include <gtest/gtest.h>

#include <QRect>
#include <QSize>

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

// The page's box right of the 220-wide navigation and its divider (the pane
// from 221): centred at its width, or 32 from the pane's sides when the
// pane is too narrow for it.
TEST(SettingsShellRulesTest, ThePagesBoxInTheFrame) {
  struct Case {
    QSize frame;
    std::string location;
    QRect box;
  };
  const std::vector<Case> cases{
      {{1280, 592}, "/settings/dictionary", {221 + 205, 24, 648, 544}},
      {{1280, 592}, "/settings/dareduziv", {221 + 265, 24, 528, 544}},
      // The library's 1008 leave the 1059-wide pane less than 32 a side.
      {{1280, 592}, "/settings/macros", {221 + 32, 24, 995, 544}},
      {{1600, 800}, "/settings/macros", {221 + 185, 24, 1008, 752}},
      {{600, 400}, "/settings/dictionary", {221 + 32, 24, 315, 352}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settingsContentBox(c.frame, c.location), c.box) << c.location << " " << c.frame.width();
  }
}

}  // namespace
}  // namespace app::test

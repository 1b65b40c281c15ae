// The console's debug lines: a debug build shows them; any other build only
// while the environment switch asks.
#include "app/shell/build_flags.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace app {
namespace {

TEST(BuildFlagsTest, DebugLinesReachTheConsoleInADebugBuildOrWhenTheSwitchAsks) {
  const struct {
    bool debugBuild;
    std::optional<std::string_view> debugSwitch;
    bool shown;
  } rows[] = {
      {true, std::nullopt, true},  {true, "0", true},     {false, std::nullopt, false}, {false, "", false},
      {false, "0", false},         {false, "yes", false}, {false, "1", true},           {false, "true", true},
      {false, "TRUE", true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(consoleShowsDebugLines(row.debugBuild, row.debugSwitch), row.shown)
        << row.debugBuild << " " << (row.debugSwitch ? *row.debugSwitch : "(unset)");
  }
}

}  // namespace
}  // namespace app

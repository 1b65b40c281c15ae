// The scratchpad's derived switches and the pad notices' preference keys.
#include "app/scratchpad/scratchpad_switches.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(ScratchpadSwitches, TheEhrScratchpadIsForcedByTheFlagOrTheDemoWithDeveloperOrAlwaysOn) {
  struct Row {
    const char* name;
    ScratchpadSwitchInputs inputs;
    bool on;
  };
  const Row rows[] = {
      {"nothing", {}, false},
      {"flag", {.ehrScratchpadFlag = true, .alwaysOn = {}}, true},
      {"demo with developer", {.developerFlag = true, .chartDemoSwitch = true, .alwaysOn = {}}, true},
      {"demo without developer, enabled without Always On",
       {.chartDemoSwitch = true, .scratchpadEnabled = true, .alwaysOn = false}, false},
      {"Always On not known", {.scratchpadEnabled = true, .alwaysOn = {}}, false},
      {"Always On", {.scratchpadEnabled = true, .alwaysOn = true}, true},
      {"Always On without the setting", {.alwaysOn = true}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ehrScratchpadSwitch(row.inputs), row.on);
  }
}

TEST(ScratchpadSwitches, ANoticeKeyIsPerAccountAndDeviceWhenSignedOut) {
  EXPECT_EQ(scratchpadTipPrefKey("ovelin_dareduziv_scratchpad_no_field_notice_v1", std::string("42")),
            "scratchpad_tip_42_ovelin_dareduziv_scratchpad_no_field_notice_v1");
  EXPECT_EQ(scratchpadTipPrefKey("ovelin_dareduziv_scratchpad_resize_hint_v2", std::nullopt),
            "scratchpad_tip_device_ovelin_dareduziv_scratchpad_resize_hint_v2");
}

}  // namespace
}  // namespace app

#include "runner/overlay/overlay_automation_seams.h"

#include <gtest/gtest.h>

namespace {

// The text automation reads what the GUI thread last wrote.
TEST(OverlayAutomationSeamsTest, TheAutomationSeesTheOverlaysWindowModeAndFocus) {
  runner::OverlayHostState state;
  const runner::OverlayAutomationSeams seams(state);
  EXPECT_EQ(seams.overlayHostWindow(), std::nullopt);
  EXPECT_FALSE(seams.ehrScratchpadMode());
  EXPECT_FALSE(seams.granted());
  state.host_window = 0x2a00004;
  state.ehr_scratchpad_mode = true;
  state.keyboard_focus_granted = true;
  EXPECT_EQ(seams.overlayHostWindow(), runner::text_automation::WindowId{0x2a00004});
  EXPECT_TRUE(seams.ehrScratchpadMode());
  EXPECT_TRUE(seams.granted());
}

}  // namespace

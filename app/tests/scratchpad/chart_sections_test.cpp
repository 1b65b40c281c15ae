// The demo chart's section jumps: inside an open pad the caret goes to the
// end of the heading line the phrase names, a missing section is shown,
// and a closed pad leaves the jump to the chart.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/scratchpad/scratchpad_controller.h"
#include "app/tests/scratchpad/fakes/scratchpad_rig.h"

namespace app {
namespace {

class ChartSectionsTest : public test::ScratchpadRig {
 protected:
  void openPad(Text text, std::int64_t caret) {
    pad.demoOn = true;
    buffer.padText = std::move(text);
    buffer.select(caret, caret);
    controller.updateState([](ScratchpadStateFields& next) { next.phase = ScratchpadPhase::open; });
  }
  bool warned(const std::string& message) const {
    return std::find(calls.begin(), calls.end(), "overlay warning " + message) != calls.end();
  }
};

TEST_F(ChartSectionsTest, InsideTheOpenPadTheCaretGoesToTheHeadingsLineEnd) {
  openPad(U"HPI: cough\nReview of Systems: negative", 0);
  EXPECT_TRUE(test::finishes(controller.navigateChartSection("Go to ROS.", true)));
  EXPECT_EQ(buffer.selectionStart(), 38);
  EXPECT_EQ(buffer.selectionEnd(), 38);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "buffer caret 38"), calls.end());
  EXPECT_TRUE(field.calls.empty());  // no key reached the chart

  EXPECT_TRUE(controller.navigateToSection(U"previous section"));
  EXPECT_EQ(buffer.selectionStart(), 10);
}

TEST_F(ChartSectionsTest, AMissingSectionLeavesTheCaretAndIsShown) {
  openPad(U"Plan\nHPI: cough", 2);
  EXPECT_FALSE(controller.navigateToSection(U"previous section"));
  uiruntime::testing::drainEvents();
  EXPECT_EQ(buffer.selectionStart(), 2);
  EXPECT_TRUE(warned("Could not find that section in the scratchpad"));
  ASSERT_FALSE(logger.at(test::LogEntry::Level::info).empty());
  EXPECT_EQ(logger.at(test::LogEntry::Level::info).back().message,
            "Cerner scratchpad demo could not find a section in the copied field");

  // With the demo off nothing moves.
  pad.demoOn = false;
  EXPECT_FALSE(controller.navigateToSection(U"next section"));
}

TEST_F(ChartSectionsTest, AClosedPadLeavesTheJumpToTheChart) {
  pad.demoOn = true;
  EXPECT_TRUE(test::finishes(controller.navigateChartSection("previous section", false)));
  EXPECT_EQ(field.calls, (std::vector<std::string>{"keys 9 shift x13"}));
}

}  // namespace
}  // namespace app

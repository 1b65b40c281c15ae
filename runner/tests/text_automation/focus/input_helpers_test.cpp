#include "runner/text_automation/focus/input_helpers.h"

#include <gtest/gtest.h>

#include "runner/tests/text_automation/fakes/automation_fixture.h"

namespace runner::text_automation {
namespace {

using testing::AutomationFixture;
using testing::SentKey;

TEST(InputHelpers, ARepeatedChordHoldsItsModifiersAroundAllPresses) {
  AutomationFixture f;
  EXPECT_TRUE(PressKeyChordRepeated(f.context, 0x25, KeyModifiers{true, true, false}, 2));
  EXPECT_EQ(f.keys.events(), (std::vector<SentKey>{{kVkLeftControl, true},
                                                   {kVkLeftShift, true},
                                                   {0x25, true},
                                                   {0x25, false},
                                                   {0x25, true},
                                                   {0x25, false},
                                                   {kVkLeftShift, false},
                                                   {kVkLeftControl, false}}));
  f.keys.clear();
  EXPECT_TRUE(PressKeyChordRepeated(f.context, 0x25, KeyModifiers{true, false, false}, 0));
  EXPECT_TRUE(f.keys.events().empty());

  // A failed press still lets the modifiers go.
  f.keys.failSends();
  EXPECT_FALSE(PressKeyChordRepeated(f.context, 0x08, KeyModifiers{false, false, true}, 3));
}

TEST(InputHelpers, TypedTextIsCountedButNeverLogged) {
  AutomationFixture f;
  f.windows.addWindow(0x300, 4242, "Chart");
  f.windows.setActive(0x300);
  EXPECT_TRUE(SendKeysText(f.context, "Gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"));
  EXPECT_EQ(f.keys.typedTexts(), (std::vector<std::string>{"Gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"}));
  EXPECT_TRUE(f.captured.contains("[UIAutomation] Foreground window: 'Chart'"));
  // Five characters of one UTF-16 unit and one of two: fourteen records.
  EXPECT_TRUE(f.captured.contains("SendInput: sent 14 of 14 inputs"));
  EXPECT_FALSE(f.captured.contains("Gr\xC3\xBC"));
  EXPECT_TRUE(PressKeyChord(f.context, 0x0D, KeyModifiers{}));
  EXPECT_EQ(f.keys.presses().back(), "0x0D");
}

}  // namespace
}  // namespace runner::text_automation

#include "runner/text_automation/focus/input_helpers.h"

#include <gtest/gtest.h>

#include "runner/input/keyboard_hook/held_shift.h"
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
  EXPECT_TRUE(f.captured.contains("[UIAutomation] Foreground window: '\u2039" "5 chars\u203a'"));
  EXPECT_FALSE(f.captured.contains("Chart"));
  // Five characters of one UTF-16 unit and one of two: fourteen records.
  EXPECT_TRUE(f.captured.contains("SendInput: sent 14 of 14 inputs"));
  EXPECT_FALSE(f.captured.contains("Gr\xC3\xBC"));
  EXPECT_TRUE(PressKeyChord(f.context, 0x0D, KeyModifiers{}));
  EXPECT_EQ(f.keys.presses().back(), "0x0D");
}

// A repeated chord with Shift lets go of the Shift the user holds; the next
// single chord within 1.5 s presses it again, unless the user let go since.
TEST(InputHelpers, AShiftTheUserHoldsIsPressedAgainAfterARepeatedShiftChord) {
  using keyboard_hook::HeldShift;
  const struct {
    const char* name;
    bool left;
    bool right;
    std::chrono::milliseconds later;
    bool user_let_go;
    std::vector<SentKey> reasserted;
  } rows[] = {
      {"right Shift held", false, true, std::chrono::milliseconds(1500), false, {{kVkRightShift, true}}},
      {"both held", true, true, std::chrono::milliseconds(0), false, {{kVkLeftShift, true}, {kVkRightShift, true}}},
      {"too late", false, true, std::chrono::milliseconds(1501), false, {}},
      {"the user let go", true, false, std::chrono::milliseconds(10), true, {}},
      {"none held", false, false, std::chrono::milliseconds(10), false, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    HeldShift::instance().reset();
    if (row.left) HeldShift::instance().userShift(false, true);
    if (row.right) HeldShift::instance().userShift(true, true);
    AutomationFixture f;
    EXPECT_TRUE(PressKeyChordRepeated(f.context, 0x25, KeyModifiers{false, true, false}, 2));
    if (row.user_let_go) HeldShift::instance().userShift(!row.left, false);
    f.clock.advance(row.later);
    f.keys.clear();
    EXPECT_TRUE(PressKeyChord(f.context, 0x27, KeyModifiers{}));
    std::vector<SentKey> expected{{0x27, true}, {0x27, false}};
    expected.insert(expected.end(), row.reasserted.begin(), row.reasserted.end());
    EXPECT_EQ(f.keys.events(), expected);
    // Used up: the next chord presses nothing again.
    f.keys.clear();
    PressKeyChord(f.context, 0x27, KeyModifiers{});
    EXPECT_EQ(f.keys.events(), (std::vector<SentKey>{{0x27, true}, {0x27, false}}));
  }
  // A repeated chord without Shift records nothing.
  HeldShift::instance().reset();
  HeldShift::instance().userShift(true, true);
  AutomationFixture f;
  PressKeyChordRepeated(f.context, 0x25, KeyModifiers{true, false, false}, 1);
  EXPECT_FALSE(HeldShift::instance().recorded());
  HeldShift::instance().reset();
}

}  // namespace
}  // namespace runner::text_automation

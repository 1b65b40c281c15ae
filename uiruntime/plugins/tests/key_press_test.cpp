// Virtual keys to X keysyms, and XTest key presses arriving in a focused
// window of a private X server, in order and with their modifiers held.
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "uiruntime/plugins/key_press/fake_key_press.h"
#include "uiruntime/plugins/key_press/xtest_key_press.h"
#include "uiruntime/plugins/tests/support/focused_x_window.h"
#include "uiruntime/plugins/tests/support/xvfb_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace uiruntime {
namespace {

TEST(VirtualKeys, MapToTheKeysymOfTheirKey) {
  struct Case {
    int vk;
    std::optional<std::uint32_t> keysym;
  };
  const std::array<Case, 16> cases{{
      {0x09, XK_Tab},         {0x0D, XK_Return},    {0x08, XK_BackSpace}, {0x20, XK_space},
      {0x41, XK_a},           {0x5A, XK_z},         {0x30, XK_0},         {0x39, XK_9},
      {0x25, XK_Left},        {0x28, XK_Down},      {0x70, XK_F1},        {0x87, XK_F24},
      {0x60, XK_KP_0},        {0xBE, XK_period},    {0xDE, XK_apostrophe}, {0xFF, std::nullopt},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "vk 0x" << std::hex << c.vk);
    EXPECT_EQ(x11_keysym_for_virtual_key(c.vk), c.keysym);
  }
  EXPECT_EQ(x11_keysym_for_virtual_key(0x40), std::nullopt);
  EXPECT_EQ(x11_keysym_for_virtual_key(-1), std::nullopt);
}

using test::FocusedWindow;
using test::KeyRecord;

class XTestKeyPressTest : public ::testing::Test {
 protected:
  test::XvfbServer server_;
  FocusedWindow window_{server_.display_name()};
  XTestKeyPressSimulator keys_{server_.display_name()};
};

TEST_F(XTestKeyPressTest, AChordHoldsItsModifiersAroundTheKeyInOrder) {
  ASSERT_TRUE(keys_.press({0x5A, true, true, false}));
  const std::vector<KeyRecord> got = window_.keys(6);
  ASSERT_EQ(got.size(), 6u);
  const std::array<std::pair<bool, KeySym>, 6> expected{{{true, XK_Control_L},
                                                         {true, XK_Shift_L},
                                                         {true, XK_z},
                                                         {false, XK_z},
                                                         {false, XK_Shift_L},
                                                         {false, XK_Control_L}}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].press, expected[i].first);
    EXPECT_EQ(got[i].keysym, expected[i].second);
  }
  EXPECT_EQ(got[2].state & (ControlMask | ShiftMask), static_cast<unsigned>(ControlMask | ShiftMask));
}

TEST_F(XTestKeyPressTest, ARepeatedPressSendsTheKeyCountTimesInsideOneChord) {
  ASSERT_TRUE(keys_.press_repeated({0x25, false, true, false}, 3));
  const std::vector<KeyRecord> got = window_.keys(8);
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got.front().keysym, XK_Shift_L);
  EXPECT_EQ(got.back().keysym, XK_Shift_L);
  for (std::size_t i = 1; i <= 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].keysym, XK_Left);
    EXPECT_EQ(got[i].press, i % 2 == 1);
    EXPECT_NE(got[i].state & ShiftMask, 0u);
  }
}

TEST_F(XTestKeyPressTest, AKeyWithoutAKeysymSendsNothingAndAnswersFalse) {
  EXPECT_FALSE(keys_.press({0xFF, true, false, false}));
  EXPECT_TRUE(keys_.press_repeated({0x0D, false, false, false}, 0));
  // The first events to arrive are those of the next real press.
  ASSERT_TRUE(keys_.press({0x09, false, false, false}));
  const std::vector<KeyRecord> got = window_.keys(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].keysym, XK_Tab);
  EXPECT_TRUE(got[0].press);
}

// Every event is told to the note before it is sent, in the order sent, so
// that a watcher of the keyboard can tell the sender's keys apart: those of
// a chord, and a single key event.
TEST_F(XTestKeyPressTest, EveryEventIsNotedBeforeItIsSent) {
  std::vector<std::pair<std::uint8_t, bool>> noted;
  XTestKeyPressSimulator keys(server_.display_name(),
                              [&](std::uint8_t keycode, bool press) { noted.emplace_back(keycode, press); });
  ASSERT_TRUE(keys.press({0x41, true, false, false}));
  ASSERT_TRUE(keys.send_virtual_key(0x20, true));
  ASSERT_TRUE(keys.send_virtual_key(0x20, false));
  const std::vector<KeyRecord> got = window_.keys(6);
  ASSERT_EQ(got.size(), 6u);
  ASSERT_EQ(noted.size(), 6u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(noted[i].second, got[i].press);
  }
  // Ctrl around a, then space: the keycodes of each down and up agree.
  Display* display = XOpenDisplay(server_.display_name().c_str());
  ASSERT_NE(display, nullptr);
  const std::array<KeySym, 6> sent{XK_Control_L, XK_a, XK_a, XK_Control_L, XK_space, XK_space};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(noted[i].first, XKeysymToKeycode(display, sent[i]));
    EXPECT_EQ(got[i].keysym, sent[i]);
  }
  XCloseDisplay(display);
  // Nothing is noted for what cannot be sent.
  noted.clear();
  EXPECT_FALSE(keys.send_virtual_key(0xFF, true));
  EXPECT_TRUE(noted.empty());
}

// The user holds Ctrl (a press-and-hold hotkey's) while the program sends
// keys: Backspace must arrive plain, or it deletes a word instead of the
// selection; a Ctrl chord takes the held Ctrl as its own and leaves it
// held, as the user's hand still holds it.
TEST_F(XTestKeyPressTest, AModifierTheUserHoldsIsLetGoAroundAChordThatDoesNotAskForIt) {
  Display* user = XOpenDisplay(server_.display_name().c_str());
  ASSERT_NE(user, nullptr);
  const KeyCode control = XKeysymToKeycode(user, XK_Control_L);
  XTestFakeKeyEvent(user, control, True, CurrentTime);
  XSync(user, False);
  ASSERT_EQ(window_.keys(1).size(), 1u);

  ASSERT_TRUE(keys_.press({0x08, false, false, false}));
  ASSERT_TRUE(keys_.press({0x5A, true, false, false}));
  const std::vector<KeyRecord> got = window_.keys(6);
  ASSERT_EQ(got.size(), 6u);
  const std::array<std::pair<bool, KeySym>, 6> expected{{{false, XK_Control_L},
                                                         {true, XK_BackSpace},
                                                         {false, XK_BackSpace},
                                                         {true, XK_Control_L},
                                                         {true, XK_z},
                                                         {false, XK_z}}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].press, expected[i].first);
    EXPECT_EQ(got[i].keysym, expected[i].second);
  }
  EXPECT_EQ(got[1].state & ControlMask, 0u) << "Backspace came as Ctrl+Backspace";
  EXPECT_NE(got[4].state & ControlMask, 0u) << "z came without the held Ctrl";
  std::array<char, 32> down{};
  XQueryKeymap(user, down.data());
  EXPECT_NE(down[control / 8] & (1 << (control % 8)), 0) << "the user's Ctrl was let go for good";

  XTestFakeKeyEvent(user, control, False, CurrentTime);
  XSync(user, False);
  XCloseDisplay(user);
}

TEST(XTestKeyPress, WithoutADisplayNothingCanBeSent) {
  XTestKeyPressSimulator keys(":65000");
  EXPECT_FALSE(keys.press({0x09, false, false, false}));
  EXPECT_FALSE(keys.press_repeated({0x09, false, false, false}, 2));
}

TEST(FakeKeyPress, RecordsChordsAndCanRefuse) {
  FakeKeyPressSimulator keys;
  EXPECT_TRUE(keys.press({0x0D}));
  EXPECT_TRUE(keys.press_repeated({0x25, false, true}, 0));
  keys.set_sendable(false);
  EXPECT_FALSE(keys.press({0x09}));
  EXPECT_EQ(keys.presses(), (std::vector<FakeKeyPressSimulator::Press>{{{0x0D}, 1}}));
}

}  // namespace
}  // namespace uiruntime

// The focus area in the real program, called from its module's side: the
// gtk_field window saved, another window brought in front, the field's
// window restored; the focus watch reporting the field's focus
// moves, and none once it is switched off.
#include <algorithm>

#include <gtest/gtest.h>

#include "runner/tests/integration/automation_probe.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/x_display.h"
#include "uiruntime/channel/channel_value.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

long focusChanges(const AutomationProbe& probe) {
  return std::count(probe.events().begin(), probe.events().end(), std::string("onFocusChanged"));
}

TEST(FocusInTheProgramOnTestDesktop, TheSavedFieldComesBackAndItsFocusMovesAreReported) {
  TestDesktop desktop;
  ASSERT_TRUE(desktop.ready()) << desktop.problem();
  XDisplay display;
  ASSERT_TRUE(display.connected());
  GtkField field("gtk_field watched", "entry text", "view text");
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  AutomationProbe probe;
  ASSERT_TRUE(probe.waitConnected()) << probe.problem();
  ASSERT_TRUE(TestDesktop::activateWindow(field.title()));
  const std::optional<std::uint32_t> field_window = display.findWindow(field.title());
  ASSERT_TRUE(field_window);

  // The program registers on the bus and sees the field a moment after it
  // started.
  std::optional<MethodResult> saved;
  ASSERT_TRUE(uiruntime::testing::waitUntil(
      [&] {
        saved = probe.call("saveFocusedWindow");
        return saved && saved->value() == ChannelValue(true);
      },
      kDesktopDeadline));
  const auto exe = probe.call("getAnchoredForegroundAppExe");
  ASSERT_TRUE(exe);
  EXPECT_EQ(exe->value(), ChannelValue("gtk_field"));

  // Another program's window in front (the probe's program draws no
  // frame, so its own window stays hidden).
  GtkField elsewhere("gtk_field elsewhere", "", "");
  ASSERT_TRUE(elsewhere.waitReady()) << elsewhere.errors().toStdString();
  ASSERT_TRUE(TestDesktop::activateWindow(elsewhere.title()));
  const auto restored = probe.call("restoreFocusedWindow");
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->value(), ChannelValue(true));
  EXPECT_EQ(TestDesktop::activeWindow(), field_window);

  const auto on = probe.call("setFocusWatchEnabled", ChannelMap{{"enabled", true}});
  ASSERT_TRUE(on && on->value() == ChannelValue(true));
  ASSERT_TRUE(field.focus(GtkPart::View));
  EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return focusChanges(probe) > 0; }, kDesktopDeadline));

  const auto off = probe.call("setFocusWatchEnabled", ChannelMap{{"enabled", false}});
  ASSERT_TRUE(off && off->value() == ChannelValue(true));
  ASSERT_TRUE(probe.program()->waitForErr("[FocusHook] Focus hooks uninstalled"));
  const long before = focusChanges(probe);
  ASSERT_TRUE(field.focus(GtkPart::Entry));
  // A call after the move has passed through the program's automation
  // thread, which also delivers the move's events.
  const auto after = probe.call("getForegroundAppExe");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->value(), ChannelValue("gtk_field"));
  EXPECT_EQ(focusChanges(probe), before);
}

}  // namespace
}  // namespace runner::testing

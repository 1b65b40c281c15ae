// The focus area in the real program, called from its module's side: the
// gtk_field window saved, another window brought in front, the field's
// window restored; the focus watch reporting the field's focus
// moves, and none once it is switched off; a focus move into a field with
// placeholders, or placeholders arriving in the focused field, turning Tab
// interception on.
#include <algorithm>
#include <chrono>
#include <string>

#include <QJsonObject>

#include <gtest/gtest.h>

#include "runner/tests/integration/automation_probe.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/x_display.h"
#include "uiruntime/channel/channel_value.h"
#include "uiruntime/plugins/key_press/xtest_key_press.h"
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

// Placeholder detection in the real program: while the app is ready for
// field navigation, a focus move into a field that holds a bracket token
// turns Tab interception on, and the user's next Tab is taken from the
// field and reported to the app; before that, a field without tokens
// keeps its Tab.
TEST(FocusInTheProgramOnTestDesktop, AFocusMoveIntoAFieldWithPlaceholdersTakesItsTab) {
  TestDesktop desktop;
  ASSERT_TRUE(desktop.ready()) << desktop.problem();
  GtkField field("gtk_field placeholders", "plain entry", "plain view");
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  AutomationProbe probe;
  ASSERT_TRUE(probe.waitConnected()) << probe.problem();
  ASSERT_TRUE(TestDesktop::activateWindow(field.title()));
  ASSERT_TRUE(field.focus(GtkPart::Entry));
  const auto ready = probe.call("setTabNavigationReady", ChannelMap{{"active", true}});
  ASSERT_TRUE(ready && ready->value() == ChannelValue(true));
  ASSERT_TRUE(probe.program()->waitForErr("[KeyboardHook] tabNavigationReady=true"));
  uiruntime::XTestKeyPressSimulator user;
  const uiruntime::KeyChord tab{0x09, false, false, false};
  const auto navigations = [&] {
    return std::count(probe.events().begin(), probe.events().end(), std::string("onMacroTabNavigation"));
  };

  // No tokens: the view gets its Tab as a tab character.
  ASSERT_TRUE(field.focus(GtkPart::View));
  ASSERT_TRUE(user.press(tab));
  ASSERT_TRUE(uiruntime::testing::waitUntil(
      [&] { return field.text(GtkPart::View).value_or("").find('\t') != std::string::npos; }, kDesktopDeadline));
  EXPECT_EQ(navigations(), 0);

  // A bracket token, reached by a focus move: the next Tab is the app's.
  ASSERT_TRUE(field.setText(GtkPart::View, "Knee: [side] pain"));
  ASSERT_TRUE(field.focus(GtkPart::Entry));
  ASSERT_TRUE(field.focus(GtkPart::View));
  ASSERT_TRUE(probe.program()->waitForErr("Auto-detected placeholders in the focused field"));
  ASSERT_TRUE(user.press(tab));
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return navigations() == 1; }, kDesktopDeadline));
  const std::size_t at = static_cast<std::size_t>(
      std::find(probe.events().begin(), probe.events().end(), std::string("onMacroTabNavigation")) -
      probe.events().begin());
  EXPECT_EQ(probe.eventArguments()[at].toObject().value("direction").toString().toStdString(), "next");
  EXPECT_EQ(field.text(GtkPart::View), "Knee: [side] pain") << "the field got the Tab as well";
}

// A field that gets its placeholders while it holds the focus (a template
// pasted in): the text it was given has it looked at again, and the next
// Tab is the app's without a focus move.
TEST(FocusInTheProgramOnTestDesktop, PlaceholdersArrivingInTheFocusedFieldTakeItsTab) {
  TestDesktop desktop;
  ASSERT_TRUE(desktop.ready()) << desktop.problem();
  GtkField field("gtk_field placeholders arriving", "plain entry", "plain view");
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  AutomationProbe probe;
  ASSERT_TRUE(probe.waitConnected()) << probe.problem();
  ASSERT_TRUE(TestDesktop::activateWindow(field.title()));
  ASSERT_TRUE(field.focus(GtkPart::View));
  const auto ready = probe.call("setTabNavigationReady", ChannelMap{{"active", true}});
  ASSERT_TRUE(ready && ready->value() == ChannelValue(true));
  ASSERT_TRUE(probe.program()->waitForErr("[KeyboardHook] tabNavigationReady=true"));
  const auto navigations = [&] {
    return std::count(probe.events().begin(), probe.events().end(), std::string("onMacroTabNavigation"));
  };

  // The program's text listener reaches the field's toolkit over the bus a
  // moment after the program registered it, so a text set at once may go
  // unheard: it is set again, each time a new insertion, until one is.
  constexpr const char* kDetected = "Auto-detected placeholders in the focused field";
  bool detected = false;
  for (int attempt = 0; attempt < 20 && !detected; ++attempt) {
    ASSERT_TRUE(field.setText(GtkPart::View, "Knee: [side] pain"));
    detected = probe.program()->waitForErr(kDetected, std::chrono::milliseconds(3000));
  }
  ASSERT_EQ(field.focusedPart(), std::optional<GtkPart>(GtkPart::View));
  ASSERT_TRUE(detected || probe.program()->waitForErr(kDetected));
  uiruntime::XTestKeyPressSimulator user;
  ASSERT_TRUE(user.press(uiruntime::KeyChord{0x09, false, false, false}));
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return navigations() == 1; }, kDesktopDeadline));
  EXPECT_EQ(field.text(GtkPart::View), "Knee: [side] pain") << "the field got the Tab as well";
}

}  // namespace
}  // namespace runner::testing

// The focus area's methods against gtk_field on the test desktop, over the
// real window manager and accessibility bus: the remembered window brought
// back from behind another, the application in front named, and the caret
// moves read back from GTK itself.
#include <gtest/gtest.h>

#include "runner/tests/integration/desktop_automation.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/x_display.h"
#include "uiruntime/channel/channel_value.h"

namespace runner::testing {
namespace {

using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

bool IsTrue(const MethodResult& result) { return result.value() == ChannelValue(true); }

// One desktop and one automation for the suite.
class FocusOnTestDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = new TestDesktop();
    automation_ = new DesktopAutomation();
  }
  static void TearDownTestSuite() {
    delete automation_;
    delete desktop_;
    automation_ = nullptr;
    desktop_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(desktop_->ready()) << desktop_->problem(); }

  static TestDesktop* desktop_;
  static DesktopAutomation* automation_;
};

TestDesktop* FocusOnTestDesktop::desktop_ = nullptr;
DesktopAutomation* FocusOnTestDesktop::automation_ = nullptr;

TEST_F(FocusOnTestDesktop, TheSavedWindowComesBackFromBehindAnother) {
  XDisplay display;
  ASSERT_TRUE(display.connected());
  GtkField target("gtk_field target", "dictated here", "");
  ASSERT_TRUE(target.waitReady()) << target.errors().toStdString();
  const std::optional<std::uint32_t> target_window = TestDesktop::activeWindowTitled(display, target.title());
  ASSERT_TRUE(target_window);
  DesktopAutomation& automation = *automation_;

  const auto exe = automation.call("getForegroundAppExe");
  ASSERT_TRUE(exe);
  EXPECT_EQ(exe->value(), ChannelValue("gtk_field"));
  const auto identity = automation.call("getForegroundApp");
  ASSERT_TRUE(identity && identity->value().map());
  EXPECT_EQ(*identity->value().map()->find("exe"), ChannelValue("gtk_field"));
  EXPECT_NE(*identity->value().map()->find("documentKey"), ChannelValue(""));
  EXPECT_EQ(*identity->value().map()->find("titleShape"), ChannelValue("w_w w"));
  const auto saved = automation.callUntil("saveFocusedWindow", {}, IsTrue);
  ASSERT_TRUE(saved && IsTrue(*saved)) << automation.logText();

  GtkField other("gtk_field other", "not here", "");
  ASSERT_TRUE(other.waitReady()) << other.errors().toStdString();
  ASSERT_TRUE(TestDesktop::activeWindowTitled(display, other.title()));
  // Its own activation requests are all handled before the restore.
  ASSERT_TRUE(other.text(GtkPart::Entry));

  const auto restored = automation.call("restoreFocusedWindow");
  ASSERT_TRUE(restored);
  EXPECT_TRUE(IsTrue(*restored)) << automation.logText();
  EXPECT_EQ(TestDesktop::activeWindow(), target_window);

  const auto running = automation.call("findRunningApps", ChannelList{ChannelValue("GTK_FIELD"), ChannelValue(1)});
  ASSERT_TRUE(running);
  EXPECT_EQ(running->value(), ChannelValue(ChannelList{ChannelValue("gtk_field")}));
  const auto windows = automation.call("findAppsWithOpenWindows", ChannelList{ChannelValue("gtk_field")});
  ASSERT_TRUE(windows);
  EXPECT_EQ(windows->value(), ChannelValue(ChannelList{ChannelValue("gtk_field")}));
}

TEST_F(FocusOnTestDesktop, CaretMovesAndTheCollapseReadBackInGtk) {
  XDisplay display;
  ASSERT_TRUE(display.connected());
  GtkField field("gtk_field caret", "Patient seen today", "line one\nline two");
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  ASSERT_TRUE(TestDesktop::activeWindowTitled(display, field.title()));
  DesktopAutomation& automation = *automation_;

  const auto moved = automation.callUntil("moveCaretTo", ChannelMap{{"position", std::int32_t{8}}}, IsTrue);
  ASSERT_TRUE(moved && IsTrue(*moved)) << automation.logText();
  EXPECT_EQ(field.caret(GtkPart::Entry), 8);

  ASSERT_TRUE(field.select(GtkPart::Entry, 0, 7));
  const auto collapsed = automation.call("collapseSelectionToEnd");
  ASSERT_TRUE(collapsed);
  EXPECT_TRUE(IsTrue(*collapsed)) << automation.logText();
  EXPECT_EQ(field.caret(GtkPart::Entry), 7);

  ASSERT_TRUE(field.focus(GtkPart::View));
  const auto in_view = automation.callUntil("moveCaretTo", ChannelMap{{"position", std::int32_t{12}}}, IsTrue);
  ASSERT_TRUE(in_view && IsTrue(*in_view)) << automation.logText();
  EXPECT_EQ(field.caret(GtkPart::View), 12);

  const auto attributes = automation.call("getSelectionFormatAttributes");
  ASSERT_TRUE(attributes);
  ASSERT_NE(attributes->value().map(), nullptr) << automation.logText();
  EXPECT_EQ(*attributes->value().map()->find("fontWeight"), ChannelValue(std::int32_t{400}));
  EXPECT_EQ(*attributes->value().map()->find("isItalic"), ChannelValue(false));
}

}  // namespace
}  // namespace runner::testing

// The focus area's methods against gtk_field on the test desktop, over the
// real window manager and accessibility bus: the remembered window brought
// back from behind another, the application in front named, and the caret
// moves read back from GTK itself.
#include <gtest/gtest.h>

#include "runner/tests/fakes/captured_log.h"
#include "runner/tests/integration/desktop_automation.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/text_automation/desktop_windows.h"
#include "uiruntime/channel/channel_value.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {
namespace {

using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

bool IsTrue(const MethodResult& result) { return result.value() == ChannelValue(true); }

// One desktop and one automation (libatspi set up once in the process)
// for the suite, the windows read by the system form.
class FocusOnTestDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = new TestDesktop();
    windows_log_ = new CapturedLog();
    automation_ = new DesktopAutomation(nullptr, nullptr, text_automation::MakeSystemDesktopWindows(windows_log_->log()));
  }
  static void TearDownTestSuite() {
    delete automation_;
    delete windows_log_;
    delete desktop_;
    automation_ = nullptr;
    windows_log_ = nullptr;
    desktop_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(desktop_->ready()) << desktop_->problem(); }

  static TestDesktop* desktop_;
  static CapturedLog* windows_log_;
  static DesktopAutomation* automation_;
};

TestDesktop* FocusOnTestDesktop::desktop_ = nullptr;
CapturedLog* FocusOnTestDesktop::windows_log_ = nullptr;
DesktopAutomation* FocusOnTestDesktop::automation_ = nullptr;

TEST_F(FocusOnTestDesktop, TheSavedWindowComesBackFromBehindAnother) {
  GtkField target("gtk_field target", "dictated here", "");
  ASSERT_TRUE(target.waitReady()) << target.errors().toStdString();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return TestDesktop::activeWindow().value_or(0) != 0; },
                                            kDesktopDeadline));
  const std::optional<std::uint32_t> target_window = TestDesktop::activeWindow();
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
  ASSERT_TRUE(uiruntime::testing::waitUntil(
      [&] { return TestDesktop::activeWindow().value_or(0) != target_window.value_or(0); }, kDesktopDeadline));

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
  GtkField field("gtk_field caret", "Patient seen today", "line one\nline two");
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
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

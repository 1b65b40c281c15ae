// The text target kept across a click into the program's main window, on
// the test desktop's window manager: the automation runs in the test's
// process with a gtk_field window standing in for the main window, and the
// window the user had in front before it comes back when the text target
// is restored.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runner/tests/integration/desktop_automation.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/x_display.h"
#include "uiruntime/channel/channel_value.h"

namespace runner::testing {
namespace {

using uiruntime::ChannelValue;
using uiruntime::MethodResult;

// The window of the title, activated as a pager would.
std::optional<std::uint32_t> activated(XDisplay& display, const std::string& title) {
  if (!TestDesktop::activateWindow(title)) return std::nullopt;
  return TestDesktop::activeWindowTitled(display, title);
}

TEST(TargetWindowOnTestDesktop, TheWindowInFrontBeforeTheMainWindowIsTheTarget) {
  TestDesktop desktop;
  ASSERT_TRUE(desktop.ready()) << desktop.problem();
  XDisplay display;
  ASSERT_TRUE(display.connected());
  GtkField main("gtk_field main window", "", "");
  ASSERT_TRUE(main.waitReady()) << main.errors().toStdString();
  const std::optional<std::uint32_t> main_window = activated(display, main.title());
  ASSERT_TRUE(main_window);
  DesktopAutomation automation(nullptr, nullptr, nullptr, nullptr, *main_window);

  GtkField target("gtk_field dictated into", "Chest clear", "");
  ASSERT_TRUE(target.waitReady()) << target.errors().toStdString();
  const std::optional<std::uint32_t> target_window = activated(display, target.title());
  ASSERT_TRUE(target_window);
  // The user clicks into the main window; nothing saved the target before.
  ASSERT_TRUE(activated(display, main.title()));

  const auto restored = automation.callUntil(
      "restoreFocusedWindow", {}, [](const MethodResult& result) { return result.value() == ChannelValue(true); });
  ASSERT_TRUE(restored && restored->value() == ChannelValue(true)) << automation.logText();
  EXPECT_EQ(TestDesktop::activeWindow(), target_window);
  EXPECT_NE(automation.logText().find("[UIAutomation] Auto-saved previous window on WM_ACTIVATEAPP: "),
            std::string::npos);
}

}  // namespace
}  // namespace runner::testing

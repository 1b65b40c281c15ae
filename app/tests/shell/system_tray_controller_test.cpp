/*
 * Checks the tray controller against a fake icon and a fake window, with the real tray, window and
 * exit services in between. Clicks on the icon travel through the controller to the window or to
 * the exit, while the close button's effect hangs on the exit's closesToTray state, which an
 * installed icon turns on. The tests cover a normal install, a missing notification area, one that
 * comes up later, and a menu that fails to open.
 */
#include "app/shell/tray/system_tray_controller.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/window/app_exit.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "uiruntime/plugins/tray/fake_tray_icon.h"
#include "uiruntime/plugins/window_manager/fake_window_manager.h"

namespace {

class SystemTrayControllerTest : public ::testing::Test {
 protected:
  // Each test starts with the window up and active, so a later hidden state comes from the test's
  // own steps.
  SystemTrayControllerTest() {
    window.ensure_initialized();
    window.show(uiruntime::ShowActivation::activate);
  }
  // Looks the id up in the menu as it stands now, so tests name items by key and do not rely on
  // how ids are given out. A key that is not there gives -1.
  int itemId(const QString& key) const {
    for (const auto& item : icon.menu()) {
      if (item.key == key) return item.id;
    }
    return -1;
  }

  // The order matters: each service is built from members above it, and destruction runs the other
  // way, so the controller goes before everything it uses.
  uiruntime::FakeWindowManager window;
  uiruntime::FakeTrayIcon icon;
  app::test::RecordedLogging logging;
  app::DesktopWindowService windows{window};
  app::AppExit exit{windows, logging.service};
  app::TrayService tray{icon};
  app::SystemTrayController controller{tray, windows, exit, logging.service, "/opt/ovelin"};
};

TEST_F(SystemTrayControllerTest, InstallShowsTheIconWithItsMenuAndTurnsCloseToTrayOn) {
  ASSERT_TRUE(exit.install().ok());
  ASSERT_TRUE(controller.install().ok());
  EXPECT_TRUE(icon.is_shown());
  EXPECT_EQ(icon.tool_tip(), "Ovelin Dareduziv");
  // The path is the folder handed to the controller followed by the icon's fixed place below it.
  EXPECT_EQ(icon.icon_path(), "/opt/ovelin/data/skein_assets/assets/tray_icon.ico");
  ASSERT_EQ(icon.menu().size(), 3u);
  EXPECT_EQ(icon.menu()[0].label, "Open Ovelin Dareduziv");
  EXPECT_EQ(icon.menu()[1].kind, uiruntime::TrayMenuItem::Kind::separator);
  EXPECT_EQ(icon.menu()[2].label, "Quit Ovelin Dareduziv");
  EXPECT_TRUE(exit.state()->closesToTray);

  // With close-to-tray on, the close button only hides the window, and a left click brings it back
  // with the focus.
  window.press_close_button();
  EXPECT_FALSE(window.is_visible());
  icon.click_left();
  EXPECT_TRUE(window.is_visible());
  EXPECT_TRUE(window.is_focused());

  // Hidden again first, so that the menu item has something to show.
  window.press_close_button();
  icon.click_item(itemId("openWindow"));
  EXPECT_TRUE(window.is_visible());

  icon.click_item(12345);  // not in the menu
  icon.click_right();
  EXPECT_EQ(icon.menu_pop_ups(), 1);
  // Covers everything so far: neither closing, nor an unknown item, nor opening the menu may start
  // a quit.
  EXPECT_FALSE(exit.state()->isQuitting);

  window.press_close_button();
  icon.click_item(itemId("quitApp"));
  EXPECT_TRUE(exit.state()->isQuitting);

  // Besides hiding the icon, uninstalling must take the controller's listeners off it, or later
  // tray events would still reach the controller.
  controller.uninstall();
  EXPECT_FALSE(icon.is_shown());
  EXPECT_EQ(icon.listener_count(), 0u);
}

TEST_F(SystemTrayControllerTest, WithoutANotificationAreaInstallFailsAndCloseKeepsQuitting) {
  icon.set_available(false);
  const auto installed = controller.install();
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.failure().code(), "system_tray");
  EXPECT_TRUE(app::toUtf8(installed.failure().message()).starts_with("Could not show the tray icon: "));
  // Close-to-tray stays off without an icon; otherwise closing would hide the window with nothing
  // in the tray to bring it back.
  EXPECT_FALSE(exit.state()->closesToTray);
  controller.uninstall();  // never shown: nothing to remove
  EXPECT_FALSE(icon.is_shown());
}

// A panel started after the program: the icon goes up when its
// notification area does, and the close button hides from then on.
TEST_F(SystemTrayControllerTest, ANotificationAreaThatComesUpLaterGetsTheIconAndTheCloseHidesFromThen) {
  ASSERT_TRUE(exit.install().ok());
  icon.set_available(false);
  // The failed install still leaves the controller watching for the area: the icon appears further
  // down without a second install call.
  ASSERT_FALSE(controller.install().ok());
  EXPECT_FALSE(exit.state()->closesToTray);

  icon.set_available(true);
  EXPECT_TRUE(icon.is_shown());
  EXPECT_EQ(icon.tool_tip(), "Ovelin Dareduziv");
  ASSERT_EQ(icon.menu().size(), 3u);
  EXPECT_TRUE(exit.state()->closesToTray);
  // The whole list is compared, so the earlier failed install must not have left an info record
  // under this name.
  EXPECT_EQ(logging.messages("SystemTray", app::LogLevel::info),
            (std::vector<std::string>{"Notification area came up — tray icon installed"}));
  window.press_close_button();
  EXPECT_FALSE(window.is_visible());
  EXPECT_FALSE(exit.state()->isQuitting);
  icon.click_left();
  EXPECT_TRUE(window.is_visible());

  // Once uninstalled, an area coming up again shows nothing.
  controller.uninstall();
  // Taken down first so that the next line is a real change from absent to present, the same event
  // that showed the icon before.
  icon.set_available(false);
  icon.set_available(true);
  EXPECT_FALSE(icon.is_shown());
}

// A click handler has no caller to return an error to, so the failure has to show up in the log.
TEST_F(SystemTrayControllerTest, AMenuThatCannotOpenIsLoggedAsAFailedTrayAction) {
  ASSERT_TRUE(controller.install().ok());
  icon.script().fail("pop_up_context_menu", "no menu host");
  icon.click_right();
  const auto& last = logging.sink->records.back();
  EXPECT_EQ(last.loggerName, "SystemTray");
  // The message is built in layers: the controller's prefix, the failed operation, then the reason
  // scripted above.
  EXPECT_EQ(last.message, "Tray action failed: Could not open the tray menu: no menu host");
  // The record also carries the failure itself, so its code can be read without parsing the text.
  EXPECT_EQ(last.object->code, "system_tray");
}

}  // namespace

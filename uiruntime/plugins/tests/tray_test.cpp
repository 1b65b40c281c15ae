// The Qt tray icon where the desktop has no notification area (the
// offscreen platform), its menu numbering and clicks, and the fake.
#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "uiruntime/plugins/plugin_error.h"
#include "uiruntime/plugins/tray/fake_tray_icon.h"
#include "uiruntime/plugins/tray/qt_tray_icon.h"

namespace uiruntime {
namespace {

std::vector<TrayMenuItem> app_menu() {
  return {{TrayMenuItem::Kind::normal, "openWindow", "Open Ovelin Dareduziv"},
          {TrayMenuItem::Kind::separator, "", ""},
          {TrayMenuItem::Kind::normal, "quitApp", "Quit Ovelin Dareduziv"}};
}

TEST(QtTrayIcon, WithoutANotificationAreaShowingFailsAndNothingIsShown) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  QtTrayIcon tray;
  tray.set_tool_tip("Ovelin Dareduziv");
  try {
    tray.set_icon("/nonexistent/tray_icon.ico");
    ADD_FAILURE() << "the icon was shown";
  } catch (const PluginError& e) {
    EXPECT_EQ(e.message(), "the desktop has no notification area");
  }
  EXPECT_FALSE(tray.is_shown());
  EXPECT_THROW(tray.pop_up_context_menu(), PluginError);
  // Removing an icon that was never shown does nothing.
  EXPECT_NO_THROW(tray.destroy());
}

TEST(QtTrayIcon, MenuItemsGetDistinctIdsAndClicksReportThem) {
  QtTrayIcon tray;
  std::vector<TrayIconEvent> events;
  tray.add_listener([&](const TrayIconEvent& e) { events.push_back(e); });
  const std::vector<TrayMenuItem> menu = tray.set_context_menu(app_menu());
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].key, "openWindow");
  EXPECT_EQ(menu[2].key, "quitApp");
  EXPECT_NE(menu[0].id, menu[1].id);
  EXPECT_NE(menu[0].id, menu[2].id);
  EXPECT_NE(menu[1].id, menu[2].id);

  const QList<QAction*> actions = tray.menu().actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2]->text(), "Quit Ovelin Dareduziv");
  actions[2]->trigger();
  actions[0]->trigger();
  EXPECT_EQ(events, (std::vector<TrayIconEvent>{{TrayIconEvent::Kind::menu_item_click, menu[2].id},
                                                {TrayIconEvent::Kind::menu_item_click, menu[0].id}}));
}

TEST(QtTrayIcon, ANewMenuReplacesTheOldOneWithNewIds) {
  QtTrayIcon tray;
  std::vector<TrayIconEvent> events;
  tray.add_listener([&](const TrayIconEvent& e) { events.push_back(e); });
  const auto first = tray.set_context_menu(app_menu());
  const auto second = tray.set_context_menu({{TrayMenuItem::Kind::normal, "quitApp", "Quit"}});
  ASSERT_EQ(tray.menu().actions().size(), 1);
  for (const TrayMenuItem& old : first) EXPECT_NE(old.id, second[0].id);
  tray.menu().actions()[0]->trigger();
  EXPECT_EQ(events, (std::vector<TrayIconEvent>{{TrayIconEvent::Kind::menu_item_click, second[0].id}}));
}

TEST(FakeTrayIcon, UnavailableAreaFailsLikeTheRealOneAndClicksReachListeners) {
  FakeTrayIcon tray;
  tray.set_available(false);
  EXPECT_THROW(tray.set_icon("assets/tray_icon.ico"), PluginError);
  EXPECT_FALSE(tray.is_shown());
  tray.set_available(true);
  tray.set_icon("assets/tray_icon.ico");
  EXPECT_TRUE(tray.is_shown());
  std::vector<TrayIconEvent> events;
  tray.add_listener([&](const TrayIconEvent& e) { events.push_back(e); });
  tray.click_right();
  tray.click_item(99);
  EXPECT_EQ(events, (std::vector<TrayIconEvent>{{TrayIconEvent::Kind::right_down},
                                                {TrayIconEvent::Kind::right_up},
                                                {TrayIconEvent::Kind::menu_item_click, 99}}));
}

}  // namespace
}  // namespace uiruntime

#pragma once
// A tray icon for tests: it records what was set, can be made unavailable
// (as on a desktop without a notification area) or failed per operation,
// and lets a test press the icon and click menu items.
#include <vector>

#include <QString>

#include "uiruntime/plugins/scripted_failures.h"
#include "uiruntime/plugins/tray/tray_icon.h"

namespace uiruntime {

class FakeTrayIcon final : public TrayIcon {
 public:
  void set_icon(const QString& image_path) override;
  void set_tool_tip(const QString& text) override;
  std::vector<TrayMenuItem> set_context_menu(std::vector<TrayMenuItem> items) override;
  void pop_up_context_menu() override;
  void destroy() override;
  bool is_shown() const override { return shown_; }
  ListenerId add_listener(Listeners<TrayIconEvent>::Callback listener) override;
  bool remove_listener(ListenerId id) override;

  // Without a notification area set_icon fails as the real one does; one
  // that comes up while no icon is shown is reported as the real one does.
  void set_available(bool available);
  // The user presses and releases a button on the icon.
  void click_left();
  void click_right();
  // The user clicks a menu item by its id; any id may be reported.
  void click_item(int id);

  ScriptedFailures& script() { return script_; }
  const QString& icon_path() const { return icon_path_; }
  const QString& tool_tip() const { return tool_tip_; }
  const std::vector<TrayMenuItem>& menu() const { return menu_; }
  int menu_pop_ups() const { return menu_pop_ups_; }
  std::size_t listener_count() const { return listeners_.size(); }

 private:
  ScriptedFailures script_;
  Listeners<TrayIconEvent> listeners_;
  std::vector<TrayMenuItem> menu_;
  QString icon_path_;
  QString tool_tip_;
  int next_item_id_ = 1;
  int menu_pop_ups_ = 0;
  bool available_ = true;
  bool shown_ = false;
};

}  // namespace uiruntime

#include "uiruntime/plugins/tray/fake_tray_icon.h"

#include <utility>

#include "uiruntime/plugins/plugin_error.h"

namespace uiruntime {

void FakeTrayIcon::set_icon(const QString& image_path) {
  script_.enter("set_icon");
  if (!available_) throw PluginError("the desktop has no notification area");
  icon_path_ = image_path;
  shown_ = true;
}

void FakeTrayIcon::set_available(bool available) {
  const bool arrived = available && !available_;
  available_ = available;
  if (arrived && !shown_) listeners_.notify(TrayIconEvent{TrayIconEvent::Kind::area_available});
}

void FakeTrayIcon::set_tool_tip(const QString& text) {
  script_.enter("set_tool_tip");
  tool_tip_ = text;
}

std::vector<TrayMenuItem> FakeTrayIcon::set_context_menu(std::vector<TrayMenuItem> items) {
  script_.enter("set_context_menu");
  for (TrayMenuItem& item : items) item.id = next_item_id_++;
  menu_ = items;
  return items;
}

void FakeTrayIcon::pop_up_context_menu() {
  script_.enter("pop_up_context_menu");
  if (!shown_) throw PluginError("the tray icon is not shown");
  ++menu_pop_ups_;
}

void FakeTrayIcon::destroy() {
  script_.enter("destroy");
  shown_ = false;
}

ListenerId FakeTrayIcon::add_listener(Listeners<TrayIconEvent>::Callback listener) {
  return listeners_.add(std::move(listener));
}

bool FakeTrayIcon::remove_listener(ListenerId id) { return listeners_.remove(id); }

void FakeTrayIcon::click_left() {
  listeners_.notify(TrayIconEvent{TrayIconEvent::Kind::left_down});
  listeners_.notify(TrayIconEvent{TrayIconEvent::Kind::left_up});
}

void FakeTrayIcon::click_right() {
  listeners_.notify(TrayIconEvent{TrayIconEvent::Kind::right_down});
  listeners_.notify(TrayIconEvent{TrayIconEvent::Kind::right_up});
}

void FakeTrayIcon::click_item(int id) { listeners_.notify(TrayIconEvent{TrayIconEvent::Kind::menu_item_click, id}); }

}  // namespace uiruntime

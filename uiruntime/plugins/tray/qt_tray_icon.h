#pragma once
// The tray icon over QSystemTrayIcon (StatusNotifierItem or the X11 system
// tray, whichever the desktop offers). Needs a QApplication. The menu is
// popped up only when the module asks for it, so a right click reaches the
// module first, as on every platform; a status-notifier desktop also gets
// the menu published on the bus, which its panel shows in its own way.
// A notification area that comes up later (its status-notifier watcher
// registering on the bus, or an X11 tray taking the tray selection, the
// two Qt's tray can show on) is reported as area_available.
#include <memory>

#include <QMenu>
#include <QSystemTrayIcon>

#include "uiruntime/plugins/tray/tray_icon.h"
#include "uiruntime/plugins/tray/x11_tray_announcements.h"

class QDBusServiceWatcher;

namespace uiruntime {

class QtTrayIcon final : public TrayIcon {
 public:
  QtTrayIcon();
  ~QtTrayIcon() override;
  QtTrayIcon(const QtTrayIcon&) = delete;
  QtTrayIcon& operator=(const QtTrayIcon&) = delete;

  void set_icon(const QString& image_path) override;
  void set_tool_tip(const QString& text) override;
  std::vector<TrayMenuItem> set_context_menu(std::vector<TrayMenuItem> items) override;
  void pop_up_context_menu() override;
  void destroy() override;
  bool is_shown() const override;
  ListenerId add_listener(Listeners<TrayIconEvent>::Callback listener) override;
  bool remove_listener(ListenerId id) override;

  // The menu as built from the last set_context_menu.
  const QMenu& menu() const { return *menu_; }

 private:
  void on_activated(QSystemTrayIcon::ActivationReason reason);
  // Follows the desktop's notification area coming and going.
  void watch_area();
  // A status-notifier watcher on the bus, or an owner of the X11 tray
  // selection.
  bool area_present() const;
  void on_area_changed();

  std::unique_ptr<QSystemTrayIcon> icon_;
  std::unique_ptr<QMenu> menu_;
  Listeners<TrayIconEvent> listeners_;
  QString tool_tip_;
  int next_item_id_ = 1;
  bool area_available_ = false;
  std::unique_ptr<QDBusServiceWatcher> watcher_;
  std::unique_ptr<X11TrayAnnouncements> x11_trays_;
};

}  // namespace uiruntime

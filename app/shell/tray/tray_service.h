#pragma once
// TrayService: the tray-icon plug-in as the shell uses it. It shows the
// icon with its tool tip and menu, and turns the plug-in's presses and menu
// clicks into TrayEvents (button releases and unknown items give none).
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include <QString>

#include "app/store/records/tray_records.h"
#include "uiruntime/plugins/listeners.h"
#include "uiruntime/plugins/tray/tray_icon.h"

namespace app {

// Open, separator, quit.
std::vector<TrayMenuEntry> trayMenuDefinition();
// <program folder>/data/skein_assets/assets/tray_icon.ico
std::filesystem::path trayIconPath(const std::filesystem::path& programFolder);

class TrayService {
 public:
  explicit TrayService(uiruntime::TrayIcon& tray) : tray_(tray) {}
  ~TrayService() { dispose(); }
  TrayService(const TrayService&) = delete;
  TrayService& operator=(const TrayService&) = delete;

  uiruntime::ListenerId listen(std::function<void(const TrayEvent&)> listener) { return events_.add(std::move(listener)); }
  void stopListening(uiruntime::ListenerId id) { events_.remove(id); }
  // Told when the desktop's notification area comes up after `init` failed
  // for want of one (heard from the first `init` on).
  void whenAreaAvailable(std::function<void()> handler) { area_available_ = std::move(handler); }

  // Throws what the plug-in throws (no notification area, unreadable image).
  void init(const std::filesystem::path& icon, const std::vector<TrayMenuEntry>& menu, const QString& toolTip);
  void popUpMenu() { tray_.pop_up_context_menu(); }
  void destroy();
  void dispose();
  bool initialized() const { return initialized_; }

 private:
  void buildMenu(const std::vector<TrayMenuEntry>& menu);
  void onPluginEvent(const uiruntime::TrayIconEvent& event);

  uiruntime::TrayIcon& tray_;
  uiruntime::Listeners<const TrayEvent&> events_;
  std::function<void()> area_available_;
  std::optional<uiruntime::ListenerId> plugin_listener_;
  std::vector<uiruntime::TrayMenuItem> menu_;
  std::map<QString, TrayMenuCommand> keys_;
  bool initialized_ = false;
  bool disposed_ = false;
};

}  // namespace app

#include "app/shell/tray/tray_service.h"

#include <type_traits>

namespace app {

std::vector<TrayMenuEntry> trayMenuDefinition() {
  return {TrayMenuEntryCommand({.command = TrayMenuCommand::openWindow, .label = U"Open Ovelin Dareduziv"}),
          TrayMenuEntrySeparator(TrayMenuEntrySeparatorFields{}),
          TrayMenuEntryCommand({.command = TrayMenuCommand::quitApp, .label = U"Quit Ovelin Dareduziv"})};
}

std::filesystem::path trayIconPath(const std::filesystem::path& programFolder) {
  return programFolder / "data" / "skein_assets" / "assets" / "tray_icon.ico";
}

void TrayService::init(const std::filesystem::path& icon, const std::vector<TrayMenuEntry>& menu,
                       const QString& toolTip) {
  if (!plugin_listener_) {
    plugin_listener_ = tray_.add_listener([this](const uiruntime::TrayIconEvent& event) { onPluginEvent(event); });
  }
  tray_.set_tool_tip(toolTip);
  tray_.set_icon(QString::fromStdString(icon.string()));
  initialized_ = true;
  buildMenu(menu);
}

void TrayService::buildMenu(const std::vector<TrayMenuEntry>& menu) {
  keys_.clear();
  std::vector<uiruntime::TrayMenuItem> items;
  for (const TrayMenuEntry& entry : menu) {
    uiruntime::TrayMenuItem item;
    if (const auto* command = std::get_if<TrayMenuEntryCommand>(&entry)) {
      item.key = QString::fromUtf8(memberName((*command)->command).data(),
                                   static_cast<qsizetype>(memberName((*command)->command).size()));
      item.label = QString::fromStdU32String((*command)->label);
      keys_[item.key] = (*command)->command;
    } else {
      item.kind = uiruntime::TrayMenuItem::Kind::separator;
    }
    items.push_back(item);
  }
  menu_ = tray_.set_context_menu(std::move(items));
}

void TrayService::onPluginEvent(const uiruntime::TrayIconEvent& event) {
  if (disposed_) return;
  using Kind = uiruntime::TrayIconEvent::Kind;
  switch (event.kind) {
    case Kind::left_down: events_.notify(TrayEventIconActivated(TrayEventIconActivatedFields{})); return;
    case Kind::right_down: events_.notify(TrayEventContextMenuRequested(TrayEventContextMenuRequestedFields{})); return;
    case Kind::area_available:
      if (!initialized_ && area_available_) area_available_();
      return;
    case Kind::menu_item_click:
      for (const auto& item : menu_) {
        if (item.id != event.item_id) continue;
        const auto key = keys_.find(item.key);
        if (key != keys_.end()) events_.notify(TrayEventMenuCommandSelected({.command = key->second}));
        return;
      }
      return;
    default: return;
  }
}

void TrayService::destroy() {
  if (plugin_listener_) tray_.remove_listener(*plugin_listener_);
  plugin_listener_.reset();
  if (!initialized_) return;
  initialized_ = false;
  tray_.destroy();
}

void TrayService::dispose() {
  if (disposed_) return;
  destroy();
  disposed_ = true;
  events_.clear();
  area_available_ = nullptr;
}

}  // namespace app

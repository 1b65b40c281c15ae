#include "app/account/settings_shell_rules.h"

#include <algorithm>
#include <string>

namespace app {

namespace {

constexpr std::string_view kMacros = "/settings/macros";

bool underMacros(std::string_view location) { return location.starts_with("/settings/macros/"); }

}  // namespace

bool settingsTileSelected(std::string_view tile, std::string_view location) {
  if (tile == "hotkeys") return location == "/settings/dareduziv";
  if (tile == "dictionary") return location == "/settings/dictionary";
  if (tile == "macros") return location == kMacros || underMacros(location);
  return false;
}

int settingsContentMaxWidth(std::string_view location) {
  if (location == kMacros) return 960;
  if (underMacros(location) || location == "/settings/dictionary") return 600;
  return 480;
}

bool settingsContentScrollsAsWhole(std::string_view location) {
  return location != kMacros && !underMacros(location);
}

QRect settingsContentBox(QSize frame, std::string_view location) {
  const int paneLeft = kSettingsNavigationWidth + 1;
  const int paneWidth = frame.width() - paneLeft;
  const int width = std::min(settingsContentMaxWidth(location) + 48, paneWidth - 64);
  return QRect(paneLeft + std::max(32, (paneWidth - width) / 2), 24, width, frame.height() - 48);
}

bool SettingsShellRules::tileSelected(const QString& tile, const QString& location) const {
  return settingsTileSelected(tile.toStdString(), location.toStdString());
}

int SettingsShellRules::contentMaxWidth(const QString& location) const {
  return settingsContentMaxWidth(location.toStdString());
}

bool SettingsShellRules::scrollsAsWhole(const QString& location) const {
  return settingsContentScrollsAsWhole(location.toStdString());
}

QRect SettingsShellRules::contentBox(int width, int height, const QString& location) const {
  return settingsContentBox(QSize(width, height), location.toStdString());
}

}  // namespace app

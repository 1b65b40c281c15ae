#include "app/account/settings_shell_rules.h"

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

bool SettingsShellRules::tileSelected(const QString& tile, const QString& location) const {
  return settingsTileSelected(tile.toStdString(), location.toStdString());
}

int SettingsShellRules::contentMaxWidth(const QString& location) const {
  return settingsContentMaxWidth(location.toStdString());
}

bool SettingsShellRules::scrollsAsWhole(const QString& location) const {
  return settingsContentScrollsAsWhole(location.toStdString());
}

}  // namespace app

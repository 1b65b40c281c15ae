#pragma once
// What setup puts outside the version folder once the version is complete
// and before "current" names it, each file replaced atomically:
//
//   R/ovelin_dareduziv         the version's launcher (R/app/V/ovelin_dareduziv_launcher)
//   UNITS/OvelinDareduzivUpdater.service
//                              the update service's unit for R/app/V's updater,
//                              written only: never enabled nor started here
//   DATA/icons/hicolor/scalable/apps/Ovelin.ovelin_dareduziv.svg
//                              the version's share/icon.svg
//   DATA/applications/Ovelin.ovelin_dareduziv.desktop
//                              the menu entry starting R/ovelin_dareduziv
//
// UNITS is $XDG_CONFIG_HOME/systemd/user and DATA is $XDG_DATA_HOME; the
// desktop entry's name is the one the desktop host gives its windows, so
// the desktop groups them under it.
#include <string>
#include <string_view>

#include "updater/layout/desktop_entry.h"
#include "updater/layout/install_layout.h"

namespace ovelin::updater {

inline constexpr std::string_view kProgramFileName = "ovelin_dareduziv";
inline constexpr std::string_view kLauncherFileName = "ovelin_dareduziv_launcher";

struct ProductFolders {
  // $XDG_CONFIG_HOME/systemd/user
  std::string unit_folder;
  // $XDG_DATA_HOME
  std::string data_home;
  // $XDG_CONFIG_HOME, $XDG_STATE_HOME and $XDG_CACHE_HOME: where the
  // program keeps its settings, logs, state and downloads (the uninstall's).
  std::string config_home;
  std::string state_home;
  std::string cache_home;
};

// The folders of the user's environment (XDG rules under HOME, else the
// password database's home); relative when neither names a home, and then
// InstallProductFiles refuses them.
ProductFolders ProductFoldersFromEnvironment();

// The four steps above for the complete version V of `root`; false with
// the failing step and its error in `detail` at the first that fails.
// `unit_replaced` tells whether a unit of other text stood there before (the
// service manager then has to load it again).
bool InstallProductFiles(const std::string& root, const AppVersion& version, const ProductFolders& folders,
                         std::string* detail, bool* unit_replaced = nullptr);

}  // namespace ovelin::updater

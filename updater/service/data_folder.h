#pragma once
// The service's data folder, $XDG_STATE_HOME/OvelinDareduziv/Updater: its
// status file, log and every package it downloads or is handed. Both levels
// are made or taken as folders of ours with mode 0700, opened without
// following a link at either. A parent that belongs to someone else fails
// ("secure_parent:1"); a data folder that does is moved aside to
// "Updater.untrusted-<ms>" and a fresh one made.
#include <optional>
#include <string>

namespace ovelin::updater::posix {

// The data folder's path, or none with the error text ("secure_parent:N",
// "move_untrusted:N", "secure_updater:N").
std::optional<std::string> SecureUpdaterDataFolder(const std::string& state_home, std::string* error);

}  // namespace ovelin::updater::posix

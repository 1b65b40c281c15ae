#pragma once
// The XDG base directories of a user, from a given environment and home
// folder. A variable that is unset, empty or not an absolute path is ignored,
// as the XDG base-directory rules ask, and the standard default is used.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::env {

using Lookup = std::function<std::optional<std::string>(std::string_view)>;

// XDG_STATE_HOME, default home/.local/state: logs and other state.
std::filesystem::path xdg_state_home(const Lookup& lookup, const std::filesystem::path& home);
// XDG_DATA_HOME, default home/.local/share: user data.
std::filesystem::path xdg_data_home(const Lookup& lookup, const std::filesystem::path& home);
// XDG_CONFIG_HOME, default home/.config: user settings.
std::filesystem::path xdg_config_home(const Lookup& lookup, const std::filesystem::path& home);
// XDG_CACHE_HOME, default home/.cache: what can be made again (downloads).
std::filesystem::path xdg_cache_home(const Lookup& lookup, const std::filesystem::path& home);
// XDG_CONFIG_DIRS, most important first, default /etc/xdg; entries that are
// not absolute are dropped.
std::vector<std::filesystem::path> xdg_config_dirs(const Lookup& lookup);

}  // namespace platform::env

/*
 * Resolves each base directory by asking the caller's lookup for a variable and falling back to a
 * default under the given home folder. The single-folder functions share xdg_dir, while
 * xdg_config_dirs splits a colon-separated list itself. Nothing here touches the disk, so a
 * returned folder may not exist.
 */
#include "platform/env/xdg_dirs.h"

namespace platform::env {
namespace {

std::filesystem::path xdg_dir(const Lookup& lookup, std::string_view variable, const std::filesystem::path& fallback) {
  if (auto value = lookup(variable); value && !value->empty()) {
    std::filesystem::path path(*value);
    if (path.is_absolute()) return path;
  }
  return fallback;
}

}  // namespace

std::filesystem::path xdg_state_home(const Lookup& lookup, const std::filesystem::path& home) {
  return xdg_dir(lookup, "XDG_STATE_HOME", home / ".local" / "state");
}

std::filesystem::path xdg_data_home(const Lookup& lookup, const std::filesystem::path& home) {
  return xdg_dir(lookup, "XDG_DATA_HOME", home / ".local" / "share");
}

std::filesystem::path xdg_config_home(const Lookup& lookup, const std::filesystem::path& home) {
  return xdg_dir(lookup, "XDG_CONFIG_HOME", home / ".config");
}

std::filesystem::path xdg_cache_home(const Lookup& lookup, const std::filesystem::path& home) {
  return xdg_dir(lookup, "XDG_CACHE_HOME", home / ".cache");
}

std::vector<std::filesystem::path> xdg_config_dirs(const Lookup& lookup) {
  std::vector<std::filesystem::path> dirs;
  if (auto value = lookup("XDG_CONFIG_DIRS"); value && !value->empty()) {
    std::string_view rest(*value);
    while (true) {
      const auto colon = rest.find(':');
      // With no colon left, substr takes the whole rest. "/a::b:/c" yields /a and /c, as the empty
      // and the relative entry are not absolute.
      const std::filesystem::path entry(std::string(rest.substr(0, colon)));
      if (entry.is_absolute()) dirs.push_back(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  // This also covers a variable that was set but held no absolute entry.
  if (dirs.empty()) dirs.emplace_back("/etc/xdg");
  return dirs;
}

}  // namespace platform::env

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

}  // namespace platform::env

/*
 * Works out the folders for logs, recordings and crash data. The default_* functions pass a leaf
 * name and an environment variable to engine_storage_dir, which adds a fallback under the engine
 * folder and calls resolve_user_storage_dir. That function tries the variable first, then the
 * platform's per-user location, then the fallback. UserPathInputs can replace the environment, the
 * home folder and the platform, so one host can compute another's paths.
 */
#include "corvane/config/user_paths.h"

#include "corvane/config/config.h"
#include "corvane/config/host_platform.h"
#include "platform/env/environment.h"
#include "platform/env/xdg_dirs.h"
#include "platform/process/current_process.h"

namespace corvane {
namespace {

platform::env::Lookup lookup_for(const UserPathInputs& inputs) {
  if (inputs.environ) {
    // The lambda keeps a pointer into `inputs`, so the lookup must not outlive it. A given map
    // replaces the process environment entirely: a name missing from it is unset.
    const auto* env = &*inputs.environ;
    return [env](std::string_view name) -> std::optional<std::string> {
      auto it = env->find(std::string(name));
      if (it == env->end()) return std::nullopt;
      return it->second;
    };
  }
  return [](std::string_view name) { return platform::env::get(name); };
}

std::filesystem::path home_of(const UserPathInputs& inputs) {
  return inputs.home ? *inputs.home : platform::env::home_dir();
}

// Joins Windows path parts with backslashes, whatever the host.
std::string windows_join(std::string base, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) {
    // A separator already at the end is not doubled: "D:\" and "logs" give "D:\logs".
    if (!base.empty() && base.back() != '\\' && base.back() != '/') base.push_back('\\');
    base.append(part);
  }
  return base;
}

}  // namespace

std::string host_platform_token() {
  if (is_macos()) return std::string(kMacosPlatform);
  if (is_windows()) return std::string(kWindowsPlatform);
  if (is_linux()) return std::string(kLinuxPlatform);
  return "posix";
}

std::filesystem::path resolve_user_storage_dir(std::string_view subdirectory, std::string_view env_var,
                                               const std::filesystem::path& source_tree_dir,
                                               const UserPathInputs& inputs) {
  const auto lookup = lookup_for(inputs);
  const std::string override_value = lookup(env_var).value_or("");
  // The view points into `override_value`, which therefore has to be a named local. A blank value
  // counts as unset; any other is used without vendor, product or leaf parts added.
  if (std::string_view explicit_dir = strip_whitespace(override_value); !explicit_dir.empty()) {
    return platform::env::expand_user(explicit_dir);
  }

  const std::string token = inputs.platform ? *inputs.platform : host_platform_token();
  if (token == kWindowsPlatform) {
    const std::string local_app_data = lookup("LOCALAPPDATA").value_or("");
    std::string base(strip_whitespace(local_app_data));
    // Also covers a LOCALAPPDATA of only blanks. A home of "C:\U" gives "C:\U\AppData\Local".
    if (base.empty()) base = windows_join(home_of(inputs).string(), {"AppData", "Local"});
    return windows_join(base, {kVendorDir, kProductDir, subdirectory});
  }
  if (token == kMacosPlatform) {
    const std::filesystem::path library = home_of(inputs) / "Library";
    // The Logs folder already says what it holds, so the leaf is left out of this path.
    if (subdirectory == "logs") return library / "Logs" / kVendorDir / kProductDir;
    return library / "Application Support" / kVendorDir / kProductDir / subdirectory;
  }
  if (token == kLinuxPlatform) {
    const std::filesystem::path home = home_of(inputs);
    // Logs go under the state folder, while recordings and crashes go under the data folder.
    if (subdirectory == "logs") return platform::env::xdg_state_home(lookup, home) / kVendorDir / kProductDir / "logs";
    return platform::env::xdg_data_home(lookup, home) / kVendorDir / kProductDir / subdirectory;
  }
  // Reached for a token such as "posix"; engine_storage_dir has already appended the leaf to this
  // path.
  return source_tree_dir;
}

namespace {

std::filesystem::path engine_storage_dir(std::string_view leaf, std::string_view env_var, const UserPathInputs& inputs,
                                         const std::optional<std::filesystem::path>& engine_dir) {
  const std::filesystem::path source_root =
      engine_dir ? *engine_dir : platform::process::executable_path().parent_path();
  return resolve_user_storage_dir(leaf, env_var, source_root / leaf, inputs);
}

}  // namespace

std::filesystem::path default_log_dir(const UserPathInputs& inputs, const std::optional<std::filesystem::path>& engine_dir) {
  // resolve_user_storage_dir compares the leaf with "logs", so changing it here alone would move
  // the logs in among the data folders on macOS and Linux.
  return engine_storage_dir("logs", "LOG_DIR", inputs, engine_dir);
}

std::filesystem::path default_recordings_dir(const UserPathInputs& inputs,
                                             const std::optional<std::filesystem::path>& engine_dir) {
  return engine_storage_dir("recordings", "RECORDINGS_DIR", inputs, engine_dir);
}

std::filesystem::path default_crash_dir(const UserPathInputs& inputs,
                                        const std::optional<std::filesystem::path>& engine_dir) {
  return engine_storage_dir("crashes", "CRASH_DIR", inputs, engine_dir);
}

}  // namespace corvane

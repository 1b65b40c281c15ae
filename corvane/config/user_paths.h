#pragma once
// Per-user folders for what the engine writes at run time (logs, session
// recordings). The install folder may be read-only, so nothing goes there:
// the app passes explicit folders (LOG_DIR, RECORDINGS_DIR); otherwise the
// folder of the host's per-user layout is used. None of these creates a
// folder; the caller does.
//
// Layouts by platform token:
//   "nt"      %LOCALAPPDATA%\Ovelin\Ovelin Dareduziv\<leaf>
//   "darwin"  ~/Library/Logs/Ovelin/Ovelin Dareduziv (leaf "logs"),
//             ~/Library/Application Support/Ovelin/Ovelin Dareduziv/<leaf>
//   "linux"   $XDG_STATE_HOME/Ovelin/Ovelin Dareduziv/logs (leaf "logs"),
//             $XDG_DATA_HOME/Ovelin/Ovelin Dareduziv/<leaf>
//   other     the source-tree folder (development)
// The Windows and macOS forms are pure path builders here: they are driven
// by the injected environment, token and home folder.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr std::string_view kWindowsPlatform = "nt";
inline constexpr std::string_view kMacosPlatform = "darwin";
inline constexpr std::string_view kLinuxPlatform = "linux";
inline constexpr std::string_view kVendorDir = "Ovelin";
inline constexpr std::string_view kProductDir = "Ovelin Dareduziv";

struct UserPathInputs {
  // Consulted instead of the process environment (for every lookup).
  std::optional<std::map<std::string, std::string>> environ;
  // Platform token instead of the host's.
  std::optional<std::string> platform;
  // Home folder instead of the user's (not used for "~" in the override).
  std::optional<std::filesystem::path> home;
};

// The host's platform token: "darwin", "nt", "linux", else "posix".
std::string host_platform_token();

// `env_var` when it holds more than white space (trimmed, a leading "~"
// expanded, nothing appended); otherwise the layout of the platform token.
std::filesystem::path resolve_user_storage_dir(std::string_view subdirectory, std::string_view env_var,
                                               const std::filesystem::path& source_tree_dir,
                                               const UserPathInputs& inputs = {});

// resolve_user_storage_dir("logs", "LOG_DIR", <engine_dir>/logs). Without
// `engine_dir`, the folder of the running program.
std::filesystem::path default_log_dir(const UserPathInputs& inputs = {},
                                      const std::optional<std::filesystem::path>& engine_dir = std::nullopt);

// resolve_user_storage_dir("recordings", "RECORDINGS_DIR",
// <engine_dir>/recordings). Without `engine_dir`, the folder of the running
// program.
std::filesystem::path default_recordings_dir(const UserPathInputs& inputs = {},
                                             const std::optional<std::filesystem::path>& engine_dir = std::nullopt);

// resolve_user_storage_dir("crashes", "CRASH_DIR", <engine_dir>/crashes):
// the fault handler's crash records. Without `engine_dir`, the folder of
// the running program.
std::filesystem::path default_crash_dir(const UserPathInputs& inputs = {},
                                        const std::optional<std::filesystem::path>& engine_dir = std::nullopt);

}  // namespace corvane

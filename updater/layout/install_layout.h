#pragma once
// Version text and the install layout: the per-version folders under one
// install root, their completion marker, the pointer file "current" and the
// setup lock. Shared by the launcher and the updater. Nothing here touches
// the file system; the functions only parse, format and build paths.
//
// Paths are byte text. Either separator ("/" or "\") is read; "/" is written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovelin::updater {

struct AppVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;

  friend bool operator==(const AppVersion&, const AppVersion&) = default;
};

// Exactly three dot-separated groups of 1 to 5 decimal digits, nothing
// trimmed; leading zeros dropped (00001.02.3 is 1.2.3).
std::optional<AppVersion> ParseVersionUtf8(std::string_view text);
// A folder name: the same grammar (folder names are not trimmed either).
inline std::optional<AppVersion> ParseVersionName(std::string_view name) { return ParseVersionUtf8(name); }
// The pointer file's bytes: a leading byte-order mark dropped, then blanks,
// tabs, carriage returns and line feeds trimmed from both ends.
std::optional<AppVersion> ParseCurrentFileText(std::string_view bytes);

// major.minor.patch without leading zeros.
std::string FormatVersion(const AppVersion& version);
// -1 when a is older than b, 0 when equal, 1 when newer.
int CompareVersions(const AppVersion& a, const AppVersion& b);

inline constexpr std::size_t kCurrentPointerMaxBytes = 64;

std::string JoinPath(std::string_view base, std::string_view name);
// Without the last component; empty when the path holds no separator.
std::string ParentPath(std::string_view path);
std::string PathLeafName(std::string_view path);

std::string AppFolderPath(std::string_view root);                                 // R/app
std::string VersionFolderPath(std::string_view root, const AppVersion& version);  // R/app/V
std::string CompleteMarkerPath(std::string_view root, const AppVersion& version); // R/app/V/.complete
std::string CurrentPointerPath(std::string_view root);                            // R/current
std::string SetupLockPath(std::string_view root);                                 // R/setup.lock
std::string LegacyExePath(std::string_view root, std::string_view program_name);  // R/legacy-E
// The UI runtime library lying directly in the root: only a previous
// single-folder installation had one there.
std::string LegacyRuntimeDllPath(std::string_view root);                          // R/libuiruntime.so

// The install root of a file that lies in R/app/V/ ("app" in any letter
// case); none when the path is not laid out so.
std::optional<std::string> InstallRootFromVersionFolder(std::string_view file_path);

}  // namespace ovelin::updater

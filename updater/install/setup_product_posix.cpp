/*
 * Puts one version's launcher, service unit, icon and menu entry into the user's folders.
 * InstallProductFiles runs the four steps in order and stops at the first failure, leaving the
 * earlier ones in place. Copied files are read whole into memory and, like the generated texts, go
 * through PlaceFile, so a reader meets either the old file or the new one. The folders have to be
 * absolute paths, normally those ProductFoldersFromEnvironment worked out.
 */
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/env/xdg_dirs.h"
#include "updater/files/updater_files.h"
#include "updater/install/setup_product.h"
#include "updater/service/service_control.h"

namespace ovelin::updater {
namespace {

// A stripped program is some megabytes; a debug build's some tens.
constexpr std::uint64_t kLargestCopiedFile = std::uint64_t{1} << 30;

bool MakeFolders(const std::string& folder, std::string* detail) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) *detail = ErrorDetail("mkdir", static_cast<std::uint32_t>(error.value()));
  return !error;
}

// `bytes` replace `path` in one rename; its folder is made first. A failed
// rename leaves no temporary file among the product's files.
bool PlaceFile(const std::string& path, std::string_view bytes, unsigned mode, std::string* detail) {
  if (!MakeFolders(ParentPath(path), detail)) return false;
  if (posix::WriteFileAtomically(path, bytes, detail, mode)) return true;
  ::unlink((path + ".tmp").c_str());
  return false;
}

// The mode comes from the caller, not from the source, so the launcher ends up 0755 whatever the
// unpacked file had.
bool CopyFile(const std::string& source, const std::string& destination, unsigned mode, std::string* detail) {
  const auto bytes = posix::ReadSmallFile(source, kLargestCopiedFile);
  if (!bytes) {
    *detail = "read " + source;
    return false;
  }
  return PlaceFile(destination, *bytes, mode, detail);
}

}  // namespace

ProductFolders ProductFoldersFromEnvironment() {
  // An unset variable gives no value, one set to nothing an empty string; the XDG helpers are
  // handed that difference.
  const platform::env::Lookup lookup = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  std::string home;
  // A relative or empty HOME counts as none, and the password database decides. With neither,
  // `home` stays empty.
  if (const char* value = std::getenv("HOME"); value != nullptr && *value == '/') {
    home = value;
  } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    home = entry->pw_dir;
  }
  return {(platform::env::xdg_config_home(lookup, home) / "systemd" / "user").string(),
          platform::env::xdg_data_home(lookup, home).string(), platform::env::xdg_config_home(lookup, home).string(),
          platform::env::xdg_state_home(lookup, home).string(), platform::env::xdg_cache_home(lookup, home).string()};
}

bool InstallProductFiles(const std::string& root, const AppVersion& version, const ProductFolders& folders,
                         std::string* detail, bool* unit_replaced) {
  const std::string folder = VersionFolderPath(root, version);
  const std::string launcher = JoinPath(root, kProgramFileName);
  const std::string desktop_id(kDesktopFileId);
  // Without a home folder the defaults would be relative to wherever setup
  // runs.
  if (!folders.unit_folder.starts_with('/') || !folders.data_home.starts_with('/')) {
    *detail = "user folders: no home folder";
    return false;
  }
  std::string why;
  // `done` is worked out before the call, so `why` already holds the error when the step's name is
  // put before it, as in "icon: read R/app/V/share/icon.svg".
  const auto step = [&](const char* name, bool done) {
    if (!done) *detail = std::string(name) + ": " + why;
    return done;
  };
  const std::string unit_path = JoinPath(folders.unit_folder, kServiceUnitName);
  const std::string unit = ServiceUnitText(JoinPath(folder, "ovelin_dareduziv_updater"));
  // Read before the unit step overwrites it. On a first install there is nothing to read and
  // `unit_replaced` becomes false, as it does for a unit of the same text.
  const auto old_unit = posix::ReadSmallFile(unit_path, 1 << 16);
  if (unit_replaced != nullptr) *unit_replaced = old_unit && *old_unit != unit;
  // The && chain ends at the first false. The menu entry comes last, when the launcher it starts
  // is in place.
  return step("launcher", CopyFile(JoinPath(folder, kLauncherFileName), launcher, 0755, &why)) &&
         step("unit", PlaceFile(unit_path, unit, 0644, &why)) &&
         step("icon", CopyFile(JoinPath(JoinPath(folder, "share"), "icon.svg"),
                               folders.data_home + "/icons/hicolor/scalable/apps/" + desktop_id + ".svg", 0644, &why)) &&
         step("desktop entry", PlaceFile(folders.data_home + "/applications/" + desktop_id + ".desktop",
                                         DesktopEntryText(launcher), 0644, &why));
}

}  // namespace ovelin::updater

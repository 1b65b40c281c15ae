/*
 * Derives every path of a side-by-side install from the running program's own path, and reads
 * which version is to start next. fromExecutable splits the path into root, version folder and
 * program name, and the path methods only join these again without looking at the disk.
 * StagedVersionReader does touch the disk: it reads the pointer file, then asks for the completion
 * marker of the version named there.
 */
#include "app/updates/install_layout.h"

#include <system_error>

#include "base/ascii.h"
#include "updater/files/updater_files.h"
#include "updater/layout/install_layout.h"

namespace app {

namespace up = ovelin::updater;

namespace {

// The file system's root is a root like any other here.
std::string join(const std::string& base, std::string_view name) {
  return base == "/" ? "/" + std::string(name) : up::JoinPath(base, name);
}

}  // namespace

std::optional<InstallLayout> InstallLayout::fromExecutable(std::string_view executablePath) {
  if (executablePath.empty()) return std::nullopt;
  // Normalizing works on the text alone: "." and ".." are folded, but symbolic links are not
  // resolved.
  const std::string normal = std::filesystem::path(std::string(executablePath)).lexically_normal().string();
  auto root = up::InstallRootFromVersionFolder(normal);
  // "/app/<v>/<program>": the update service's own reading refuses a root
  // of "/", the app's view keeps it.
  if (!root && base::equals_ascii_ignoring_case(up::ParentPath(up::ParentPath(normal)), "/app") &&
      up::ParseVersionName(up::PathLeafName(up::ParentPath(normal)))) {
    // For "/app/1.2.3/prog" the parent is "/app/1.2.3" and its parent "/app", so what remains as
    // root is "/".
    root = "/";
  }
  if (!root) return std::nullopt;
  InstallLayout layout;
  layout.root_ = *root;
  // The version is kept as the folder spells it, since the updater and setup paths are built from
  // it again.
  layout.running_version_ = up::PathLeafName(up::ParentPath(normal));
  layout.executable_name_ = up::PathLeafName(normal);
  return layout;
}

std::string InstallLayout::launcherPath() const { return join(root_, executable_name_); }

std::string InstallLayout::versionFolder(std::string_view version) const {
  return up::JoinPath(join(root_, "app"), version);
}

std::string InstallLayout::completeMarker(std::string_view version) const {
  return up::JoinPath(versionFolder(version), ".complete");
}

std::string InstallLayout::currentPointer() const { return join(root_, "current"); }

std::string InstallLayout::updaterProgram() const {
  return up::JoinPath(versionFolder(running_version_), "ovelin_dareduziv_updater");
}

std::string InstallLayout::statusFile() const { return up::JoinPath(join(root_, "updates"), "status.json"); }

std::string InstallLayout::setupProgram() const {
  return up::JoinPath(versionFolder(running_version_), "ovelin_dareduziv_setup");
}

std::optional<std::string> parseCurrentPointer(std::string_view bytes) {
  const auto version = up::ParseCurrentFileText(bytes);
  if (!version) return std::nullopt;
  // Parsing and formatting again gives the version's standard spelling, so the marker path is not
  // built from the file's raw text.
  return up::FormatVersion(*version);
}

std::optional<std::string> StagedVersionReader::read() const {
  const auto text = up::posix::ReadSmallFile(layout_.currentPointer(), up::kCurrentPointerMaxBytes);
  if (!text) return std::nullopt;
  auto version = parseCurrentPointer(*text);
  if (!version) return std::nullopt;
  std::error_code error;
  // A pointer to a version without its marker counts as no staged version; an error while looking
  // is treated the same way.
  if (!std::filesystem::exists(layout_.completeMarker(*version), error) || error) return std::nullopt;
  return version;
}

}  // namespace app

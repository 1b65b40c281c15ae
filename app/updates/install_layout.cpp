#include "app/updates/install_layout.h"

#include <system_error>

#include "updater/files/updater_files.h"
#include "updater/layout/install_layout.h"

namespace app {

namespace up = ovelin::updater;

std::optional<InstallLayout> InstallLayout::fromExecutable(std::string_view executablePath) {
  if (executablePath.empty()) return std::nullopt;
  const std::string normal = std::filesystem::path(std::string(executablePath)).lexically_normal().string();
  const auto root = up::InstallRootFromVersionFolder(normal);
  if (!root) return std::nullopt;
  InstallLayout layout;
  layout.root_ = *root;
  layout.running_version_ = up::PathLeafName(up::ParentPath(normal));
  layout.executable_name_ = up::PathLeafName(normal);
  return layout;
}

std::string InstallLayout::launcherPath() const { return up::JoinPath(root_, executable_name_); }

std::string InstallLayout::versionFolder(std::string_view version) const {
  return up::JoinPath(up::AppFolderPath(root_), version);
}

std::string InstallLayout::completeMarker(std::string_view version) const {
  return up::JoinPath(versionFolder(version), ".complete");
}

std::string InstallLayout::currentPointer() const { return up::CurrentPointerPath(root_); }

std::string InstallLayout::updaterProgram() const {
  return up::JoinPath(versionFolder(running_version_), "ovelin_dareduziv_updater");
}

std::string InstallLayout::statusFile() const { return up::JoinPath(up::JoinPath(root_, "updates"), "status.json"); }

std::string InstallLayout::setupLock() const { return up::SetupLockPath(root_); }

std::string InstallLayout::setupProgram() const {
  return up::JoinPath(versionFolder(running_version_), "ovelin_dareduziv_setup");
}

std::optional<std::string> parseCurrentPointer(std::string_view bytes) {
  const auto version = up::ParseCurrentFileText(bytes);
  if (!version) return std::nullopt;
  return up::FormatVersion(*version);
}

std::optional<std::string> StagedVersionReader::read() const {
  const auto text = up::posix::ReadSmallFile(layout_.currentPointer(), up::kCurrentPointerMaxBytes);
  if (!text) return std::nullopt;
  auto version = parseCurrentPointer(*text);
  if (!version) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::exists(layout_.completeMarker(*version), error) || error) return std::nullopt;
  return version;
}

}  // namespace app

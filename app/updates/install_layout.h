#pragma once
// The app's view of a side-by-side install: each version in
// <root>/app/<version>/, the launcher at <root>/<program name>, the pointer
// file <root>/current naming the version to start and <root>/app/<v>/.complete
// marking a whole version. The module only reads this layout; the update
// service and the setup program write it. A developer build runs from no
// such folder, and has no layout.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app {

class InstallLayout {
 public:
  // None unless the program lies in <root>/app/<version>/ ("app" in any
  // letter case, the version a version text).
  static std::optional<InstallLayout> fromExecutable(std::string_view executablePath);

  const std::string& root() const { return root_; }
  const std::string& runningVersion() const { return running_version_; }
  const std::string& executableName() const { return executable_name_; }

  std::string launcherPath() const;
  std::string versionFolder(std::string_view version) const;
  std::string completeMarker(std::string_view version) const;
  std::string currentPointer() const;
  // The update service's program beside the running version.
  std::string updaterProgram() const;
  // The update service's status file, <root>/updates/status.json.
  std::string statusFile() const;
  // The setup program beside the running version.
  std::string setupProgram() const;

  friend bool operator==(const InstallLayout&, const InstallLayout&) = default;

 private:
  std::string root_;
  std::string running_version_;
  std::string executable_name_;
};

// The pointer file's version: one leading byte-order mark dropped, blanks
// trimmed; none unless a version text is left.
std::optional<std::string> parseCurrentPointer(std::string_view bytes);

// The version the launcher will start next when it differs from nothing:
// the pointer file when it is at most 64 bytes, names a version and that
// version's completion marker exists; none on any file-system error.
class StagedVersionReader {
 public:
  explicit StagedVersionReader(InstallLayout layout) : layout_(std::move(layout)) {}
  std::optional<std::string> read() const;
  const InstallLayout& layout() const { return layout_; }

 private:
  InstallLayout layout_;
};

}  // namespace app

#include "updater/layout/install_layout.h"

namespace ovelin::updater {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string_view DropTrailingSeparators(std::string_view text) {
  while (!text.empty() && IsSeparator(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view DropLeadingSeparators(std::string_view text) {
  while (!text.empty() && IsSeparator(text.front())) text.remove_prefix(1);
  return text;
}

bool IsTrimmed(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

}  // namespace

std::optional<AppVersion> ParseVersionUtf8(std::string_view text) {
  std::uint32_t fields[3] = {0, 0, 0};
  int group = 0;
  int digits = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      if (++digits > 5) return std::nullopt;
      fields[group] = fields[group] * 10 + static_cast<std::uint32_t>(c - '0');
    } else if (c == '.') {
      if (digits == 0 || group == 2) return std::nullopt;
      ++group;
      digits = 0;
    } else {
      return std::nullopt;
    }
  }
  if (group != 2 || digits == 0) return std::nullopt;
  return AppVersion{fields[0], fields[1], fields[2]};
}

std::optional<AppVersion> ParseCurrentFileText(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  while (!bytes.empty() && IsTrimmed(bytes.front())) bytes.remove_prefix(1);
  if (bytes.empty()) return std::nullopt;
  while (!bytes.empty() && IsTrimmed(bytes.back())) bytes.remove_suffix(1);
  return ParseVersionUtf8(bytes);
}

std::string FormatVersion(const AppVersion& version) {
  std::string text = std::to_string(version.major);
  text += '.';
  text += std::to_string(version.minor);
  text += '.';
  text += std::to_string(version.patch);
  return text;
}

int CompareVersions(const AppVersion& a, const AppVersion& b) {
  const std::uint32_t left[3] = {a.major, a.minor, a.patch};
  const std::uint32_t right[3] = {b.major, b.minor, b.patch};
  for (int i = 0; i < 3; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

std::string JoinPath(std::string_view base, std::string_view name) {
  base = DropTrailingSeparators(base);
  name = DropLeadingSeparators(name);
  if (base.empty()) return std::string(name);
  if (name.empty()) return std::string(base);
  std::string joined(base);
  joined += '/';
  joined += name;
  return joined;
}

std::string ParentPath(std::string_view path) {
  path = DropTrailingSeparators(path);
  const auto last = path.find_last_of("/\\");
  if (last == std::string_view::npos) return {};
  return std::string(DropTrailingSeparators(path.substr(0, last)));
}

std::string PathLeafName(std::string_view path) {
  path = DropTrailingSeparators(path);
  const auto last = path.find_last_of("/\\");
  if (last == std::string_view::npos) return std::string(path);
  return std::string(path.substr(last + 1));
}

std::string AppFolderPath(std::string_view root) { return JoinPath(root, "app"); }

std::string VersionFolderPath(std::string_view root, const AppVersion& version) {
  return JoinPath(AppFolderPath(root), FormatVersion(version));
}

std::string CompleteMarkerPath(std::string_view root, const AppVersion& version) {
  return JoinPath(VersionFolderPath(root, version), ".complete");
}

std::string CurrentPointerPath(std::string_view root) { return JoinPath(root, "current"); }
std::string SetupLockPath(std::string_view root) { return JoinPath(root, "setup.lock"); }

std::string LegacyExePath(std::string_view root, std::string_view program_name) {
  std::string leaf = "legacy-";
  leaf += program_name;
  return JoinPath(root, leaf);
}

std::string LegacyRuntimeDllPath(std::string_view root) { return JoinPath(root, "libuiruntime.so"); }

std::optional<std::string> InstallRootFromVersionFolder(std::string_view file_path) {
  const std::string version_folder = ParentPath(file_path);
  if (!ParseVersionName(PathLeafName(version_folder))) return std::nullopt;
  const std::string app_folder = ParentPath(version_folder);
  const std::string app_leaf = PathLeafName(app_folder);
  if (app_leaf.size() != 3) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i) {
    char c = app_leaf[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != "app"[i]) return std::nullopt;
  }
  std::string root = ParentPath(app_folder);
  if (root.empty()) return std::nullopt;
  return root;
}

}  // namespace ovelin::updater

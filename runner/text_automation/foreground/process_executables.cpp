#include "runner/text_automation/foreground/process_executables.h"

#include <unistd.h>

#include <array>
#include <string_view>
#include <system_error>

namespace runner::text_automation {

namespace {

std::filesystem::path ProgramOfLink(const std::filesystem::path& link) {
  std::array<char, 4096> target{};
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return {};
  std::string_view path(target.data(), static_cast<std::size_t>(length));
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
  return std::filesystem::path(std::string(path));
}

std::string ExeNameOfLink(const std::filesystem::path& link) { return ProgramOfLink(link).filename().string(); }

bool IsProcessFolderName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::filesystem::path ExecutableOfProcess(pid_t pid, const std::filesystem::path& proc_root) {
  if (pid <= 0) return {};
  return ProgramOfLink(proc_root / std::to_string(pid) / "exe");
}

std::string ExeNameOfProcess(pid_t pid, const std::filesystem::path& proc_root) {
  if (pid <= 0) return {};
  return ExeNameOfLink(proc_root / std::to_string(pid) / "exe");
}

std::string GetSelfExeName() {
  static const std::string name = ExeNameOfLink("/proc/self/exe");
  return name;
}

std::vector<std::string> RunningExeNames(const std::filesystem::path& proc_root) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(proc_root, error);
  if (error) return names;
  for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) break;
    const std::string folder = entries->path().filename().string();
    if (!IsProcessFolderName(folder)) continue;
    std::string name = ExeNameOfLink(entries->path() / "exe");
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace runner::text_automation

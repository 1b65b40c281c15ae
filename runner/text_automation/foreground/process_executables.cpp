#include "runner/text_automation/foreground/process_executables.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

// The X display the process's environment names; empty when it names none
// or cannot be read (another user's process, one that ended).
std::string DisplayOfProcess(const std::filesystem::path& process) {
  std::ifstream in(process / "environ", std::ios::binary);
  if (!in) return {};
  constexpr std::size_t kLimit = 256 * 1024;
  std::string environment;
  environment.resize(kLimit);
  in.read(environment.data(), static_cast<std::streamsize>(environment.size()));
  environment.resize(static_cast<std::size_t>(in.gcount()));
  constexpr std::string_view kDisplay = "DISPLAY=";
  std::size_t at = 0;
  while (at < environment.size()) {
    const std::size_t end = std::min(environment.find('\0', at), environment.size());
    const std::string_view entry(environment.data() + at, end - at);
    if (entry.starts_with(kDisplay)) return std::string(entry.substr(kDisplay.size()));
    at = end + 1;
  }
  return {};
}

}  // namespace

std::string OwnDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr ? std::string(display) : std::string();
}

std::filesystem::path ExecutableOfProcess(pid_t pid, const std::filesystem::path& proc_root) {
  if (pid <= 0) return {};
  return ProgramOfLink(proc_root / std::to_string(pid) / "exe");
}

std::string GetSelfExeName() {
  static const std::string name = ExeNameOfLink("/proc/self/exe");
  return name;
}

std::vector<std::string> RunningExeNames(const std::filesystem::path& proc_root, const std::string& display) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(proc_root, error);
  if (error) return names;
  const uid_t user = ::geteuid();
  for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) break;
    const std::string folder = entries->path().filename().string();
    if (!IsProcessFolderName(folder)) continue;
    // Another user's program is not this user's, whatever it is.
    struct stat owner {};
    if (::stat(entries->path().c_str(), &owner) != 0 || owner.st_uid != user) continue;
    std::string name = ExeNameOfLink(entries->path() / "exe");
    if (name.empty()) continue;
    // One on another X display runs on another desktop of the user's.
    if (!display.empty()) {
      const std::string theirs = DisplayOfProcess(entries->path());
      if (!theirs.empty() && theirs != display) continue;
    }
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace runner::text_automation

#include "platform/instance/update_in_progress.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "base/ascii.h"
#include "platform/env/environment.h"

namespace platform {

namespace {

// A path with a backslash follows the Windows rules (either separator, a
// drive or a share as its root), any other the POSIX ones ("/" only, "/"
// as its root).
bool windowsRules(std::string_view path) { return path.find('\\') != std::string_view::npos; }

bool isSeparator(char c, bool windows) { return c == '/' || (windows && c == '\\'); }

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length of the path's root: "X:" and a separator, or two separators with a
// server and a share, under the Windows rules; "/" under the POSIX ones; 0
// for other paths.
std::size_t rootLength(std::string_view path, bool windows) {
  if (!windows) return !path.empty() && path.front() == '/' ? 1 : 0;
  if (path.size() >= 3 && isAsciiLetter(path[0]) && path[1] == ':' && isSeparator(path[2], windows)) return 3;
  if (path.size() >= 2 && isSeparator(path[0], windows) && isSeparator(path[1], windows)) {
    std::size_t server_end = 2;
    while (server_end < path.size() && !isSeparator(path[server_end], windows)) ++server_end;
    if (server_end >= path.size()) return path.size();
    std::size_t share_end = server_end + 1;
    while (share_end < path.size() && !isSeparator(path[share_end], windows)) ++share_end;
    return share_end;
  }
  return 0;
}

// Where the file name begins: after the last separator beyond the root.
std::size_t fileNameStart(std::string_view path, bool windows) {
  const std::size_t root = rootLength(path, windows);
  for (std::size_t i = path.size(); i > root; --i) {
    if (isSeparator(path[i - 1], windows)) return i;
  }
  return root;
}

}  // namespace

bool IsVersionText(std::string_view text) {
  int groups = 0;
  std::size_t digits = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (++digits > 5) return false;
    } else if (c == '.') {
      if (digits == 0 || ++groups > 2) return false;
      digits = 0;
    } else {
      return false;
    }
  }
  return groups == 2 && digits > 0;
}

std::string ExecutableStem(std::string_view program_path) {
  std::string_view name = program_path.substr(fileNameStart(program_path, windowsRules(program_path)));
  const std::size_t extension = name.rfind('.');
  if (extension != std::string_view::npos && extension > 0) name = name.substr(0, extension);
  return name.empty() ? std::string(kProgramStem) : std::string(name);
}

std::vector<std::string> SplitPathComponents(std::string_view program_path) {
  const bool windows = windowsRules(program_path);
  const std::size_t root = rootLength(program_path, windows);
  const std::size_t name_start = fileNameStart(program_path, windows);
  std::vector<std::string> components;
  if (root > 0) components.emplace_back(program_path.substr(0, root));
  const std::size_t kept = components.size();
  const std::string_view rest = program_path.substr(root, name_start > root ? name_start - root : 0);
  std::size_t begin = 0;
  while (begin <= rest.size()) {
    std::size_t end = begin;
    while (end < rest.size() && !isSeparator(rest[end], windows)) ++end;
    const std::string_view part = rest.substr(begin, end - begin);
    if (part == "..") {
      if (components.size() > kept) components.pop_back();
    } else if (!part.empty() && part != ".") {
      components.emplace_back(part);
    }
    begin = end + 1;
  }
  return components;
}

std::string InstallTag(std::string_view program_path) {
  std::vector<std::string> components = SplitPathComponents(program_path);
  const std::size_t n = components.size();
  if (n >= 3 && IsVersionText(components[n - 1]) && base::equals_ascii_ignoring_case(components[n - 2], "app")) {
    components.resize(n - 2);
  }
  std::string tag;
  if (components.empty()) {
    tag = "install";
  } else if (components.size() == 1) {
    tag = components.front();
  } else {
    tag = components[components.size() - 2] + "_" + components.back();
  }
  for (char& c : tag) {
    const bool kept = isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!kept) c = '_';
  }
  return tag;
}

std::string UpdateInProgressMutexName(std::string_view program_path) {
  return ExecutableStem(program_path) + "." + InstallTag(program_path) + ".UpdateInProgress";
}

std::filesystem::path UpdateLockFolder() {
  const std::optional<std::string> runtime = env::get("XDG_RUNTIME_DIR");
  if (runtime && !runtime->empty() && runtime->front() == '/') return *runtime;
  std::error_code ec;
  std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
  if (ec || temporary.empty()) temporary = "/tmp";
  const std::filesystem::path folder =
      temporary / (std::string(kProgramStem) + "-" + std::to_string(static_cast<unsigned long>(::getuid())));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Whoever made it, it must be this user's own folder, not a link, and
  // closed to everyone else: another account could otherwise hold or drop
  // the lock.
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 077) != 0) {
    return {};
  }
  return folder;
}

bool IsUpdateInProgress(const std::filesystem::path& program_path, const std::filesystem::path& runtime_folder) {
  if (program_path.empty() || runtime_folder.empty()) return false;
  const std::filesystem::path lock = runtime_folder / UpdateInProgressMutexName(program_path.string());
  const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // A shared lock is refused only while the updater holds its exclusive one.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

std::optional<UpdateInProgressLock> UpdateInProgressLock::Acquire(const std::filesystem::path& program_path,
                                                                  const std::filesystem::path& runtime_folder) {
  if (program_path.empty() || runtime_folder.empty()) return std::nullopt;
  const std::filesystem::path lock = runtime_folder / UpdateInProgressMutexName(program_path.string());
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::nullopt;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return UpdateInProgressLock(fd);
}

UpdateInProgressLock::~UpdateInProgressLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform

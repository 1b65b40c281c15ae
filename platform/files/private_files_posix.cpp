/*
 * Creates folders and files with owner-only access and narrows the access of ones already there.
 * make_private_folder walks down the path with makeFolder, and tighten handles the existing
 * target; make_private_file tries tighten first and creates only when nothing is there. Failures
 * end in fail, which turns the current errno into an exception.
 */
#include "platform/files/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace platform::files {

namespace {

constexpr mode_t kGroupAndOther = S_IRWXG | S_IRWXO;

// Reads errno, so callers that found the problem themselves set it first.
[[noreturn]] void fail(const std::filesystem::path& path, const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// Whether `folder` had to be made.
bool makeFolder(const std::filesystem::path& folder) {
  // mkdir only takes away what the umask masks: 0700 stands.
  if (::mkdir(folder.c_str(), S_IRWXU) == 0) return true;
  if (errno != EEXIST) fail(folder, "cannot make the folder");
  // EEXIST comes for any kind of entry, so its type is checked. stat follows links, so a link to a
  // folder passes.
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) fail(folder, "cannot inspect");
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    fail(folder, "not a folder:");
  }
  return false;
}

// Returns false when nothing is at `path`.
bool tighten(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return false;
    fail(path, "cannot inspect");
  }
  // The file type bits are masked off and the owner's bits kept: 0755 becomes 0700, 0640 becomes
  // 0600. A mode that is already narrow causes no chmod.
  if ((info.st_mode & kGroupAndOther) != 0 && ::chmod(path.c_str(), info.st_mode & 07777 & ~kGroupAndOther) != 0) {
    fail(path, "cannot restrict the access to");
  }
  return true;
}

}  // namespace

void make_private_folder(const std::filesystem::path& folder) {
  // Normalising first keeps "a/../b" from creating a.
  const std::filesystem::path target = folder.lexically_normal();
  std::filesystem::path partial;
  bool made = false;
  for (const std::filesystem::path& part : target) {
    partial /= part;
    // A trailing slash yields an empty last part; skipping it keeps made at the answer for the
    // real last folder.
    if (part.empty() || partial == target.root_path()) continue;
    made = makeFolder(partial);
  }
  if (!made && !tighten(target)) {
    errno = ENOENT;
    fail(target, "cannot make the folder");
  }
}

void make_private_file(const std::filesystem::path& file, IfMissing missing) {
  if (tighten(file) || missing == IfMissing::skip) return;
  // O_EXCL makes the call fail if the file has appeared since the check, instead of opening one
  // whose access was never narrowed.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0) {
    ::close(fd);
    return;
  }
  // Made by someone else in between: restrict that one.
  if (errno != EEXIST || !tighten(file)) fail(file, "cannot make");
}

}  // namespace platform::files

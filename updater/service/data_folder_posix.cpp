/*
 * Makes or takes over the two folder levels that hold the service's data. Each level is opened
 * first and then judged through its descriptor, and the second is reached through the first one's
 * descriptor, so both steps concern the same folder. A foreign data folder is renamed once and
 * replaced; a foreign parent ends the attempt.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "updater/files/updater_files.h"
#include "updater/service/data_folder.h"

namespace ovelin::updater::posix {
namespace {

// `foreign` is kept apart from `failed` because only a folder with another owner is moved aside.
enum class Secured { ours, foreign, failed };

// Makes or opens `name` inside `parent` (a descriptor, or AT_FDCWD for an
// absolute path) as a real folder, never through a link.
Secured EnsureSecureDirectory(int parent, const std::string& name, UniqueFd& opened, int& error) {
  // Making the folder first and accepting EEXIST leaves no gap between a test for existence and
  // the making.
  bool created = ::mkdirat(parent, name.c_str(), 0700) == 0;
  if (!created && errno != EEXIST) {
    error = errno;
    return Secured::failed;
  }
  opened = UniqueFd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!opened.valid()) {
    error = errno;
    return Secured::failed;
  }
  struct stat info {};
  if (::fstat(opened.get(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = errno != 0 ? errno : ENOTDIR;
    return Secured::failed;
  }
  if (info.st_uid != ::geteuid()) {
    error = EPERM;
    return Secured::foreign;
  }
  // The mask covers the set-id and sticky bits too, so both 0755 and 01700 are brought back to
  // 0700.
  if (!created && (info.st_mode & 07777) != 0700 && ::fchmod(opened.get(), 0700) != 0) {
    error = errno;
    return Secured::failed;
  }
  return Secured::ours;
}

}  // namespace

std::optional<std::string> SecureUpdaterDataFolder(const std::string& state_home, std::string* error) {
  std::error_code made;
  // The error is not looked at here: if the state folder is still missing, making the parent below
  // fails and supplies the code.
  std::filesystem::create_directories(state_home, made);
  const std::string parent_path = state_home + "/OvelinDareduziv";
  UniqueFd parent;
  int code = 0;
  if (EnsureSecureDirectory(AT_FDCWD, parent_path, parent, code) != Secured::ours) {
    *error = ErrorDetail("secure_parent", static_cast<std::uint32_t>(code));
    return std::nullopt;
  }
  UniqueFd data;
  Secured secured = EnsureSecureDirectory(parent.get(), "Updater", data, code);
  if (secured == Secured::foreign) {
    data.reset();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    const std::string aside = "Updater.untrusted-" + std::to_string(ms);
    // RENAME_NOREPLACE makes the call fail with EEXIST when the name is taken, so an earlier
    // folder moved aside is not replaced.
    if (::renameat2(parent.get(), "Updater", parent.get(), aside.c_str(), RENAME_NOREPLACE) != 0) {
      *error = ErrorDetail("move_untrusted", static_cast<std::uint32_t>(errno));
      return std::nullopt;
    }
    // There is no second move: a folder found foreign again is reported as "secure_updater:1",
    // EPERM being 1.
    secured = EnsureSecureDirectory(parent.get(), "Updater", data, code);
  }
  if (secured != Secured::ours) {
    *error = ErrorDetail("secure_updater", static_cast<std::uint32_t>(code));
    return std::nullopt;
  }
  return parent_path + "/Updater";
}

}  // namespace ovelin::updater::posix

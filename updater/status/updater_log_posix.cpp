/*
 * Appends one stamped line per call and keeps no file open in between. Write moves an oversized
 * file aside, opens the log and tests what it opened, and turns to CreateFreshFile when that open
 * or test fails. The mutex covers the whole sequence, because threads sharing one object would
 * otherwise rotate and reopen the same path under each other.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "updater/files/updater_files.h"
#include "updater/layout/install_layout.h"
#include "updater/status/updater_log.h"

namespace ovelin::updater {

UpdaterLog::UpdaterLog(std::string_view folder)
    : log_path_(JoinPath(folder, "updater.log")), rotated_path_(JoinPath(folder, "updater.log.1")) {}

// rotated_path_ is built from log_path_ and not from path, which has been moved from by then; this
// relies on log_path_ being declared first.
UpdaterLog::UpdaterLog(AtPathTag, std::string path) : log_path_(std::move(path)), rotated_path_(log_path_ + ".1") {}

UpdaterLog UpdaterLog::AtPath(std::string path) { return UpdaterLog(AtPathTag{}, std::move(path)); }

std::string LogLinePrefix(std::int64_t unix_seconds, long process_id) {
  const std::time_t when = static_cast<std::time_t>(unix_seconds);
  std::tm utc{};
  ::gmtime_r(&when, &utc);
  char prefix[64];
  // tm counts years from 1900 and months from 0, hence the additions: 0 seconds and process 42
  // give "1970-01-01T00:00:00Z [42] ".
  std::snprintf(prefix, sizeof prefix, "%04u-%02u-%02uT%02u:%02u:%02uZ [%lu] ",
                static_cast<unsigned>(utc.tm_year + 1900), static_cast<unsigned>(utc.tm_mon + 1),
                static_cast<unsigned>(utc.tm_mday), static_cast<unsigned>(utc.tm_hour),
                static_cast<unsigned>(utc.tm_min), static_cast<unsigned>(utc.tm_sec),
                static_cast<unsigned long>(process_id));
  return prefix;
}

void UpdaterLog::Write(std::string_view message) {
  const std::lock_guard lock(write_lock_);
  struct stat info {};
  // A log of exactly 1048576 bytes still takes another line. lstat reports a link as a link, so a
  // link is not rotated.
  if (::lstat(log_path_.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uint64_t>(info.st_size) > kLogRotateBytes) {
    ::rename(log_path_.c_str(), rotated_path_.c_str());
  }
  posix::UniqueFd fd(::open(log_path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                            0600));
  if (fd.valid()) {
    struct stat opened {};
    // The test asks the descriptor, since the path may name something else by now; a second hard
    // link shows as a link count above 1.
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_nlink != 1) fd.reset();
  }
  if (!fd.valid()) {
    auto fresh = posix::CreateFreshFile(log_path_);
    if (!fresh) return;
    fd = std::move(*fresh);
  }
  posix::SystemClock clock;
  std::string line = LogLinePrefix(clock.Now(), static_cast<long>(::getpid()));
  line += message;
  line += "\r\n";
  [[maybe_unused]] const ssize_t written = ::write(fd.get(), line.data(), line.size());
}

}  // namespace ovelin::updater

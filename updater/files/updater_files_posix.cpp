/*
 * Creates, writes, copies and reads files through POSIX calls. WriteFileAtomically and
 * CopyToFreshFile both take an empty file from CreateFreshFile, fill it with WriteAll, fsync it
 * and remove it if that fails; the first then renames it into place and syncs the folder. UniqueFd
 * closes the descriptor on early returns. The cause of a failure goes through Fail into the detail
 * text, which a caller may leave out by passing null.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/process/current_process.h"
#include "updater/files/updater_files.h"
#include "updater/layout/install_layout.h"

namespace ovelin::updater {

std::string DecimalText(std::uint32_t number) { return std::to_string(number); }

std::string ErrorDetail(std::string_view step, std::uint32_t code) {
  std::string detail(step);
  detail += ':';
  detail += DecimalText(code);
  return detail;
}

}  // namespace ovelin::updater

namespace ovelin::updater::posix {
namespace {

void Fail(std::string* detail, std::string_view step, int error) {
  if (detail != nullptr) *detail = ErrorDetail(step, static_cast<std::uint32_t>(error));
}

// One write may be short; the rest follows until every byte is down or a
// write fails (EFBIG past RLIMIT_FSIZE, ENOSPC...).
bool WriteAll(int fd, const char* data, std::size_t size, std::string* detail) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail(detail, "write", errno);
      return false;
    }
    // A zero return sets no errno and could keep the loop spinning, so it is reported as EIO.
    if (written == 0) {
      Fail(detail, "write", EIO);
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test a self-move would close the descriptor and leave -1.
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  // Cleared so that the destructor does not close the number again, when it may already belong to
  // another open file.
  fd_ = -1;
}

std::optional<UniqueFd> CreateFreshFile(const std::string& path, std::string* detail, unsigned mode) {
  ::unlink(path.c_str());
  // O_EXCL makes the open fail when something took the name again after the unlink, so an existing
  // file is never reused.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.valid()) {
    Fail(detail, "open", errno);
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    Fail(detail, "fstat", errno);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode) || info.st_nlink != 1) {
    // fstat succeeded and left no errno, so EEXIST takes its place and the detail reads "fstat:17"
    // on Linux.
    Fail(detail, "fstat", EEXIST);
    return std::nullopt;
  }
  return fd;
}

bool SyncParentFolder(const std::string& path) {
  const std::string parent = ParentPath(path);
  // An empty parent means the root for an absolute path and the working folder for a relative one.
  const char* folder = !parent.empty() ? parent.c_str() : path.starts_with('/') ? "/" : ".";
  UniqueFd fd(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.valid() && ::fsync(fd.get()) == 0;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* detail, unsigned mode) {
  // Beside the target, hence on the same file system, which rename needs to swap the name in one
  // step.
  const std::string temporary = path + ".tmp";
  auto fd = CreateFreshFile(temporary, detail, mode);
  if (!fd) return false;
  bool ok = WriteAll(fd->get(), bytes.data(), bytes.size(), detail);
  // Must come before the rename: after a crash the final name must not lead to data that never
  // reached the disk.
  if (ok && ::fsync(fd->get()) != 0) {
    Fail(detail, "fsync", errno);
    ok = false;
  }
  fd->reset();
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  // A failed move leaves the temporary file; the next write makes it anew.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    Fail(detail, "rename", errno);
    return false;
  }
  // The rename is done by now, so a false from here leaves the new content at the path, not the
  // old.
  if (!SyncParentFolder(path)) {
    Fail(detail, "fsync", errno);
    return false;
  }
  return true;
}

bool CopyToFreshFile(int source, const std::string& destination, std::uint64_t largest, std::string* detail) {
  struct stat info {};
  if (::fstat(source, &info) != 0) {
    Fail(detail, "fstat", errno);
    return false;
  }
  // Refuses by the source's full size before the destination is touched, so a file already there
  // survives. The count in the loop is still needed, as the source may grow while it is read.
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > largest) {
    Fail(detail, "fstat", EFBIG);
    return false;
  }
  auto fd = CreateFreshFile(destination, detail);
  if (!fd) return false;
  std::vector<char> block(1 << 20);
  std::uint64_t total = 0;
  bool ok = true;
  while (ok) {
    const ssize_t got = ::read(source, block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail(detail, "read", errno);
      ok = false;
      break;
    }
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    if (total > largest) {
      Fail(detail, "read", EFBIG);
      ok = false;
      break;
    }
    ok = WriteAll(fd->get(), block.data(), static_cast<std::size_t>(got), detail);
  }
  if (ok && ::fsync(fd->get()) != 0) {
    Fail(detail, "fsync", errno);
    ok = false;
  }
  fd->reset();
  if (!ok) ::unlink(destination.c_str());
  return ok;
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::uint64_t largest) {
  // O_NONBLOCK: a FIFO planted under the name must not hang the reader.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > largest) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t have = 0;
  // The buffer has the size fstat gave. If the file shrinks meanwhile, the loop ends early and
  // resize cuts off the unfilled zeros; bytes added later are not read.
  while (have < bytes.size()) {
    const ssize_t got = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  return bytes;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string ModuleFilePath() { return platform::process::executable_path().string(); }

std::int64_t SystemClock::Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace ovelin::updater::posix

#pragma once
// The process's umask set for a scope and put back after it, for tests of
// the access that new files and folders get.
#include <sys/stat.h>

namespace platform::testing {

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

// The access bits of whatever is at `path`; -1 when nothing is there.
inline int accessOf(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

}  // namespace platform::testing

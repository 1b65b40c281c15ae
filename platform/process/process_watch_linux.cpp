#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/process/process_watch.h"

namespace platform::process {
namespace {

class PidfdProcessWatch final : public ProcessWatch {
 public:
  ~PidfdProcessWatch() override { close(); }

  bool open(std::int64_t pid) override {
    close();
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    // The descriptor is close-on-exec, so programs we start never hold it.
    long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
    if (fd < 0) return false;
    fd_ = static_cast<int>(fd);
    return true;
  }

  void wait() override {
    if (fd_ < 0) return;
    // A pidfd turns readable when its process has ended.
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      int rc = ::poll(&p, 1, -1);
      if (rc < 0 && errno == EINTR) continue;
      return;
    }
  }

  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<ProcessWatch> make_process_watch() { return std::make_unique<PidfdProcessWatch>(); }

}  // namespace platform::process

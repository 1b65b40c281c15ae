#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/instance/updater_socket_names.h"
#include "updater/layout/install_layout.h"
#include "updater/pipe/pipe_protocol.h"
#include "updater/pipe/updater_socket.h"

namespace ovelin::updater::posix {
namespace {

int MillisecondsLeft(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// Waits until `fd` is ready for `events`; false on time-out, stop or error.
bool WaitReady(int fd, short events, Deadline deadline, int stop_fd) {
  while (true) {
    pollfd fds[2] = {{fd, events, 0}, {stop_fd, POLLIN, 0}};
    const int count = ::poll(fds, stop_fd >= 0 ? 2 : 1, MillisecondsLeft(deadline));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      if (count == 0) errno = ETIMEDOUT;
      return false;
    }
    if (stop_fd >= 0 && (fds[1].revents & POLLIN) != 0) {
      errno = ECANCELED;
      return false;
    }
    return true;
  }
}

}  // namespace

SocketPaths UpdaterSocketPaths(const std::string& runtime_dir) {
  SocketPaths paths;
  paths.folder = JoinPath(runtime_dir, platform::kUpdaterSocketFolder);
  paths.socket = JoinPath(paths.folder, platform::kUpdaterSocketFile);
  paths.lock = JoinPath(paths.folder, platform::kUpdaterSocketLockFile);
  return paths;
}

std::optional<std::string> ReadSocketLine(int fd, std::size_t largest, Deadline deadline, int stop_fd) {
  std::string line;
  char buffer[512];
  while (true) {
    if (!WaitReady(fd, POLLIN, deadline, stop_fd)) return std::nullopt;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      if (got == 0) errno = ECONNRESET;
      return std::nullopt;
    }
    line.append(buffer, static_cast<std::size_t>(got));
    const auto feed = line.find('\n');
    if (feed != std::string::npos) {
      if (feed + 1 != line.size() || line.size() > largest) {
        errno = EPROTO;
        return std::nullopt;
      }
      return line;
    }
    if (line.size() > largest) {
      errno = EMSGSIZE;
      return std::nullopt;
    }
  }
}

bool WriteSocketBytes(int fd, std::string_view bytes, Deadline deadline, int stop_fd) {
  while (!bytes.empty()) {
    if (!WaitReady(fd, POLLOUT, deadline, stop_fd)) return false;
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::optional<PeerIdentity> SocketPeer(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
  return PeerIdentity{credentials.pid, credentials.uid};
}

bool IsInstalledUpdaterPath(std::string_view program_path) {
  return PathLeafName(program_path) == "ovelin_dareduziv_updater" &&
         InstallRootFromVersionFolder(program_path).has_value();
}

bool IsTrustedUpdaterServer(const PeerIdentity& peer) {
  if (peer.uid != ::geteuid() && peer.uid != 0) return false;
  char target[4096];
  const std::string link = "/proc/" + std::to_string(peer.pid) + "/exe";
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0) return false;
  return IsInstalledUpdaterPath(std::string_view(target, static_cast<std::size_t>(length)));
}

std::optional<FileLock> FileLock::TryAcquire(const std::string& path, bool* held) {
  if (held != nullptr) *held = false;
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return std::nullopt;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (held != nullptr) *held = errno == EWOULDBLOCK;
    return std::nullopt;
  }
  return FileLock(std::move(fd));
}

bool EnsurePrivateSocketFolder(const std::string& folder, std::string* problem) {
  const auto refuse = [&](std::string text) {
    if (problem != nullptr) *problem = std::move(text);
    return false;
  };
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return refuse(ErrorDetail("mkdir", static_cast<std::uint32_t>(errno)));
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return refuse(ErrorDetail("lstat", static_cast<std::uint32_t>(errno)));
  if (!S_ISDIR(info.st_mode)) return refuse("the socket folder " + folder + " is not a folder");
  if (info.st_uid != ::geteuid()) {
    return refuse("the socket folder " + folder + " belongs to another user (uid " + std::to_string(info.st_uid) +
                  ")");
  }
  if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    return refuse(ErrorDetail("chmod", static_cast<std::uint32_t>(errno)));
  }
  return true;
}

std::optional<BoundSocket> BindUpdaterSocket(const SocketPaths& paths, std::string* error) {
  if (!EnsurePrivateSocketFolder(paths.folder, error)) return std::nullopt;
  bool held = false;
  auto lock = FileLock::TryAcquire(paths.lock, &held);
  if (!lock) {
    *error = held ? ErrorDetail("bind", EADDRINUSE) : ErrorDetail("open", static_cast<std::uint32_t>(errno));
    return std::nullopt;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (paths.socket.size() >= sizeof address.sun_path) {
    *error = ErrorDetail("bind", ENAMETOOLONG);
    return std::nullopt;
  }
  std::memcpy(address.sun_path, paths.socket.c_str(), paths.socket.size() + 1);
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener.valid()) {
    *error = ErrorDetail("socket", static_cast<std::uint32_t>(errno));
    return std::nullopt;
  }
  // Whoever left the file does not hold the lock any more.
  ::unlink(paths.socket.c_str());
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    *error = ErrorDetail("bind", static_cast<std::uint32_t>(errno));
    return std::nullopt;
  }
  if (::chmod(paths.socket.c_str(), 0600) != 0 || ::listen(listener.get(), 8) != 0) {
    *error = ErrorDetail("listen", static_cast<std::uint32_t>(errno));
    return std::nullopt;
  }
  return BoundSocket{std::move(listener), std::move(*lock)};
}

std::optional<std::string> SocketRequest(const std::string& socket_path, std::string_view request, int timeout_ms,
                                         const std::function<bool(const PeerIdentity&)>& trusted,
                                         std::string* error) {
  const Deadline deadline = DeadlineAfter(timeout_ms);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (!fd.valid() || socket_path.size() >= sizeof address.sun_path) {
    *error = ErrorDetail("connect", static_cast<std::uint32_t>(fd.valid() ? ENAMETOOLONG : errno));
    return std::nullopt;
  }
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  // A server whose queue of waiting clients is full blocks a plain connect
  // until a place frees up; the send time-out bounds that wait by the
  // deadline (it then ends with EAGAIN, the busy server's error).
  const int left_ms = std::max(1, MillisecondsLeft(deadline));
  const timeval send_limit{left_ms / 1000, (left_ms % 1000) * 1000};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    *error = ErrorDetail("connect", static_cast<std::uint32_t>(errno));
    return std::nullopt;
  }
  const auto peer = SocketPeer(fd.get());
  if (!peer || !trusted(*peer)) {
    *error = "pipe_server_not_in_session_0";
    return std::nullopt;
  }
  if (!WriteSocketBytes(fd.get(), request, deadline, -1)) {
    *error = ErrorDetail("write", static_cast<std::uint32_t>(errno));
    return std::nullopt;
  }
  auto reply = ReadSocketLine(fd.get(), kReplyLineMaxBytes, deadline, -1);
  if (!reply) *error = ErrorDetail("read", static_cast<std::uint32_t>(errno));
  return reply;
}

StopEvent::StopEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void StopEvent::Set() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(fd_.get(), &one, sizeof one);
}

bool StopEvent::IsSet() const { return Wait(0); }

bool StopEvent::Wait(int milliseconds) const {
  pollfd fds{fd_.get(), POLLIN, 0};
  while (true) {
    const int count = ::poll(&fds, 1, milliseconds);
    if (count < 0 && errno == EINTR) continue;
    return count > 0;
  }
}

}  // namespace ovelin::updater::posix

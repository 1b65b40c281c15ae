#pragma once
// The updater's Unix socket, $XDG_RUNTIME_DIR/ovelin_dareduziv/updater.sock
// (the update client's name), in a folder of ours with mode 0700. One
// request line and one reply line per connection; every wait bounded by a
// deadline and broken by the stop event (an eventfd).
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "updater/files/updater_files.h"

namespace ovelin::updater::posix {

struct SocketPaths {
  std::string folder;
  std::string socket;
  std::string lock;
  // Mutex files beside the socket.
  std::string LockFile(std::string_view name) const { return folder + "/" + std::string(name); }
};

SocketPaths UpdaterSocketPaths(const std::string& runtime_dir);

using Deadline = std::chrono::steady_clock::time_point;
inline Deadline DeadlineAfter(int milliseconds) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

// The line up to and including its line feed, at most `largest` bytes, with
// nothing after it; none on time-out, stop, end of data or a longer line.
std::optional<std::string> ReadSocketLine(int fd, std::size_t largest, Deadline deadline, int stop_fd);
bool WriteSocketBytes(int fd, std::string_view bytes, Deadline deadline, int stop_fd);

// The peer's process and user (SO_PEERCRED).
struct PeerIdentity {
  pid_t pid = 0;
  uid_t uid = 0;
};
std::optional<PeerIdentity> SocketPeer(int fd);

// True for the program of an installed updater: the file
// "ovelin_dareduziv_updater" in a version folder of an install root.
bool IsInstalledUpdaterPath(std::string_view program_path);

// A server the updater's own clients accept: run by this user or root, from
// an installed updater program (/proc/PID/exe).
bool IsTrustedUpdaterServer(const PeerIdentity& peer);

// An exclusive advisory lock on a file (flock), held for the object's life.
class FileLock {
 public:
  // None when the file cannot be opened (no link followed) or the lock is
  // held elsewhere; `held` tells which.
  static std::optional<FileLock> TryAcquire(const std::string& path, bool* held = nullptr);

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// Makes the socket's folder (0700) or takes an existing one that is a real
// folder of ours; false otherwise, with what stands in the way in `problem`
// ("the socket folder F belongs to another user (uid N)", "... is not a
// folder", or the failed call).
bool EnsurePrivateSocketFolder(const std::string& folder, std::string* problem = nullptr);

// Binds the listening socket while holding the lock file beside it; a stale
// socket file is removed first. None with "bind:98" while another server
// holds the lock, the socket folder's problem, or another "call:errno".
struct BoundSocket {
  UniqueFd listener;
  FileLock lock;
};
std::optional<BoundSocket> BindUpdaterSocket(const SocketPaths& paths, std::string* error);

// The client: one request, one reply line (at most 4096 bytes), within
// `timeout_ms`. The server must pass `trusted`; errors "connect:N",
// "pipe_server_not_in_session_0", "write:N", "read:N".
std::optional<std::string> SocketRequest(const std::string& socket_path, std::string_view request, int timeout_ms,
                                         const std::function<bool(const PeerIdentity&)>& trusted,
                                         std::string* error);

// An eventfd that stays readable once set.
class StopEvent {
 public:
  StopEvent();
  int fd() const { return fd_.get(); }
  void Set();
  bool IsSet() const;
  // Waits up to `milliseconds` (or for ever when negative); true when set.
  bool Wait(int milliseconds) const;

 private:
  UniqueFd fd_;
};

}  // namespace ovelin::updater::posix

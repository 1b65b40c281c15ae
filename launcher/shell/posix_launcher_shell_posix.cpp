#include "launcher/shell/posix_launcher_shell.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <xcb/xcb.h>

#include "launcher/run/launcher_run.h"

extern char** environ;

namespace ovelin::launcher {

namespace {

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::uint64_t MonotonicMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

bool NonEmptyEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

bool WaylandSocketExists() {
  if (!NonEmptyEnvironment("WAYLAND_DISPLAY")) return false;
  std::string socket = std::getenv("WAYLAND_DISPLAY");
  if (socket.front() != '/') {
    if (!NonEmptyEnvironment("XDG_RUNTIME_DIR")) return false;
    socket = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + socket;
  }
  struct stat info {};
  return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

bool XServerAccepts() {
  if (!NonEmptyEnvironment("DISPLAY")) return false;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool accepted = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return accepted;
}

void ShowErrorBox(const std::string& text) {
  // An application of its own for the one box: the launcher has no other
  // window and ends when the box is closed.
  int argc = 1;
  char name[] = "ovelin_dareduziv_launcher";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kErrorCaption.data(), kErrorCaption.size()),
                  QString::fromStdString(text), QMessageBox::Ok);
  // The install root in the text is a path, never markup.
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Ok);
  box.exec();
}

}  // namespace

std::string PosixLauncherShell::ExecutablePath() {
  // Setup puts a new launcher in place by renaming it over this one; the
  // link then carries a mark that is no part of the path.
  constexpr std::string_view kReplacedMark = " (deleted)";
  std::string buffer(PATH_MAX, '\0');
  while (true) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      if (buffer.size() > kReplacedMark.size() && buffer.ends_with(kReplacedMark)) {
        buffer.resize(buffer.size() - kReplacedMark.size());
      }
      return buffer;
    }
    if (buffer.size() >= 16 * PATH_MAX) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> PosixLauncherShell::ReadFilePrefix(const std::string& path, std::size_t byte_count) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string bytes(byte_count, '\0');
  std::size_t filled = 0;
  while (filled < byte_count) {
    const ssize_t got = ::read(fd.get(), bytes.data() + filled, byte_count - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

std::vector<std::string> PosixLauncherShell::ListSubfolders(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return names;
  const int folder_fd = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    struct stat info {};
    if (::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) names.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  return names;
}

bool PosixLauncherShell::FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool PosixLauncherShell::IsFileInUse(const std::string& path) {
  // Non-blocking: a FIFO in the lock's place must not stall the launcher.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) return false;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // Setup holds the lock exclusively; a shared lock is refused only then.
  return ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

std::uint64_t PosixLauncherShell::NowMilliseconds() { return MonotonicMilliseconds(); }

void PosixLauncherShell::SleepMilliseconds(std::uint32_t milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

void PosixLauncherShell::WaitForProcessExit(std::uint32_t process_id, std::uint32_t timeout_ms) {
  // A process id above the largest pid_t names no process.
  if (process_id > static_cast<std::uint32_t>(INT_MAX)) return;
  Descriptor pidfd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(process_id), 0)));
  if (!pidfd.valid()) return;
  const std::uint64_t deadline = MonotonicMilliseconds() + timeout_ms;
  while (true) {
    const std::uint64_t now = MonotonicMilliseconds();
    if (now >= deadline) return;
    const std::uint64_t left = deadline - now;
    pollfd watch{pidfd.get(), POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(std::min<std::uint64_t>(left, INT_MAX)));
    if (ready > 0) return;
    if (ready < 0 && errno != EINTR) return;
  }
}

LaunchResult PosixLauncherShell::Launch(const std::string& program, const std::string& working_folder,
                                        const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  if (const int error = ::posix_spawnattr_init(&attributes); error != 0) {
    return LaunchResult{false, static_cast<std::uint32_t>(error)};
  }
  if (const int error = ::posix_spawn_file_actions_init(&actions); error != 0) {
    ::posix_spawnattr_destroy(&attributes);
    return LaunchResult{false, static_cast<std::uint32_t>(error)};
  }
  // Its own session: the desktop program outlives the launcher and whatever
  // terminal or session leader started it.
  int error = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  if (error == 0) error = ::posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
  pid_t child = 0;
  if (error == 0) error = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  if (error != 0) return LaunchResult{false, static_cast<std::uint32_t>(error)};
  return LaunchResult{true, 0};
}

void PosixLauncherShell::ShowError(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  if (DisplayReachable()) ShowErrorBox(text);
}

bool DisplayReachable() { return WaylandSocketExists() || XServerAccepts(); }

}  // namespace ovelin::launcher

#include "uiruntime/plugins/tests/support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace uiruntime::test {
namespace {

constexpr auto kStartDeadline = std::chrono::seconds(30);

}  // namespace

XvfbServer::XvfbServer() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  const int read_fd = fds[0];
  const int write_fd = fds[1];

  // The server writes its display number to this descriptor when it is
  // ready; a dup2 onto itself keeps it open across exec.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, write_fd, write_fd);
  const std::string fd_text = std::to_string(write_fd);
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd_text, "-screen", "0", "640x480x24", "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(write_fd);
  if (spawned != 0) {
    ::close(read_fd);
    throw std::runtime_error(std::string("cannot start Xvfb: ") + std::strerror(spawned));
  }

  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
  while (number.empty() || number.back() != '\n') {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd pfd{read_fd, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[16];
    const ssize_t got = ::read(read_fd, buffer, sizeof buffer);
    if (got <= 0) break;  // the server ended before it was ready
    number.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(read_fd);
  if (number.empty() || number.back() != '\n') {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error("Xvfb did not report a display in time");
  }
  number.pop_back();
  display_name_ = ":" + number;
}

XvfbServer::~XvfbServer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace uiruntime::test

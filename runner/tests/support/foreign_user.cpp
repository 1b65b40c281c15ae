/*
 * Runs a helper program under another uid through setpriv and collects the socket descriptors it
 * sends back over a Unix socket pair. Unavailable, Connect and Listen each pick the helper's
 * arguments, let RunAsForeignUser start it, gather descriptors and reap it, and then judge the
 * exit code together with the number of descriptors received. Descriptors that are returned belong
 * to the caller, who must close them.
 */
#include "runner/tests/support/foreign_user.h"

#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runner/tests/support/descriptor_passing.h"

extern char** environ;

namespace runner::testing {

namespace {

struct Run {
  // Stays -1 when the pair or the spawn fails or a signal ends the child, so it can't be mistaken
  // for a real exit status.
  int exit_code = -1;
  std::vector<int> descriptors;
};

// The helper as the second user, with one end of a socket pair as its
// standard input; every descriptor it hands over, and how it ended.
Run RunAsForeignUser(const std::vector<std::string>& arguments) {
  Run run;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return run;
  const std::string uid = std::to_string(ForeignUser::kUid);
  std::vector<std::string> command{"setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups", "--",
                                   RUNNER_FOREIGN_SOCKET_PROGRAM};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of command, which therefore must not change until the
  // spawn is done.
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate on standard input loses close-on-exec, while both original ends keep it and
  // vanish from the child at exec.
  posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
  pid_t child = -1;
  const int spawned = ::posix_spawnp(&child, "setpriv", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pair[1]);
  if (spawned != 0) {
    ::close(pair[0]);
    return run;
  }
  // With the parent's copy of pair[1] closed, the child's exit shows up here as end of stream
  // instead of a ten-second wait.
  for (;;) {
    pollfd watched{pair[0], POLLIN, 0};
    if (::poll(&watched, 1, 10000) <= 0) break;
    const int descriptor = ReceiveDescriptor(pair[0]);
    if (descriptor < 0) break;
    run.descriptors.push_back(descriptor);
  }
  ::close(pair[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

void CloseAll(std::vector<int>& descriptors) {
  for (int descriptor : descriptors) ::close(descriptor);
  descriptors.clear();
}

}  // namespace

std::optional<std::string> ForeignUser::Unavailable() {
  static const std::optional<std::string> reason = []() -> std::optional<std::string> {
    if (::geteuid() != 0) return "running as a second user needs root (setpriv); these tests run as uid " +
                                 std::to_string(::geteuid());
    const Run probe = RunAsForeignUser({"probe"});
    if (probe.exit_code != 0) {
      return "uid " + std::to_string(kUid) + " could not run " + RUNNER_FOREIGN_SOCKET_PROGRAM +
             " through setpriv (exit " + std::to_string(probe.exit_code) + ")";
    }
    return std::nullopt;
  }();
  return reason;
}

std::vector<int> ForeignUser::Connect(int port, int count) {
  Run run = RunAsForeignUser({"connect", std::to_string(port), std::to_string(count)});
  // A partial set counts as failure: with 3 asked for and 2 received, both are closed and the
  // result is empty.
  if (run.exit_code != 0 || static_cast<int>(run.descriptors.size()) != count) CloseAll(run.descriptors);
  return run.descriptors;
}

int ForeignUser::Listen(int port) {
  Run run = RunAsForeignUser({"listen", std::to_string(port)});
  if (run.exit_code != 0 || run.descriptors.size() != 1) {
    CloseAll(run.descriptors);
    return -1;
  }
  return run.descriptors.front();
}

int BoundPort(int descriptor) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  return ntohs(address.sin_port);
}

}  // namespace runner::testing

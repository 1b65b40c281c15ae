// The remote-session bridge stand-in as a program, for running the desktop
// program against it by hand: it listens on the socket the program connects
// to (the first argument, else $XDG_RUNTIME_DIR/OvelinDareduziv), greets
// every connection with a READY, answers every request with its plain reply
// and prints the type of each request it receives, until it is ended.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "runner/tests/support/fake_remote_bridge.h"

int main(int argc, char** argv) {
  std::filesystem::path path;
  if (argc > 1) {
    path = argv[1];
  } else {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    path = std::filesystem::path(runtime != nullptr && *runtime != '\0' ? runtime : "/tmp") / "OvelinDareduziv";
  }
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  runner::testing::FakeRemoteBridge bridge(path, {"{\"type\":\"READY\",\"version\":\"stand-in\"}"});
  std::printf("Listening on %s\n", path.c_str());
  std::fflush(stdout);
  std::size_t printed = 0;
  for (;;) {
    // Prints what arrived since the last look; a signal ends the wait.
    timespec step{0, 100 * 1000 * 1000};
    if (sigtimedwait(&ending, nullptr, &step) > 0) break;
    const auto requests = bridge.requests();
    for (; printed < requests.size(); ++printed) {
      std::printf("connection %d: %s\n", requests[printed].connection, requests[printed].type.c_str());
    }
    std::fflush(stdout);
  }
  return 0;
}

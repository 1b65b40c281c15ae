// The remote-session bridge stand-in as a program, for running the desktop
// program against it by hand and for the tests that end it as a bridge
// ends:
//
//   fake_remote_bridge [--session] [SOCKET]
//
// It listens on SOCKET (else $XDG_RUNTIME_DIR/OvelinDareduziv), greets
// every connection with a READY and prints the type of each request it
// receives, until it is ended. Without --session every request gets its
// plain reply; with it, commits, selections, keys and focus reads act on
// the field focused on this desktop, through the accessibility bus.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "runner/tests/support/fake_remote_bridge.h"
#include "runner/tests/support/remote_session_field.h"

int main(int argc, char** argv) {
  std::filesystem::path path;
  bool session_mode = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--session") == 0) {
      session_mode = true;
    } else {
      path = argv[i];
    }
  }
  if (path.empty()) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    path = std::filesystem::path(runtime != nullptr && *runtime != '\0' ? runtime : "/tmp") / "OvelinDareduziv";
  }
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  // The field's side first: its threads take the blocked signals with them.
  std::unique_ptr<runner::testing::RemoteSessionField> field;
  if (session_mode) field = std::make_unique<runner::testing::RemoteSessionField>();
  runner::testing::FakeRemoteBridge bridge(path, {"{\"type\":\"READY\",\"version\":\"stand-in\"}"});
  if (field) {
    bridge.setSession([&field](std::string_view type, std::string_view body) { return field->answer(type, body); });
  }
  std::printf("Listening on %s%s\n", path.c_str(), session_mode ? " (session mode)" : "");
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

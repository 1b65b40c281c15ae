// The desktop program with its dictation microphones replayed: the
// fixture's file is named by OVELIN_HID_REPLAY_FIXTURE. When
// OVELIN_HID_REPLAY_START names a file, the reports play once it exists (a
// test makes it when the module listens).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>
#include <sstream>
#include <string>

#include "runner/host/host_main.h"
#include "runner/input/hid/hid_backend.h"
#include "runner/tests/support/hid_replay_backend.h"

int main(int argc, char** argv) {
  const char* fixture = std::getenv("OVELIN_HID_REPLAY_FIXTURE");
  if (fixture == nullptr || *fixture == '\0') {
    std::fputs("OVELIN_HID_REPLAY_FIXTURE names no fixture\n", stderr);
    return 1;
  }
  std::ifstream file(fixture);
  if (!file) {
    std::fprintf(stderr, "Cannot read %s\n", fixture);
    return 1;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::string error;
  std::function<bool()> started;
  if (const char* start = std::getenv("OVELIN_HID_REPLAY_START"); start != nullptr && *start != '\0') {
    started = [path = std::filesystem::path(start)] {
      std::error_code ec;
      return std::filesystem::exists(path, ec);
    };
  }
  auto backend = runner::input::hid::makeReplayBackend(text.str(), error, std::move(started));
  if (!backend) {
    std::fprintf(stderr, "%s: %s\n", fixture, error.c_str());
    return 1;
  }
  return runner::runHost(argc, argv, std::move(backend));
}

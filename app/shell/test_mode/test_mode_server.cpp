#include "app/shell/test_mode/test_mode_server.h"

#include <exception>
#include <stdexcept>

#include "app/shell/boot_log.h"
#include "base/failure.h"

namespace app {

std::uint16_t NullTestModeServer::start(std::uint16_t, const std::string&) {
  throw std::runtime_error("this build has no test-automation server");
}

void startTestModeServer(const TestModeArgs& args, TestModeServer& server, BootLog& bootLog) {
  try {
    if (!args.token) throw std::runtime_error("no --test-mode-token given; refusing to accept unauthenticated commands");
    const std::uint16_t bound = server.start(args.port, *args.token);
    bootLog.write("[Main] TestModeServer started on 127.0.0.1:" + std::to_string(bound) +
                  " (localhost only; do not enable in production builds)");
  } catch (...) {
    // No stack trace is kept with a C++ exception: the line ends after the
    // break.
    bootLog.write("[Main] TestModeServer FAILED to start: " + base::failure_message(std::current_exception()) + "\n");
  }
}

}  // namespace app

#pragma once
// The local test-automation server ("--test-mode") as the boot starts it.
// This build has no server: its null form refuses to start, and the boot
// writes the FAILED line. A start without a token is refused before the
// server is asked.
#include <cstdint>
#include <string>

#include "app/shell/test_mode/test_mode_args.h"

namespace app {

class BootLog;

class TestModeServer {
 public:
  virtual ~TestModeServer() = default;
  // Binds 127.0.0.1 only; answers the bound port or throws.
  virtual std::uint16_t start(std::uint16_t port, const std::string& token) = 0;
};

class NullTestModeServer final : public TestModeServer {
 public:
  std::uint16_t start(std::uint16_t port, const std::string& token) override;
};

// Starts the server with the arguments' port and token, writing the boot
// line of the outcome.
void startTestModeServer(const TestModeArgs& args, TestModeServer& server, BootLog& bootLog);

}  // namespace app

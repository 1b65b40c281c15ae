#pragma once
// The test-automation server's arguments. It never starts without a
// non-empty token: without one any local process could drive the app.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct TestModeArgs {
  static constexpr std::uint16_t kDefaultPort = 9876;

  std::uint16_t port = kDefaultPort;
  std::optional<std::string> token;

  // The port after the last "=" of the first "--test-mode-port=" argument
  // (9876 unless it is a whole number in 1-65535); the token after
  // "--test-mode-token=" (none when empty).
  static TestModeArgs parse(const std::vector<std::string>& arguments);
};

}  // namespace app

#pragma once
// The test-automation server's arguments. Without a non-empty token the
// server refuses every request. The token is read from a file only its owner may read
// ("--test-mode-token-file=") or from OVELIN_TEST_MODE_TOKEN; the older
// "--test-mode-token=" still works but shows the token to every local user
// in the process's command line, so it comes with a warning.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct TestModeArgs {
  static constexpr std::uint16_t kDefaultPort = 9876;
  static constexpr const char* kTokenVariable = "OVELIN_TEST_MODE_TOKEN";

  std::uint16_t port = kDefaultPort;
  std::optional<std::string> token;
  // Lines for the boot log: a refused token file, a token in the command
  // line.
  std::vector<std::string> warnings;

  // The port after the last "=" of the first "--test-mode-port=" argument
  // whose value is a whole number in 1-65535 (others are skipped; 9876
  // when none is). The token: the first "--test-mode-token-file=" when
  // there is one (its file must belong to this user and be readable by
  // nobody else; its text without the surrounding blanks and line breaks),
  // else `environmentToken`, else the first "--test-mode-token=" argument;
  // an empty token is none.
  static TestModeArgs parse(const std::vector<std::string>& arguments,
                            const std::optional<std::string>& environmentToken = std::nullopt);
};

// The token of OVELIN_TEST_MODE_TOKEN in this process's environment.
std::optional<std::string> testModeTokenFromEnvironment();

}  // namespace app

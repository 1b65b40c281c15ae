#include "app/shell/test_mode/test_mode_args.h"

#include <charconv>
#include <string_view>

namespace app {

TestModeArgs TestModeArgs::parse(const std::vector<std::string>& arguments) {
  TestModeArgs args;
  constexpr std::string_view kPort = "--test-mode-port=";
  constexpr std::string_view kToken = "--test-mode-token=";
  bool port_seen = false;
  for (const std::string& argument : arguments) {
    if (!port_seen && argument.starts_with(kPort)) {
      port_seen = true;
      const std::string_view digits = std::string_view(argument).substr(argument.rfind('=') + 1);
      unsigned value = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (error == std::errc() && end == digits.data() + digits.size() && value >= 1 && value <= 65535) {
        args.port = static_cast<std::uint16_t>(value);
      }
    } else if (!args.token && argument.starts_with(kToken) && argument.size() > kToken.size()) {
      args.token = argument.substr(kToken.size());
    }
  }
  return args;
}

}  // namespace app

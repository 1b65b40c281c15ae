/*
 * Builds the environment an engine child process starts with and, once it runs, picks the port
 * number out of the listening line on its standard output.
 */
#include "corvane/tests/support/engine_process.h"

#include <string>

namespace corvane::tests {

Environment isolated_engine_env(const std::filesystem::path& home) {
  return Environment{{"PATH", "/usr/bin:/bin"},
                     {"HOME", home.string()},
                     {"CORVANE_SKIP_DOTENV", "1"},
                     {"ENABLE_FILE_LOGGING", "0"},
                     {"LOG_DIR", home.string()},
                     {"VESTREL_STT_WS_URL", "ws://127.0.0.1:9/"},
                     {"WS_PORT", "0"}};
}

std::optional<int> engine_listening_port(RunningProcess& engine, std::chrono::milliseconds timeout) {
  const std::string marker = "WebSocket server listening on ws://localhost:";
  if (!engine.wait_for_output(Stream::out, marker, timeout)) return std::nullopt;
  const std::string out = engine.out();
  // With "localhost:49152" and a newline in the output, `at` lands on the 4 and `end` on the
  // newline, so the five digits between them become 49152.
  const std::size_t at = out.find(marker) + marker.size();
  const std::size_t end = out.find_first_not_of("0123456789", at);
  if (end == at) return std::nullopt;
  return std::stoi(out.substr(at, end - at));
}

}  // namespace corvane::tests

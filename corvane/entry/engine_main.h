#pragma once
// The engine's main sequence: fatal-fault report, parent watcher, logging,
// crash reporting, the launch settings from the environment, the banner, the
// orchestrator and one event loop on the main thread; then an immediate
// process exit whose status tells the app how the run ended.
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/secret.h"
#include "corvane/session/engine.h"
#include "corvane/stt/stt_mode.h"

namespace corvane {

// An explicit request to end the process, with an optional code: an integer
// becomes the exit status; a true/false value or a text gives 1.
class ExitRequest : public std::exception {
 public:
  using Code = std::variant<std::monostate, std::int64_t, bool, std::string>;
  explicit ExitRequest(Code code = {}) : code_(std::move(code)) {}
  const Code& code() const { return code_; }
  const char* what() const noexcept override { return "exit requested"; }

 private:
  Code code_;
};

// A console interrupt (Ctrl+C) that surfaces as a failure of the run.
class ConsoleInterrupt : public std::exception {
 public:
  const char* what() const noexcept override { return "interrupted"; }
};

// The settings the engine starts with, read straight from the process
// environment (VAD_SOFT_PAUSE_MS, VAD_HARD_PAUSE_MS, RECORD_SESSIONS,
// VESTREL_STT_WS_URL, VESTREL_API_URL, VESTREL_AUTH_TOKEN, STT_MODE, in
// that order).
struct LaunchConfig {
  double vad_soft_pause_ms = 400.0;
  double vad_hard_pause_ms = 665.0;
  bool record_sessions = false;
  std::string vestrel_ws_url;
  std::string vestrel_api_url;
  base::Secret vestrel_auth_token;
  SttMode stt_mode = SttMode::ASSEMBLY;
};
LaunchConfig read_launch_config();

inline constexpr std::int64_t DEFAULT_WS_PORT = 8765;
// WS_PORT, trimmed: empty or unset gives 8765; otherwise a whole number, and
// text that is none is a failure (std::invalid_argument), not a fallback.
std::int64_t read_ws_port();

// The start-up banner, line by line: the recognition of the configured
// mode, and the language-model proxy only when its URL is one the engine
// uses. Never shows the auth token.
std::vector<std::string> banner_lines(const LaunchConfig& config, std::int64_t ws_port);

// The main sequence. `args` are the command-line arguments after the program
// name ("--verbose" or "-v" anywhere turns on verbose console logging). With
// `port`, WS_PORT is not read. `env_overrides` are written into the process
// environment first and stay there. Returns 1 when VESTREL_STT_WS_URL is
// missing; a failure before the run is thrown; once the event loop has run
// it never returns but ends the process.
int run_main(const std::vector<std::string>& args, std::optional<std::int64_t> port = std::nullopt,
             const std::map<std::string, std::string>* env_overrides = nullptr);

// A configured, unstarted engine from the environment plus `env_overrides`,
// which are taken back afterwards (also when the build fails). Throws
// std::runtime_error when VESTREL_STT_WS_URL is missing.
Corvane build_engine(std::int64_t port = DEFAULT_WS_PORT,
                     const std::map<std::string, std::string>* env_overrides = nullptr);

// Runs `engine` on its event loop on the calling thread: start, wait for
// shut-down, stop. SIGINT and SIGTERM cancel the wait, after which the engine
// is stopped and the run counts as normal. A failure thrown by a callback of
// the loop is logged and cancels the wait the same way, and then ends the
// run as failed; one thrown after the engine has stopped is only logged.
// Returns the failure that ended the run, or null.
std::exception_ptr run_event_loop(Corvane& engine);

// The exit status for how the run ended: 0 for none or a console interrupt;
// for an ExitRequest 0 without a code, its integer code, else 1; 1 for every
// other failure.
int process_exit_code(std::exception_ptr error);

// Flushes crash reports (at most 2 s), the log handlers, standard output and
// standard error, each on its own, then ends the process at once.
[[noreturn]] void flush_and_exit_now(int exit_code = 0);

}  // namespace corvane

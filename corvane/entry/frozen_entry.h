#pragma once
// The engine program's entry: the fatal-fault report, the two packaging
// self-test options, the boot heartbeat on standard error, the defaults file,
// then the main sequence.
//
// The app copies the engine's standard error into a start-up log, so the
// heartbeat lines show how far start-up got before any engine component or
// logging exists:
//   BOOT[1765912345.678] entry: interpreter alive
//   BOOT[...] entry: pid=4242 exe=/opt/corvane/corvane
//   BOOT[...] entry: env WS_PORT='8765' PARENT_PID=None CORVANE_UNBUFFERED='1'
//   BOOT[...] entry: importing corvane.main
//   BOOT[...] entry: corvane.main imported, calling main()
#include <string>
#include <string_view>
#include <vector>

#include "platform/env/environment.h"

namespace corvane {

// The variable through which the app asks for unbuffered standard streams;
// the heartbeat only reports it.
inline constexpr std::string_view kUnbufferedOutputVariable = "CORVANE_UNBUFFERED";

enum class SelfTestOption { none, bundle, bundle_tls };

// An option counts only as the one and only argument, spelled exactly.
SelfTestOption self_test_option(const std::vector<std::string>& args);

// "BOOT[<seconds>.<ms>] <msg>\n" for a wall-clock time in microseconds since
// the Unix epoch (rounded to milliseconds).
std::string heartbeat_line(long long unix_time_us, std::string_view msg);
// Writes the heartbeat line for `msg` now and flushes standard error.
void hb(std::string_view msg);

// Message of heartbeat line 3: the named variables in quoted form (None when
// unset; a line feed as \n, a tab as \t, other control characters as \xNN).
// No other variable is ever shown.
std::string heartbeat_env_message(const platform::env::Environment& env);

// The program: argv as main received it. Returns the process exit status
// for the paths that end before the engine runs.
int frozen_entry(int argc, char** argv);

}  // namespace corvane

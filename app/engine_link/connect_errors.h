#pragma once
// How a failed connection to the engine's link is worded for the user and
// classed for the log, both from the error's text.
#include <string>
#include <string_view>

namespace app {

// What the user is told when no engine answers: a refused connection, or
// the module's own engine not running.
inline constexpr std::string_view kEngineNotRunningText = "Dareduziv engine not running. Try restarting the application.";

// kEngineNotRunningText,
// "Connection to dictation engine timed out." or "Connection error: <error>".
std::string connectErrorText(std::string_view error);
// "refused", "timeout" or "other".
std::string connectErrorClass(std::string_view error);

// The error of an attempt that ran out of its time limit; it reads as a
// time-out in both of the above.
std::string connectTimeoutError(int seconds);

}  // namespace app

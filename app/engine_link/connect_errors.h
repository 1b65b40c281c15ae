#pragma once
// How a failed connection to the engine's link is worded for the user and
// classed for the log, both from the error's text.
#include <string>
#include <string_view>

namespace app {

// "Dareduziv engine not running. Try restarting the application.",
// "Connection to dictation engine timed out." or "Connection error: <error>".
std::string connectErrorText(std::string_view error);
// "refused", "timeout" or "other".
std::string connectErrorClass(std::string_view error);

// The error of an attempt that ran out of its time limit; it reads as a
// time-out in both of the above.
std::string connectTimeoutError(int seconds);

}  // namespace app

#pragma once
// The module's build flags: texts fixed when the module is built. A flag is
// on when its text, lower-cased, equals "true".
#include <optional>
#include <string>
#include <string_view>

namespace app {

struct BuildFlags {
  std::string auto_launch_engine;
  std::string enable_file_logging;
  std::string record_sessions;
  std::string record_but_dont_upload_sessions;
};

// The values this build was made with (shipped: "true", "false", "true", "").
BuildFlags builtFlags();

bool flagOn(std::string_view text);

// The environment switch that asks for the app log's debug lines on the
// console of a build that is not a debug build.
inline constexpr std::string_view kDebugLogSwitch = "OVELIN_DAREDUZIV_DEBUG_LOG";

// Whether the console shows the app log's debug lines: always in a debug
// build; in any other (the shipped one) only while the switch is "1" or
// "true", so that the routine lines of every second stay out of the user's
// session log.
bool consoleShowsDebugLines(bool debugBuild, std::optional<std::string_view> debugSwitch);
// This build's own answer, with the switch read from the environment.
bool consoleShowsDebugLines();

}  // namespace app

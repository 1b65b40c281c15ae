#include "app/shell/build_flags.h"

#include "base/ascii.h"
#include "platform/env/environment.h"

namespace app {

BuildFlags builtFlags() {
  return BuildFlags{APP_AUTO_LAUNCH_ENGINE, APP_ENABLE_FILE_LOGGING, APP_RECORD_SESSIONS,
                    APP_RECORD_BUT_DONT_UPLOAD_SESSIONS};
}

bool flagOn(std::string_view text) { return base::equals_ascii_ignoring_case(text, "true"); }

bool consoleShowsDebugLines(bool debugBuild, std::optional<std::string_view> debugSwitch) {
  if (debugBuild) return true;
  return debugSwitch && (*debugSwitch == "1" || flagOn(*debugSwitch));
}

bool consoleShowsDebugLines() {
#ifdef NDEBUG
  constexpr bool kDebugBuild = false;
#else
  constexpr bool kDebugBuild = true;
#endif
  const std::optional<std::string> value = platform::env::get(kDebugLogSwitch);
  return consoleShowsDebugLines(kDebugBuild,
                                value ? std::optional<std::string_view>(*value) : std::nullopt);
}

}  // namespace app

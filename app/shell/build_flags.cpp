#include "app/shell/build_flags.h"

#include "base/ascii.h"

namespace app {

BuildFlags builtFlags() {
  return BuildFlags{APP_AUTO_LAUNCH_ENGINE, APP_ENABLE_FILE_LOGGING, APP_RECORD_SESSIONS,
                    APP_RECORD_BUT_DONT_UPLOAD_SESSIONS};
}

bool flagOn(std::string_view text) { return base::equals_ascii_ignoring_case(text, "true"); }

}  // namespace app

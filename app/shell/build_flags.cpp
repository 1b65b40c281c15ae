#include "app/shell/build_flags.h"

namespace app {

BuildFlags builtFlags() {
  return BuildFlags{APP_AUTO_LAUNCH_ENGINE, APP_ENABLE_FILE_LOGGING, APP_RECORD_SESSIONS,
                    APP_RECORD_BUT_DONT_UPLOAD_SESSIONS};
}

bool flagOn(std::string_view text) {
  constexpr std::string_view kOn = "true";
  if (text.size() != kOn.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kOn[i]) return false;
  }
  return true;
}

}  // namespace app

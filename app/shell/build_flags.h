#pragma once
// The module's build flags: texts fixed when the module is built. A flag is
// on when its text, lower-cased, equals "true".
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

}  // namespace app

#pragma once
// Where the background post-edit's log lines go (tag
// "BackgroundPostEditService" in the program); any part may be empty.
// Lines above debug level carry lengths, positions and code units, never
// the field's text: warnings reach the cloud log.
#include <functional>
#include <string>
#include <string_view>

namespace app {

struct PostEditLog {
  std::function<void(std::string_view)> debugSink{};
  std::function<void(std::string_view)> infoSink{};
  // The message and an error code ("" for none).
  std::function<void(std::string_view, std::string_view)> warningSink{};

  void debug(const std::string& line) const {
    if (debugSink) debugSink(line);
  }
  void info(const std::string& line) const {
    if (infoSink) infoSink(line);
  }
  void warning(const std::string& line, std::string_view code = {}) const {
    if (warningSink) warningSink(line, code);
  }
};

}  // namespace app

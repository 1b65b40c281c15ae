#pragma once
// A native log that writes its file in a folder of its own, the debug
// output kept: for tests of what reaches the file and what only the debug
// output.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tests/fakes/temp_dir.h"
#include "runner/log/native_log.h"

namespace runner::testing {

class FileNativeLog {
 public:
  FileNativeLog() : log_(settings()) { log_.StartNativeLog(); }

  NativeLog& log() { return log_; }
  const std::vector<std::string>& debugLines() const { return debug_; }
  // What the file holds now; empty when there is none.
  std::string fileText() const {
    if (log_.filePath().empty()) return {};
    std::ifstream file(log_.filePath());
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
  }

 private:
  NativeLog::Settings settings() {
    NativeLog::Settings settings;
    settings.file_logging_enabled = [] { return true; };
    settings.logs_folder = dir_.path() / "logs";
    settings.temp_folder = dir_.path();
    settings.current_folder = dir_.path();
    settings.debug_output = [this](std::string_view line) { debug_.emplace_back(line); };
    return settings;
  }

  platform::testing::TempDir dir_;
  std::vector<std::string> debug_;
  NativeLog log_;
};

}  // namespace runner::testing

#pragma once
// A native log whose lines the test reads: no file, the debug output kept.
#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runner/log/native_log.h"

namespace runner::testing {

class CapturedLog {
 public:
  // Debug lines are kept too unless told.
  explicit CapturedLog(bool debug_lines = true) : log_(settings(debug_lines)) {}

  NativeLog& log() { return log_; }

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

 private:
  NativeLog::Settings settings(bool debug_lines) {
    NativeLog::Settings settings;
    settings.debug_lines = debug_lines;
    settings.file_logging_enabled = [] { return false; };
    settings.debug_output = [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    };
    return settings;
  }

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  NativeLog log_;
};

}  // namespace runner::testing

#pragma once
// The sinks the boot attaches to the facility's root: the console, and,
// when file logging is built in, the app log file in the user's log folder.
// Both print a record as the console logger does ("[tag]: message" and the
// error and stack lines). The file keeps its written lines in the stream's
// buffer until a flush; a quit that hangs flushes them within its bound.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/logging/log_record.h"

namespace app {

// The console lines of one record.
std::vector<std::string> recordLines(const LogRecord& record, bool production);

// Opens folder/<prefix><local time>.log for appending (the time with every
// ":" made "-", cut before its first "."), creating the folder with its
// parents. Null when anything fails.
std::unique_ptr<std::ofstream> openTimestampedLog(const std::filesystem::path& folder, std::string_view prefix,
                                                  std::chrono::system_clock::time_point now);

class ConsoleLogSink final : public LogSink {
 public:
  using Output = std::function<void(std::string_view line)>;
  ConsoleLogSink(bool production, Output output) : production_(production), output_(std::move(output)) {}
  void publish(const LogRecord& record) override;

 private:
  bool production_;
  Output output_;
};

class FileLogSink final : public LogSink {
 public:
  FileLogSink(std::unique_ptr<std::ostream> file, bool production)
      : file_(std::move(file)), production_(production) {}

  void publish(const LogRecord& record) override;
  // Writes what the stream holds; false when the file failed.
  bool flush();
  // Flushes and closes; later records are dropped.
  void close();
  bool isOpen() const { return file_ != nullptr; }

 private:
  std::unique_ptr<std::ostream> file_;
  bool production_;
};

}  // namespace app

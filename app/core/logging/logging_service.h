#pragma once
// LoggingService: the module's one logging facade. Each call logs on the
// facility's logger named by the component's tag; warnings, errors and
// critical entries carry a StructuredLogMessage. It is also the store's
// AppLogger, so that every component logs through the same records.
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/logging/log_record.h"

namespace app {

// The optional parts of a warning or an error.
struct LogDetails {
  std::optional<std::string> code;
  LogData context;
  LogValues data;
  std::exception_ptr error;
  std::optional<std::string> stackTrace;
};

class FileLogSink;

class LoggingService : public AppLogger {
 public:
  explicit LoggingService(LogFacility& facility);
  ~LoggingService() override;

  // File logging: the app log file in `folder`, opened once when `enabled`.
  // A folder or file that cannot be made leaves the console only.
  void initFileLogging(bool enabled, const std::filesystem::path& folder, std::chrono::system_clock::time_point now);
  // The file's written lines on the disk, giving up at the deadline.
  void flushFile(std::chrono::steady_clock::time_point deadline);
  // Writes and closes the file and stops taking records into it; a second
  // call does nothing. Later records reach the other sinks only.
  void shutdown();
  bool fileLoggingOpen() const;

  void debug(std::string_view message, std::string_view tag);
  void info(std::string_view message, std::string_view tag) override;
  void warning(std::string_view message, std::string_view tag, LogDetails details);
  void error(std::string_view message, std::string_view tag, LogDetails details);
  void critical(std::string_view message, std::exception_ptr error, std::optional<std::string> stackTrace,
                std::string_view tag, LogData context = {}, std::optional<std::string> code = {});

  // The store's entry points.
  void warning(std::string_view message, std::string_view tag, std::optional<std::string_view> code,
               std::exception_ptr error) override;
  void error(std::string_view message, std::string_view tag, std::string_view code, const LogData& context,
             std::exception_ptr error) override;

 private:
  void structured(LogLevel level, std::string_view message, std::string_view tag, LogDetails details);

  LogFacility& facility_;
  std::shared_ptr<FileLogSink> file_;
  bool shut_down_ = false;
};

}  // namespace app

#pragma once
// LoggingService: the module's one logging facade. Each call logs on the
// facility's logger named by the component's tag; warnings, errors and
// critical entries carry a StructuredLogMessage. It is also the store's
// AppLogger, so that every component logs through the same records.
#include <exception>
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

class LoggingService : public AppLogger {
 public:
  explicit LoggingService(LogFacility& facility) : facility_(facility) {}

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
};

}  // namespace app

#pragma once
// One record of the module's logging facility, as the sinks receive it. The
// levels carry the numbers sinks compare.
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/store/db/app_logger.h"

namespace app {

enum class LogLevel : int { fine = 500, info = 800, warning = 900, severe = 1000, shout = 1200 };

// "FINE", "INFO", "WARNING", "SEVERE", "SHOUT".
std::string_view levelName(LogLevel level);

// The object of warning, error and critical records.
struct StructuredLogMessage {
  std::string message;
  std::optional<std::string> code;
  LogData context;
  LogValues data;
};

struct LogRecord {
  LogLevel level = LogLevel::info;
  std::string loggerName;
  std::string message;
  std::optional<StructuredLogMessage> object;
  std::exception_ptr error;
  std::optional<std::string> stackTrace;
  std::chrono::system_clock::time_point time;
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void publish(const LogRecord& record) = 0;
};

// The facility's root: the sinks every named logger's records reach, in
// the order they were attached. Owned by the engine's world.
class LogFacility {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  explicit LogFacility(Clock clock);

  void attach(std::shared_ptr<LogSink> sink);
  void detach(const LogSink* sink);
  // Hands the record to every sink synchronously, in order; stamps its time.
  void publish(LogRecord record);

 private:
  Clock clock_;
  std::vector<std::shared_ptr<LogSink>> sinks_;
};

}  // namespace app

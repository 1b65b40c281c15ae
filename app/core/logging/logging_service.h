#pragma once
// LoggingService: the module's one logging facade. Each call logs on the
// facility's logger named by the component's tag; warnings, errors and
// critical entries carry a StructuredLogMessage. It is also the store's
// AppLogger, so that every component logs through the same records. It
// listens to every record itself: each becomes the app log record text,
// printed to the console and written to the app log file.
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/core/logging/log_file_writer.h"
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
  // Without options: no console and no file (the records still reach the
  // facility's other sinks).
  explicit LoggingService(LogFacility& facility, LogFileOptions file = {});
  ~LoggingService() override;

  // The app log file opened (or file logging found off, or its failure
  // printed) without waiting for it: it runs on the writer's thread ahead of
  // every text given after it, so a start that must not suspend (its owner
  // may be torn down meanwhile) loses no record.
  void startFileLogging();
  // The records logged so far on the disk, giving up at the deadline.
  void flushFile(std::chrono::steady_clock::time_point deadline);
  // The waiting records written and the file closed; later records reach
  // the console and the other sinks only. A second call waits for the
  // first's writes.
  QCoro::Task<> close();
  bool fileLoggingOpen() const;
  LogFileWriter& fileWriter() { return *file_; }

  void debug(std::string_view message, std::string_view tag) override;
  void info(std::string_view message, std::string_view tag) override;
  void warning(std::string_view message, std::string_view tag, LogDetails details);
  void error(std::string_view message, std::string_view tag, LogDetails details);
  void critical(std::string_view message, std::exception_ptr error, std::optional<std::string> stackTrace,
                std::string_view tag, LogData context = {}, std::optional<std::string> code = {});

  // The store's entry points.
  void warning(std::string_view message, std::string_view tag, std::optional<std::string_view> code,
               std::exception_ptr error) override;
  void warning(std::string_view message, std::string_view tag, std::string_view code, const LogData& context,
               const LogValues& data) override;
  void error(std::string_view message, std::string_view tag, std::string_view code, const LogData& context,
             std::exception_ptr error) override;
  void error(std::string_view message, std::string_view tag, std::string_view code, const LogData& context,
             const LogValues& data, std::exception_ptr error) override;

 private:
  void structured(LogLevel level, std::string_view message, std::string_view tag, LogDetails details);

  class RecordListener;

  LogFacility& facility_;
  std::function<void(std::string_view)> print_;
  bool printDebug_ = true;
  std::unique_ptr<LogFileWriter> file_;
  std::shared_ptr<RecordListener> listener_;
};

}  // namespace app

/*
 * Builds log records and hands them to the sinks attached to a facility. The service's public
 * logging methods end in the facility's publish(), which stamps the time and calls the sinks on
 * the caller's thread. One of those sinks is the service's own listener, which formats the record,
 * prints it and queues the text for the file writer. Opening, flushing and closing the file are
 * passed on to that writer.
 */
#include "app/core/logging/logging_service.h"

#include <utility>

#include <qcoro/qcorofuture.h>

#include "app/core/logging/app_log_record.h"

namespace app {

std::string_view levelName(LogLevel level) {
  switch (level) {
    case LogLevel::fine: return "FINE";
    case LogLevel::info: return "INFO";
    case LogLevel::warning: return "WARNING";
    case LogLevel::severe: return "SEVERE";
    case LogLevel::shout: return "SHOUT";
  }
  return "INFO";
}

LogFacility::LogFacility(Clock clock) : clock_(std::move(clock)) {}

void LogFacility::attach(std::shared_ptr<LogSink> sink) { sinks_.push_back(std::move(sink)); }

// Matches by address and erases every entry for that sink, so one attached twice is gone after one
// call; an unknown address changes nothing.
void LogFacility::detach(const LogSink* sink) {
  std::erase_if(sinks_, [sink](const auto& held) { return held.get() == sink; });
}

void LogFacility::publish(LogRecord record) {
  // Overwrites any time the caller had set.
  record.time = clock_();
  // A sink may detach itself (or another) while it handles a record.
  const auto sinks = sinks_;
  // The copied pointers keep each sink alive through the loop. A sink detached meanwhile still
  // gets this record, and one attached meanwhile starts with the next.
  for (const auto& sink : sinks) sink->publish(record);
}

namespace {

LogRecord plainRecord(LogLevel level, std::string_view tag, std::string_view message) {
  LogRecord record;
  record.level = level;
  record.loggerName = std::string(tag);
  record.message = std::string(message);
  return record;
}

}  // namespace

// Links the facility back to the service that owns it. It holds a plain reference, so it must be
// detached before the service's members go away.
class LoggingService::RecordListener final : public LogSink {
 public:
  explicit RecordListener(LoggingService& owner) : owner_(owner) {}
  void publish(const LogRecord& record) override {
    std::string text = appLogRecordText(record);
    // With printDebug_ off, fine (500) is below info (800) and goes to the file writer alone; a
    // warning (900) is still printed.
    const bool shown = owner_.printDebug_ || record.level >= LogLevel::info;
    // The console gets the text without its last character, the file gets it whole. Printing must
    // come before the move below, because the view points into text. It runs on the thread that
    // logs.
    if (owner_.print_ && shown) owner_.print_(std::string_view(text).substr(0, text.size() - 1));
    owner_.file_->append(std::move(text));
  }

 private:
  LoggingService& owner_;
};

// print and printDebug are copied before the options are moved into the writer; members are
// initialised in declaration order, so these fields must stay declared ahead of file_. Attaching
// comes last, once everything the listener uses exists.
LoggingService::LoggingService(LogFacility& facility, LogFileOptions file)
    : facility_(facility), print_(file.print), printDebug_(file.printDebug), file_(std::make_unique<LogFileWriter>(std::move(file))),
      listener_(std::make_shared<RecordListener>(*this)) {
  facility_.attach(listener_);
}

// Detaching comes before the members are destroyed, so later records no longer reach this object.
// The facility must therefore outlive the service. The writer's own destructor then closes the
// file and ends its thread.
LoggingService::~LoggingService() { facility_.detach(listener_.get()); }

void LoggingService::startFileLogging() { file_->initialize(); }

// The result of waitIdle is dropped, so the caller is not told when the deadline came first.
void LoggingService::flushFile(std::chrono::steady_clock::time_point deadline) { file_->waitIdle(deadline); }

QCoro::Task<> LoggingService::close() {
  // The future is a local of the coroutine, so nothing of the service is touched after the wait
  // resumes.
  const QFuture<void> closed = file_->close();
  co_await closed;
}

bool LoggingService::fileLoggingOpen() const { return file_->fileOpen(); }

void LoggingService::debug(std::string_view message, std::string_view tag) {
  facility_.publish(plainRecord(LogLevel::fine, tag, message));
}

void LoggingService::info(std::string_view message, std::string_view tag) {
  facility_.publish(plainRecord(LogLevel::info, tag, message));
}

void LoggingService::warning(std::string_view message, std::string_view tag, LogDetails details) {
  structured(LogLevel::warning, message, tag, std::move(details));
}

void LoggingService::error(std::string_view message, std::string_view tag, LogDetails details) {
  structured(LogLevel::severe, message, tag, std::move(details));
}

void LoggingService::critical(std::string_view message, std::exception_ptr error,
                              std::optional<std::string> stackTrace, std::string_view tag, LogData context,
                              std::optional<std::string> code) {
  structured(LogLevel::shout, message, tag,
             {.code = std::move(code), .context = std::move(context), .data = {}, .error = std::move(error),
              .stackTrace = std::move(stackTrace)});
}

void LoggingService::warning(std::string_view message, std::string_view tag, std::optional<std::string_view> code,
                             std::exception_ptr error) {
  LogDetails details;
  if (code) details.code = std::string(*code);
  details.error = std::move(error);
  structured(LogLevel::warning, message, tag, std::move(details));
}

void LoggingService::warning(std::string_view message, std::string_view tag, std::string_view code,
                             const LogData& context, const LogValues& data) {
  structured(LogLevel::warning, message, tag,
             {.code = std::string(code), .context = context, .data = data, .error = {}, .stackTrace = {}});
}

void LoggingService::error(std::string_view message, std::string_view tag, std::string_view code,
                           const LogData& context, std::exception_ptr error) {
  structured(LogLevel::severe, message, tag,
             {.code = std::string(code), .context = context, .data = {}, .error = std::move(error), .stackTrace = {}});
}

void LoggingService::error(std::string_view message, std::string_view tag, std::string_view code,
                           const LogData& context, const LogValues& data, std::exception_ptr error) {
  structured(LogLevel::severe, message, tag,
             {.code = std::string(code), .context = context, .data = data, .error = std::move(error), .stackTrace = {}});
}

// Common end of the warning, error and critical methods. The message is stored twice, in the
// record and in its object, so a sink can read either; the object is set even when code, context
// and data are empty.
void LoggingService::structured(LogLevel level, std::string_view message, std::string_view tag,
                                LogDetails details) {
  LogRecord record = plainRecord(level, tag, message);
  record.object = StructuredLogMessage{.message = std::string(message),
                                       .code = std::move(details.code),
                                       .context = std::move(details.context),
                                       .data = std::move(details.data)};
  record.error = std::move(details.error);
  record.stackTrace = std::move(details.stackTrace);
  facility_.publish(std::move(record));
}

}  // namespace app

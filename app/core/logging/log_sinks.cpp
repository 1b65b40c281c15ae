/*
 * Turns log records into text lines for the console and for a log file. Both sinks use the same
 * filter and formatter, so a record yields the same lines in each when their production flags
 * match. The file sink owns its stream, and a null stream means closed: records are then dropped.
 */
#include "app/core/logging/log_sinks.h"

#include <system_error>

#include "app/core/logging/console_logger.h"
#include "app/core/logging/local_time.h"
#include "base/failure.h"

namespace app {

namespace {

ConsoleLevel consoleLevelOf(LogLevel level) {
  switch (level) {
    case LogLevel::fine: return ConsoleLevel::debug;
    case LogLevel::info: return ConsoleLevel::info;
    case LogLevel::warning: return ConsoleLevel::warning;
    case LogLevel::severe: return ConsoleLevel::error;
    case LogLevel::shout: return ConsoleLevel::fatal;
  }
  return ConsoleLevel::info;
}

}  // namespace

std::vector<std::string> recordLines(const LogRecord& record, bool production) {
  const ConsoleLevel level = consoleLevelOf(record.level);
  // A filtered level gives an empty list, so the sinks' loops write nothing.
  if (!consoleLogFilter(level, production)) return {};
  ConsoleEvent event{.level = level,
                     .message = "[" + record.loggerName + "]: " + record.message,
                     .error = {},
                     .stackTrace = record.stackTrace,
                     .time = record.time};
  if (record.error) event.error = base::failure_message(record.error);
  return formatLogRecord(event, production);
}

std::unique_ptr<std::ofstream> openTimestampedLog(const std::filesystem::path& folder, std::string_view prefix,
                                                  std::chrono::system_clock::time_point now) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return nullptr;
  std::string stamp = isoLocalTime(now);
  // Drops the fraction of a second: 09:30:15.123 becomes 09:30:15, then 09-30-15 below. Without a
  // dot, find gives npos and the whole text stays.
  stamp = stamp.substr(0, stamp.find('.'));
  for (char& c : stamp) {
    if (c == ':') c = '-';
  }
  // Two opens within one second with the same folder and prefix get the same name; append mode
  // keeps what the first one wrote.
  auto file = std::make_unique<std::ofstream>(folder / (std::string(prefix) + stamp + ".log"), std::ios::app);
  if (!file->is_open()) return nullptr;
  return file;
}

void ConsoleLogSink::publish(const LogRecord& record) {
  for (const std::string& line : recordLines(record, production_)) output_(line);
}

void FileLogSink::publish(const LogRecord& record) {
  if (!file_) return;
  for (const std::string& line : recordLines(record, production_)) *file_ << line << '\n';
}

// Also false after close(), when no stream is left.
bool FileLogSink::flush() {
  if (!file_) return false;
  file_->flush();
  return static_cast<bool>(*file_);
}

void FileLogSink::close() {
  if (!file_) return;
  file_->flush();
  file_.reset();
}

}  // namespace app

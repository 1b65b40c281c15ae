#pragma once
// The console logger of early start-up: a filter, a printer
// (formatLogRecord) and an output that writes each line of a record. In
// the production environment it drops everything below info and stamps
// lines with the ISO-8601 local time; elsewhere it keeps every level and
// stamps HH:MM:SS.mmm.
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

enum class ConsoleLevel { trace, debug, info, warning, error, fatal };

struct ConsoleEvent {
  ConsoleLevel level = ConsoleLevel::info;
  std::string message;
  std::optional<std::string> error;       // the error's text
  std::optional<std::string> stackTrace;  // lines split at "\n"
  std::chrono::system_clock::time_point time;
};

// The lines of one event.
std::vector<std::string> formatLogRecord(const ConsoleEvent& event, bool production);

// ConsoleLogFilter: false for an event below info in production.
bool consoleLogFilter(ConsoleLevel level, bool production);

// What the console logger wrote for one event: its level and its lines.
struct ConsoleOutput {
  ConsoleLevel level = ConsoleLevel::info;
  std::vector<std::string> lines;
};

class ConsoleLogger {
 public:
  using Output = std::function<void(std::string_view line)>;
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  using Listener = std::function<void(const ConsoleOutput&)>;

  ConsoleLogger(bool production, Output output, Clock clock);

  void log(ConsoleLevel level, std::string message, std::exception_ptr error = {},
           std::optional<std::string> stackTrace = {});
  // Hears each event's output after it was written (the cloud log).
  void addListener(Listener listener) { listeners_.push_back(std::move(listener)); }

 private:
  bool production_;
  Output output_;
  Clock clock_;
  std::vector<Listener> listeners_;
};

}  // namespace app

#include "app/core/logging/console_logger.h"

#include <utility>

#include "app/core/logging/local_time.h"
#include "base/failure.h"

namespace app {

namespace {

constexpr std::size_t kStackLines = 8;

std::string_view marker(ConsoleLevel level) {
  switch (level) {
    case ConsoleLevel::trace: return "";
    case ConsoleLevel::debug: return "\U0001F41B";
    case ConsoleLevel::info: return "\U0001F4A1";
    case ConsoleLevel::warning: return "\u26A0\uFE0F";
    case ConsoleLevel::error: return "\u26D4";
    case ConsoleLevel::fatal: return "\U0001F47E";
  }
  return "";
}

}  // namespace

std::vector<std::string> formatLogRecord(const ConsoleEvent& event, bool production) {
  const std::string time = production ? isoLocalTime(event.time) : clockLocalTime(event.time);
  std::vector<std::string> lines;
  lines.push_back(std::string(marker(event.level)) + " [" + time + "] " + event.message);
  if (event.error) lines.push_back("   \u274C Error: " + *event.error);
  if (event.stackTrace) {
    lines.emplace_back("   \U0001F4DA Stack:");
    std::string_view rest = *event.stackTrace;
    for (std::size_t taken = 0; taken < kStackLines; ++taken) {
      const std::size_t end = rest.find('\n');
      lines.push_back("      " + std::string(rest.substr(0, end)));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  return lines;
}

bool consoleLogFilter(ConsoleLevel level, bool production) { return !(production && level < ConsoleLevel::info); }

ConsoleLogger::ConsoleLogger(bool production, Output output, Clock clock)
    : production_(production), output_(std::move(output)), clock_(std::move(clock)) {}

void ConsoleLogger::log(ConsoleLevel level, std::string message, std::exception_ptr error,
                        std::optional<std::string> stackTrace) {
  if (!consoleLogFilter(level, production_)) return;
  ConsoleEvent event{.level = level, .message = std::move(message), .error = {}, .stackTrace = std::move(stackTrace),
                     .time = clock_()};
  if (error) event.error = base::failure_message(error);
  ConsoleOutput written{.level = level, .lines = formatLogRecord(event, production_)};
  for (const std::string& line : written.lines) output_(line);
  // A listener may log again (into this logger, too): each hears the event
  // from a copy of the list.
  const std::vector<Listener> listeners = listeners_;
  for (const Listener& listener : listeners) listener(written);
}

}  // namespace app

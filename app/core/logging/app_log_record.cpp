#include "app/core/logging/app_log_record.h"

#include <execinfo.h>

#include <cstdlib>
#include <system_error>

#include "app/core/logging/local_time.h"
#include "base/failure.h"
#include "platform/files/private_files.h"

namespace app {

namespace {

struct LevelLook {
  std::string_view marker;
  std::string_view text;
};

LevelLook levelLook(int value) {
  if (value >= 1000) return {"\U0001F534", "ERROR  "};
  if (value >= 900) return {"\U0001F7E1", "WARNING"};
  if (value >= 800) return {"\U0001F535", "INFO   "};
  if (value < 700) return {"\u26AA", "DEBUG  "};
  return {"\u2699\uFE0F", "CONFIG "};
}

}  // namespace

std::string appLogRecordText(const LogRecord& record) {
  const LevelLook look = levelLook(static_cast<int>(record.level));
  std::string text;
  text.reserve(64 + record.message.size());
  text += look.marker;
  text += ' ';
  text += look.text;
  text += ' ';
  text += clockLocalTime(record.time);
  text += ' ';
  if (!record.loggerName.empty()) {
    text += '[';
    text += record.loggerName;
    text += ']';
  }
  text += "\n   ";
  text += record.message;
  text += '\n';
  if (record.error) {
    text += "   \u274C Error: ";
    text += base::failure_message(record.error);
    text += '\n';
  }
  if (record.stackTrace) {
    text += "   \U0001F4DA Stack trace:\n";
    std::string_view rest = *record.stackTrace;
    for (std::size_t taken = 0; taken < kAppLogStackLines; ++taken) {
      const std::size_t end = rest.find('\n');
      text += "      ";
      text += rest.substr(0, end);
      text += '\n';
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  return text;
}

std::string stackTraceHere() {
  void* frames[32];
  const int count = ::backtrace(frames, 32);
  char** named = ::backtrace_symbols(frames, count);
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (!out.empty()) out += '\n';
    out += "#" + std::to_string(i) + " " + (named != nullptr ? std::string(named[i]) : std::string("?"));
  }
  std::free(named);
  return out;
}

std::string timestampedLogName(std::string_view prefix, std::chrono::system_clock::time_point now) {
  std::string stamp = isoLocalTime(now);
  stamp = stamp.substr(0, stamp.find('.'));
  for (char& c : stamp) {
    if (c == ':') c = '-';
  }
  return std::string(prefix) + stamp + ".log";
}

std::unique_ptr<std::ofstream> openPrivateLog(const std::filesystem::path& file) {
  platform::files::make_private_folder(file.parent_path());
  platform::files::make_private_file(file, platform::files::IfMissing::create);
  auto stream = std::make_unique<std::ofstream>(file, std::ios::app | std::ios::binary);
  if (!stream->is_open()) {
    throw std::system_error(std::make_error_code(std::errc::permission_denied), "cannot open " + file.string());
  }
  return stream;
}

std::unique_ptr<std::ofstream> openTimestampedLog(const std::filesystem::path& folder, std::string_view prefix,
                                                  std::chrono::system_clock::time_point now) {
  try {
    return openPrivateLog(folder / timestampedLogName(prefix, now));
  } catch (...) {
    return nullptr;
  }
}

}  // namespace app

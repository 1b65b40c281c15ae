#include "runner/log/native_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <array>
#include <cstdarg>
#include <system_error>
#include <utility>

#include "base/ascii.h"
#include "platform/env/environment.h"
#include "platform/env/xdg_dirs.h"
#include "platform/files/private_files.h"

namespace runner {

namespace {

constexpr std::size_t kLineBuffer = 1024;
constexpr qint64 kMaxSecretsBytes = 1048576;

bool isOffText(std::string_view lowered) { return lowered == "false" || lowered == "0" || lowered == "no"; }

std::string localTime(std::chrono::system_clock::time_point time, const char* format) {
  const std::time_t whole = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&whole, &local);
  std::array<char, 64> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), format, &local);
  return std::string(text.data(), length);
}

// The switch as secrets.json sets it; true when the file does not say "off".
bool fileLoggingFromSecrets(const std::filesystem::path& program_path) {
  const QJsonValue value = ReadHostSettings(program_path).value(QStringLiteral("ENABLE_FILE_LOGGING"));
  if (!value.isString()) return true;
  return !isOffText(base::ascii_lower(value.toString().toStdString()));
}

}  // namespace

QJsonObject ReadHostSettings(const std::filesystem::path& program_path) {
  const std::filesystem::path folder = program_path.parent_path();
  const std::array candidates{folder / "secrets.json", folder / ".." / "secrets.json",
                              folder / ".." / ".." / ".." / ".." / ".." / "secrets.json"};
  for (const auto& candidate : candidates) {
    QFile file(QString::fromStdString(candidate.string()));
    if (!file.open(QIODevice::ReadOnly)) continue;
    const qint64 size = file.size();
    if (size < 1 || size > kMaxSecretsBytes) return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() ? document.object() : QJsonObject();
  }
  return {};
}

std::string_view builtFileLoggingValue() { return RUNNER_ENABLE_FILE_LOGGING; }

bool IsNativeFileLoggingEnabled(std::string_view built_value, const std::filesystem::path& program_path) {
  const std::string lowered = base::ascii_lower(built_value);
  if (isOffText(lowered)) return false;
  if (lowered.empty() || lowered == "true" || lowered == "1" || lowered == "yes") return true;
  if (program_path.empty()) return true;
  return fileLoggingFromSecrets(program_path);
}

NativeLog::Settings NativeLog::forProgram(const std::filesystem::path& program_path) {
  Settings settings;
  settings.file_logging_enabled = [program_path] {
    return IsNativeFileLoggingEnabled(builtFileLoggingValue(), program_path);
  };
  auto lookup = [](std::string_view name) { return platform::env::get(name); };
  settings.logs_folder =
      platform::env::xdg_state_home(lookup, platform::env::home_dir()) / "Ovelin" / "Ovelin Dareduziv" / "logs";
  std::error_code ec;
  settings.temp_folder = std::filesystem::temp_directory_path(ec);
  settings.current_folder = std::filesystem::current_path(ec);
  settings.clock = [] { return std::chrono::system_clock::now(); };
  const std::optional<std::string> debug = platform::env::get("OVELIN_NATIVE_DEBUG");
  settings.debug_lines = debug && !debug->empty() && !isOffText(base::ascii_lower(*debug));
  return settings;
}

NativeLog::NativeLog(Settings settings) : settings_(std::move(settings)) {
  if (!settings_.clock) settings_.clock = [] { return std::chrono::system_clock::now(); };
}

NativeLog::~NativeLog() {
  if (file_ != nullptr) std::fclose(file_);
}

void NativeLog::NativeLogPrintf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  writeFormatted(format, arguments);
  va_end(arguments);
}

void NativeLog::NativeLogDebugf(const char* format, ...) {
  if (!settings_.debug_lines) return;
  va_list arguments;
  va_start(arguments, format);
  writeFormatted(format, arguments);
  va_end(arguments);
}

void NativeLog::writeFormatted(const char* format, va_list arguments) {
  if (!initialized_) InitNativeLog();
  char text[kLineBuffer];
  std::vsnprintf(text, sizeof text, format, arguments);
  write(text);
}

void NativeLog::WriteDebugOutput(std::string_view line) {
  if (settings_.debug_output) {
    settings_.debug_output(line);
  } else {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  }
}

void NativeLog::write(const char* text) {
  WriteDebugOutput(text);
  if (file_ != nullptr) {
    std::fprintf(file_, "[%s] %s\n", localTime(settings_.clock(), "%H:%M:%S").c_str(), text);
    std::fflush(file_);
  }
}

void NativeLog::StartNativeLog() {
  InitNativeLog();
  NativeLogPrintf("[NativeLog] Logging initialized from main()");
}

void NativeLog::InitNativeLog() {
  if (initialized_) return;
  initialized_ = true;
  if (!settings_.file_logging_enabled || !settings_.file_logging_enabled()) return;
  const std::string start_time = localTime(settings_.clock(), "%Y-%m-%dT%H-%M-%S");
  if (!settings_.logs_folder.empty()) {
    try {
      platform::files::make_private_folder(settings_.logs_folder);
      if (openFile(settings_.logs_folder / ("native_" + start_time + ".log"), start_time)) return;
    } catch (const std::system_error&) {
      // The fallbacks below.
    }
  }
  const std::string fallback_name = "ovelin_native_" + start_time + ".log";
  if (!settings_.temp_folder.empty() && openFile(settings_.temp_folder / fallback_name, start_time)) return;
  openFile(settings_.current_folder / fallback_name, start_time);
}

bool NativeLog::openFile(const std::filesystem::path& path, const std::string& start_time) {
  // Only the user may read the log, wherever it lands: the fallbacks are
  // folders other accounts share, where a name may already be taken by
  // someone else's file or link.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(fd, info.st_mode & S_IRWXU) != 0)) {
    ::close(fd);
    return false;
  }
  std::FILE* file = ::fdopen(fd, "a");
  if (file == nullptr) {
    ::close(fd);
    return false;
  }
  file_ = file;
  file_path_ = path;
  std::fprintf(file_, "=== Native log started at %s ===\n", start_time.c_str());
  std::fprintf(file_, "Log file: %s\n", path.c_str());
  std::fflush(file_);
  return true;
}

}  // namespace runner

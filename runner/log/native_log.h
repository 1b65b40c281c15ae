#pragma once
// The native log: the desktop program's diagnostic lines, each with a
// bracketed tag ("[Session]", "[UiTask]", "[Shutdown]", ...). Every line goes
// to the debug output (standard error); it also goes to a native log file
// when file logging is on for this installation. Lines never carry dictated
// text.
//
// Debug lines (NativeLogDebugf) are the trace of what runs again and again
// (each call of a channel, each read of a field the module polls): they go
// to the same places, but only while native debug output is on
// (OVELIN_NATIVE_DEBUG=1 in the environment), as a debugger's output is
// seen only by a debugger that listens.
//
// One NativeLog per process, made by the program's entry and handed to what
// logs. A line may come from any thread: it is formatted on the caller's
// stack and written with one call per stream, whose own lock keeps it whole.
// The first line (the initialisation) comes from the main thread before any
// worker exists.
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class QJsonObject;

namespace runner {

// The host's settings file: the first secrets.json found beside the program
// (then one, then five folders up). Empty when there is none, or when the
// first found is empty, over 1 MiB or not a JSON object.
QJsonObject ReadHostSettings(const std::filesystem::path& program_path);

// Build-time text of the file-logging switch ("false" in the shipped build).
std::string_view builtFileLoggingValue();

// Whether the native log writes a file: the build-time value decides when it
// is clear ("false", "0", "no" off; empty, "true", "1", "yes" on, in any
// case); otherwise secrets.json beside the program (then one, then five
// folders up) with a string "ENABLE_FILE_LOGGING": only "false", "0" or
// "no" switch it off. A missing, empty, oversized (over 1 MiB) or broken
// file leaves it on.
bool IsNativeFileLoggingEnabled(std::string_view built_value, const std::filesystem::path& program_path);

class NativeLog {
 public:
  struct Settings {
    // Asked once, at the initialisation.
    std::function<bool()> file_logging_enabled;
    // Where the file goes: the user's log folder (made as needed), else the
    // temporary folder, else the current folder.
    std::filesystem::path logs_folder;
    std::filesystem::path temp_folder;
    std::filesystem::path current_folder;
    std::function<std::chrono::system_clock::time_point()> clock;
    // The debug output; standard error when empty.
    std::function<void(std::string_view line)> debug_output;
    // Whether debug lines are written.
    bool debug_lines = false;
  };

  // The settings of this program: its build-time value, its secrets.json
  // and the user's folders.
  static Settings forProgram(const std::filesystem::path& program_path);

  explicit NativeLog(Settings settings);
  ~NativeLog();
  NativeLog(const NativeLog&) = delete;
  NativeLog& operator=(const NativeLog&) = delete;

  // One line: printf-style text cut to 1023 bytes.
  void NativeLogPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // One debug line, the same way, when debug lines are on; nothing else.
  void NativeLogDebugf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool DebugLinesOn() const { return settings_.debug_lines; }
  // One line to the debug output alone, never to the file (the automation
  // probe's trace).
  void WriteDebugOutput(std::string_view line);

  // InitNativeLog, then "[NativeLog] Logging initialized from main()".
  void StartNativeLog();
  // Opens the file once; later calls do nothing.
  void InitNativeLog();

  // The open file's path; empty when lines go to the debug output only.
  const std::filesystem::path& filePath() const { return file_path_; }

 private:
  bool openFile(const std::filesystem::path& path, const std::string& start_time);
  void writeFormatted(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
  void write(const char* text);

  Settings settings_;
  bool initialized_ = false;
  std::FILE* file_ = nullptr;
  std::filesystem::path file_path_;
};

}  // namespace runner

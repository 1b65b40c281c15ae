#pragma once
// The boot lines of the main entry: each goes to the console and, when file
// logging is built in and the file could be opened, to a boot diagnostics
// file kept open for the life of the process. A boot line is the local time
// (ISO-8601 without zone), one blank, then the message.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "app/core/logging/local_time.h"

namespace app {

// The boot log's own clock, a function (the records' WallClock is a class).
using BootClock = std::function<std::chrono::system_clock::time_point()>;

// The user's log folder: <state home>/Ovelin/Ovelin Dareduziv/logs, the
// state home being XDG_STATE_HOME or ~/.local/state (where the engine's logs
// go too).
std::filesystem::path userLogsFolder();

// Opens logs_folder/boot_diag_<time>.log for appending (the local time with
// every ":" made "-", cut before its first "."), creating the folder with its
// parents. Null when anything fails.
std::unique_ptr<std::ostream> openBootDiagnosticsFile(const std::filesystem::path& logs_folder,
                                                      std::chrono::system_clock::time_point now);

class BootLog {
 public:
  using Console = std::function<void(std::string_view line)>;

  // `diagnostics` may be null (no file).
  BootLog(Console console, std::unique_ptr<std::ostream> diagnostics, BootClock clock);

  // The diagnostics file opened once the boot has come to it (null: none);
  // the lines from then on go to it too.
  void attachDiagnostics(std::unique_ptr<std::ostream> diagnostics) noexcept { diagnostics_ = std::move(diagnostics); }

  // bootLog: one line to the file (when open) and to the console. Never
  // throws.
  void write(std::string_view message) noexcept;
  void flush() noexcept;

 private:
  Console console_;
  std::unique_ptr<std::ostream> diagnostics_;
  BootClock clock_;
};

// The console of the process: standard output, one line per call; any
// thread.
void printConsoleLine(std::string_view line);
BootLog::Console standardOutput();

}  // namespace app

#include "app/shell/boot_log.h"

#include <time.h>

#include <cstdio>
#include <fstream>
#include <system_error>
#include <utility>

#include "app/core/logging/app_log_record.h"
#include "platform/env/environment.h"
#include "platform/env/xdg_dirs.h"

namespace app {

std::filesystem::path userLogsFolder() {
  auto lookup = [](std::string_view name) { return platform::env::get(name); };
  return platform::env::xdg_state_home(lookup, platform::env::home_dir()) / "Ovelin" / "Ovelin Dareduziv" / "logs";
}

std::unique_ptr<std::ostream> openBootDiagnosticsFile(const std::filesystem::path& logs_folder,
                                                      std::chrono::system_clock::time_point now) {
  return openTimestampedLog(logs_folder, "boot_diag_", now);
}

BootLog::BootLog(Console console, std::unique_ptr<std::ostream> diagnostics, BootClock clock)
    : console_(std::move(console)), diagnostics_(std::move(diagnostics)), clock_(std::move(clock)) {}

void BootLog::write(std::string_view message) noexcept {
  try {
    std::string line = isoLocalTime(clock_());
    line += ' ';
    line += message;
    if (diagnostics_) *diagnostics_ << line << '\n';
    if (console_) console_(line);
  } catch (...) {
    // A boot line is never worth failing the boot for.
  }
}

void BootLog::flush() noexcept {
  try {
    if (diagnostics_) diagnostics_->flush();
  } catch (...) {
  }
}

void printConsoleLine(std::string_view line) {
  // The app log's writer prints from its own thread: a line is never split
  // by another thread's.
  flockfile(stdout);
  fwrite_unlocked(line.data(), 1, line.size(), stdout);
  fputc_unlocked('\n', stdout);
  fflush_unlocked(stdout);
  funlockfile(stdout);
}

BootLog::Console standardOutput() { return printConsoleLine; }

}  // namespace app

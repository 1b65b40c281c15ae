#include "app/shell/boot_log.h"

#include <time.h>

#include <cstdio>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/env/environment.h"
#include "platform/env/xdg_dirs.h"

namespace app {

std::string isoLocalTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<microseconds>(time.time_since_epoch());
  auto seconds_part = floor<seconds>(since_epoch);
  const auto micros = (since_epoch - seconds_part).count();
  const std::time_t whole = static_cast<std::time_t>(seconds_part.count());
  std::tm local{};
  localtime_r(&whole, &local);
  char text[48];
  const int millis = static_cast<int>(micros / 1000);
  const int below_milli = static_cast<int>(micros % 1000);
  int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900,
                             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
  if (below_milli != 0) std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "%03d", below_milli);
  return text;
}

std::filesystem::path userLogsFolder() {
  auto lookup = [](std::string_view name) { return platform::env::get(name); };
  return platform::env::xdg_state_home(lookup, platform::env::home_dir()) / "Ovelin" / "Ovelin Dareduziv" / "logs";
}

std::unique_ptr<std::ostream> openBootDiagnosticsFile(const std::filesystem::path& logs_folder,
                                                      std::chrono::system_clock::time_point now) {
  std::error_code ec;
  std::filesystem::create_directories(logs_folder, ec);
  if (ec) return nullptr;
  std::string stamp = isoLocalTime(now);
  stamp = stamp.substr(0, stamp.find('.'));
  for (char& c : stamp) {
    if (c == ':') c = '-';
  }
  auto file = std::make_unique<std::ofstream>(logs_folder / ("boot_diag_" + stamp + ".log"), std::ios::app);
  if (!file->is_open()) return nullptr;
  return file;
}

BootLog::BootLog(Console console, std::unique_ptr<std::ostream> diagnostics, WallClock clock)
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

BootLog::Console standardOutput() {
  return [](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
}

}  // namespace app

#include "runner/log/crash_log.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace runner {

namespace {

constexpr std::array kFatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

char g_crash_path[4096];
long g_utc_offset_s = 0;

// Everything below the installation runs inside the signal handler.

struct Line {
  char text[160];
  std::size_t length = 0;

  void put(const char* part) {
    while (*part != '\0' && length + 1 < sizeof text) text[length++] = *part++;
  }
  void putDecimal(long value, int width) {
    char digits[24];
    int n = 0;
    unsigned long v = value < 0 ? 0UL : static_cast<unsigned long>(value);
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0 && n < 20);
    while (n < width) digits[n++] = '0';
    while (n > 0 && length + 1 < sizeof text) text[length++] = digits[--n];
  }
  void putHex(std::uintptr_t value, int width, bool upper) {
    const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[24];
    int n = 0;
    do {
      digits[n++] = symbols[value & 0xF];
      value >>= 4;
    } while (value != 0 && n < 16);
    while (n < width) digits[n++] = '0';
    while (n > 0 && length + 1 < sizeof text) text[length++] = digits[--n];
  }
};

void formatLine(Line& line, int code, const void* address, const std::tm& local) {
  line.put("[");
  line.putDecimal(local.tm_year + 1900, 4);
  line.put("-");
  line.putDecimal(local.tm_mon + 1, 2);
  line.put("-");
  line.putDecimal(local.tm_mday, 2);
  line.put(" ");
  line.putDecimal(local.tm_hour, 2);
  line.put(":");
  line.putDecimal(local.tm_min, 2);
  line.put(":");
  line.putDecimal(local.tm_sec, 2);
  line.put("] ExceptionCode=0x");
  line.putHex(static_cast<std::uint32_t>(code), 8, true);
  line.put(" ExceptionAddress=");
  if (address == nullptr) {
    line.put("(nil)");
  } else {
    line.put("0x");
    line.putHex(reinterpret_cast<std::uintptr_t>(address), 1, false);
  }
  line.put("\n");
}

// Civil date of a count of days since 1970-01-01 (proleptic Gregorian).
void civilFromDays(long days, std::tm& out) {
  days += 719468;
  const long era = (days >= 0 ? days : days - 146096) / 146097;
  const long doe = days - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const long day = doy - (153 * mp + 2) / 5 + 1;
  const long month = mp < 10 ? mp + 3 : mp - 9;
  out.tm_year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0) - 1900);
  out.tm_mon = static_cast<int>(month - 1);
  out.tm_mday = static_cast<int>(day);
}

void onFatalSignal(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) == 0) {
    const long local_s = static_cast<long>(now.tv_sec) + g_utc_offset_s;
    long days = local_s / 86400;
    long rest = local_s % 86400;
    if (rest < 0) {
      rest += 86400;
      --days;
    }
    std::tm local{};
    civilFromDays(days, local);
    local.tm_hour = static_cast<int>(rest / 3600);
    local.tm_min = static_cast<int>(rest / 60 % 60);
    local.tm_sec = static_cast<int>(rest % 60);
    // The temporary folder is shared: a link planted under our name is not
    // followed.
    const int fd = ::open(g_crash_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      Line line;
      formatLine(line, signal_number, info != nullptr ? info->si_addr : nullptr, local);
      [[maybe_unused]] ssize_t written = ::write(fd, line.text, line.length);
      ::close(fd);
    }
  }
  errno = saved_errno;
  // SA_RESETHAND restored the default action: raise it again, unblocked.
  ::signal(signal_number, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal_number);
}

}  // namespace

void installCrashLog(const std::filesystem::path& temp_folder) {
  const std::string path = (temp_folder / kCrashLogName).string();
  std::strncpy(g_crash_path, path.c_str(), sizeof g_crash_path - 1);
  g_crash_path[sizeof g_crash_path - 1] = '\0';
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  g_utc_offset_s = local.tm_gmtoff;
  for (int signal_number : kFatalSignals) {
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    ::sigaction(signal_number, &action, nullptr);
  }
}

std::string crashLine(int code, const void* address, const std::tm& local) {
  Line line;
  formatLine(line, code, address, local);
  return std::string(line.text, line.length);
}

}  // namespace runner

// Stands in for the desktop program in the launcher's tests. It writes what
// it was started with to the file named by LAUNCHER_STUB_RECORD, as
// NUL-ended fields: its pid, its session id, its working folder, its start
// on the monotonic clock in nanoseconds, then every argument after its
// program name. The file appears whole (written beside it, then renamed).
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const char* record = std::getenv("LAUNCHER_STUB_RECORD");
  if (record == nullptr || record[0] == '\0') return 2;
  char folder[PATH_MAX];
  if (::getcwd(folder, sizeof folder) == nullptr) return 3;

  std::string bytes;
  const auto field = [&bytes](const std::string& text) {
    bytes += text;
    bytes += '\0';
  };
  field(std::to_string(::getpid()));
  field(std::to_string(::getsid(0)));
  field(folder);
  field(std::to_string(static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec));
  for (int i = 1; i < argc; ++i) field(argv[i]);

  const std::string partial = std::string(record) + ".partial";
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 4;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) return 5;
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ::rename(partial.c_str(), record) == 0 ? 0 : 6;
}

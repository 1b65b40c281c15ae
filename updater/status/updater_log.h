#pragma once
// The updater's plain-text log: one line per call, "YYYY-MM-DDTHH:MM:SSZ
// [pid] message\r\n", opened and closed for every line so readers and a
// rotation by someone else take effect at the next line. Over 1 MiB the log
// moves to "<name>.1" (one old generation). A log that is a link or has a
// second name is replaced by a fresh file first. Failures lose the line.
#include <mutex>
#include <string>
#include <string_view>

namespace ovelin::updater {

inline constexpr std::size_t kLogRotateBytes = 1048576;

class UpdaterLog {
 public:
  // "updater.log" in `folder`.
  explicit UpdaterLog(std::string_view folder);
  // A log under a name of its own (the setup program's --log).
  static UpdaterLog AtPath(std::string path);

  void Write(std::string_view message);

  const std::string& path() const { return log_path_; }

 private:
  struct AtPathTag {};
  UpdaterLog(AtPathTag, std::string path);

  std::string log_path_;
  std::string rotated_path_;
  std::mutex write_lock_;
};

// The line's prefix for a UTC time (seconds since 1970) and a process id.
std::string LogLinePrefix(std::int64_t unix_seconds, long process_id);

}  // namespace ovelin::updater

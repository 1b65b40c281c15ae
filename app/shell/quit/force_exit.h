#pragma once
// forceExit: the last resort of a hung quit. It writes why, gives the app
// log's unwritten lines and the boot diagnostics file up to 2 s together to
// reach the disk (the lines that say why the quit hung), and ends the
// process with exit code 0.
#include <chrono>
#include <functional>
#include <string>

namespace app {

class BootLog;

class ForceExit {
 public:
  static constexpr std::chrono::seconds kFlushBound{2};

  // flushAppLog writes the buffered lines, giving up at the deadline.
  using FlushAppLog = std::function<void(std::chrono::steady_clock::time_point deadline)>;
  using EndProcess = std::function<void(int code)>;

  ForceExit(BootLog& bootLog, FlushAppLog flushAppLog, EndProcess endProcess)
      : boot_log_(bootLog), flush_app_log_(std::move(flushAppLog)), end_process_(std::move(endProcess)) {}

  void operator()(const std::string& reason) const;

 private:
  BootLog& boot_log_;
  FlushAppLog flush_app_log_;
  EndProcess end_process_;
};

}  // namespace app

#pragma once
// Everything the launcher asks of the operating system, behind one seam:
// the decision logic (run/launcher_run.h) runs against any implementation,
// the real one (PosixLauncherShell) or a scripted one in the tests.
//
// Paths and arguments are byte text, passed through unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ovelin::launcher {

struct LaunchResult {
  bool launched = false;
  // The system's error code when the start was refused (an errno); 0 when
  // the program was started.
  std::uint32_t error = 0;

  friend bool operator==(const LaunchResult&, const LaunchResult&) = default;
};

class LauncherShell {
 public:
  virtual ~LauncherShell() = default;

  // Full path of the running launcher; empty when it cannot be read.
  virtual std::string ExecutablePath() = 0;
  // At most `byte_count` bytes from the start of the file; none when it
  // cannot be opened or read.
  virtual std::optional<std::string> ReadFilePrefix(const std::string& path, std::size_t byte_count) = 0;
  // The names (not paths) of the folder's subfolders, in listing order.
  virtual std::vector<std::string> ListSubfolders(const std::string& folder) = 0;
  // True only for an existing file that is not a folder.
  virtual bool FileExists(const std::string& path) = 0;
  // True only while another process holds the file in a way that refuses
  // shared reading.
  virtual bool IsFileInUse(const std::string& path) = 0;
  // A monotonic millisecond clock.
  virtual std::uint64_t NowMilliseconds() = 0;
  virtual void SleepMilliseconds(std::uint32_t milliseconds) = 0;
  // Returns when the process has ended, the time-out has run out, or the
  // process cannot be watched.
  virtual void WaitForProcessExit(std::uint32_t process_id, std::uint32_t timeout_ms) = 0;
  // Starts the program with the arguments (each one argument, in order) in
  // the working folder; the launcher neither waits for nor watches it.
  virtual LaunchResult Launch(const std::string& program, const std::string& working_folder,
                              const std::vector<std::string>& arguments) = 0;
  // Shows the error to the user; returns when the user has closed it.
  virtual void ShowError(const std::string& text) = 0;
};

}  // namespace ovelin::launcher

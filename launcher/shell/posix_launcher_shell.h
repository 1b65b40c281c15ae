#pragma once
// The launcher's shell on Linux. It holds no state; every operation asks the
// system directly.
#include "launcher/shell/launcher_shell.h"

namespace ovelin::launcher {

class PosixLauncherShell final : public LauncherShell {
 public:
  // /proc/self/exe, never the program name the caller passed; still the
  // launcher's path after a newer launcher was renamed over it.
  std::string ExecutablePath() override;
  // Only a regular file counts; a FIFO is never waited on.
  std::optional<std::string> ReadFilePrefix(const std::string& path, std::size_t byte_count) override;
  // Links are not followed and not listed.
  std::vector<std::string> ListSubfolders(const std::string& folder) override;
  bool FileExists(const std::string& path) override;
  // A shared flock on the file refused because another holder has it
  // exclusively. A missing file, a link, a FIFO or a folder is not in use.
  bool IsFileInUse(const std::string& path) override;
  std::uint64_t NowMilliseconds() override;
  void SleepMilliseconds(std::uint32_t milliseconds) override;
  // A pidfd watch; an id the system cannot open (ended, or no such process)
  // returns at once.
  void WaitForProcessExit(std::uint32_t process_id, std::uint32_t timeout_ms) override;
  // posix_spawn in a session of its own, in the working folder, with this
  // process's environment; the error is the spawn's errno.
  LaunchResult Launch(const std::string& program, const std::string& working_folder,
                      const std::vector<std::string>& arguments) override;
  // The text on standard error and, when a display can be reached, in a
  // critical message box with an OK button.
  void ShowError(const std::string& text) override;
};

// True when the error box could be drawn: a Wayland socket or an X server
// that accepts a connection.
bool DisplayReachable();

}  // namespace ovelin::launcher

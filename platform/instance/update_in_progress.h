#pragma once
// The update-in-progress lock, shared by the desktop program's start check
// and the user-interface module that holds it. While the module applies an
// update of this installation it holds an exclusive advisory lock (flock) on
// a file in the user's runtime folder; a start of the program that finds the
// lock held leaves at once. A holder that crashed leaves no lock behind (the
// system releases it), so a stale file does not block a start.
//
// The file's name comes from the program's path, so that each installation
// has its own: "<stem>.<tag>.UpdateInProgress", where the stem is the
// program's file name without its extension and the tag names the
// installation folder (the per-version "app\<version>" folder stripped).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The desktop program's id: the stem of a program path without a name.
inline constexpr std::string_view kProgramStem = "ovelin_dareduziv";

// Three groups of 1 to 5 ASCII digits separated by single dots.
bool IsVersionText(std::string_view text);

// The program file's name without its extension (the text from its last
// "."; a "." that begins the name starts none); the program id when that is
// empty.
std::string ExecutableStem(std::string_view program_path);

// The folders of the program's path, root first. A path with a backslash
// follows the Windows rules: either separator, a drive prefix ("C:\") or a
// share ("\\server\share") as its root; any other the POSIX rules: "/" as
// the separator and the root. Empty texts and "." dropped, ".." removing
// the folder before it.
std::vector<std::string> SplitPathComponents(std::string_view program_path);

// The installation's tag: the folders without a trailing "app" + version
// pair, then "install" when none is left, the one left, or the last two
// joined by "_"; every character other than A-Z, a-z, 0-9, "-", "." and "_"
// made "_".
std::string InstallTag(std::string_view program_path);

// "<stem>.<tag>.UpdateInProgress".
std::string UpdateInProgressMutexName(std::string_view program_path);

// The folder of the lock, the one the holder and the start check agree on:
// $XDG_RUNTIME_DIR when it names an absolute folder; otherwise this user's
// own folder "ovelin_dareduziv-<uid>" under the temporary folder, made
// owner-only on first use and refused (empty) when it is anything but a
// folder of this user's that no one else may enter.
std::filesystem::path UpdateLockFolder();

// True while the lock of this installation's file in `runtime_folder` is
// held. An empty program path or runtime folder means no update runs.
bool IsUpdateInProgress(const std::filesystem::path& program_path, const std::filesystem::path& runtime_folder);

// The holder's side: the exclusive lock, held until the object goes (or the
// process ends, however it ends).
class UpdateInProgressLock {
 public:
  // Null when the file cannot be made or another holder has the lock.
  static std::optional<UpdateInProgressLock> Acquire(const std::filesystem::path& program_path,
                                                     const std::filesystem::path& runtime_folder);
  UpdateInProgressLock(UpdateInProgressLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UpdateInProgressLock& operator=(UpdateInProgressLock&&) = delete;
  UpdateInProgressLock(const UpdateInProgressLock&) = delete;
  ~UpdateInProgressLock();

 private:
  explicit UpdateInProgressLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace platform

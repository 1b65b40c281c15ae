#pragma once
// Which program a process runs, read from /proc. A process that ends while
// it is read, or that this user may not look into, has no name: the empty
// text, never a guess.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace runner::text_automation {

// The program file `pid` runs: the target of /proc/<pid>/exe without the
// " (deleted)" mark of a file replaced since the process started; empty
// for pid 0 or below and whenever the link cannot be read.
std::filesystem::path ExecutableOfProcess(pid_t pid, const std::filesystem::path& proc_root = "/proc");

// This program's own file name, from /proc/self/exe the same way; worked
// out on the first call (from any thread) and kept for the process's life,
// so that a version folder removed by an update later does not change it.
// Tells this program's windows from the applications it types into.
std::string GetSelfExeName();

// This program's X display ($DISPLAY); empty when it has none.
std::string OwnDisplay();

// The program names of the processes on this user's desktop whose link can
// be read, in /proc's order, one entry per process (so a name may repeat).
// Another user's processes are left out, and so are the user's processes
// whose environment names an X display other than `display` (programs of
// another desktop of the user's, say a second session); with an empty
// `display`, none is left out for its display.
std::vector<std::string> RunningExeNames(const std::filesystem::path& proc_root = "/proc",
                                         const std::string& display = OwnDisplay());

}  // namespace runner::text_automation

#pragma once
// Facts about the running process that the operating system knows.
#include <filesystem>

namespace platform::process {

// Full path of the running program file (resolved through /proc/self/exe);
// empty when the system cannot tell.
std::filesystem::path executable_path();

int process_id();
// Id of this process's current parent; it changes when the parent dies and
// the process is re-parented.
int parent_process_id();

// Ends the process at once with `exit_code`: no destructors, exit handlers or
// stdio flushing. The caller flushes what must survive first.
[[noreturn]] void exit_immediately(int exit_code);

}  // namespace platform::process

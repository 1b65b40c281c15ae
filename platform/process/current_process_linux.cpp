/*
 * Asks the system afresh on each call and stores nothing, so a changed parent shows at the next
 * call.
 */
#include "platform/process/current_process.h"

#include <unistd.h>

#include <system_error>

namespace platform::process {

std::filesystem::path executable_path() {
  std::error_code ec;
  // The error_code overload reports failure without throwing.
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return path;
}

int process_id() { return static_cast<int>(::getpid()); }

int parent_process_id() { return static_cast<int>(::getppid()); }

void exit_immediately(int exit_code) { ::_exit(exit_code); }

}  // namespace platform::process

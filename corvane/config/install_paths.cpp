#include "corvane/config/install_paths.h"

#include <system_error>

#include "platform/process/current_process.h"

namespace corvane {

std::filesystem::path engine_base_dir() {
  const std::filesystem::path exe = platform::process::executable_path();
  if (!exe.empty()) return exe.parent_path();
  // The system cannot name the program file: fall back to the working folder.
  std::error_code ec;
  return std::filesystem::current_path(ec);
}

}  // namespace corvane

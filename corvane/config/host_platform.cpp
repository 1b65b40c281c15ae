/*
 * Labels the host system, asking uname only off Windows and macOS and giving "unknown" when that
 * call fails or names nothing.
 */
#include "corvane/config/host_platform.h"

#include <sys/utsname.h>

namespace corvane {

std::string operating_system() {
  if (is_windows()) return "windows";
  if (is_macos()) return "macos";
  struct utsname name {};
  std::string system = ::uname(&name) == 0 ? name.sysname : "";
  for (char& c : system) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return system.empty() ? "unknown" : system;
}

}  // namespace corvane

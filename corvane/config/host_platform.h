#pragma once
// The one place in the engine that asks which operating system it runs on.
// Shared code calls these, so a change made for one host cannot silently
// alter another. Fixed when the engine is built for its host.
#include <string>

namespace corvane {

constexpr bool is_windows() {
#if defined(_WIN32)
  return true;
#else
  return false;
#endif
}

constexpr bool is_macos() {
#if defined(__APPLE__)
  return true;
#else
  return false;
#endif
}

constexpr bool is_linux() {
#if defined(__linux__)
  return true;
#else
  return false;
#endif
}

// Telemetry / crash-report label: "windows", "macos", otherwise the host's
// own lower-case system name ("linux").
std::string operating_system();

}  // namespace corvane

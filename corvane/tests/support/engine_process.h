#pragma once
// The engine program run as a child process by the tests and benchmarks
// that need the real program: an environment of its own and the port it
// listens on.
#include <chrono>
#include <filesystem>
#include <optional>

#include "corvane/tests/support/subprocess.h"

namespace corvane::tests {

// The engine on its own: `home` as its home and log folder, no defaults
// file, no file logging, a loopback recognition URL, a free UI-link port.
Environment isolated_engine_env(const std::filesystem::path& home);

// The UI-link port from the engine's "listening" line; nothing when the
// line did not come within `timeout`.
std::optional<int> engine_listening_port(RunningProcess& engine, std::chrono::milliseconds timeout);

}  // namespace corvane::tests

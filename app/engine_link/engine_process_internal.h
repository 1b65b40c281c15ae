#pragma once
// What EngineProcess keeps about the child it spawned: when, its output
// splitters and start-up tee, and its exit.
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/engine_link/engine_child.h"
#include "app/engine_link/engine_output.h"
#include "app/engine_link/engine_process.h"
#include "app/engine_link/one_shot.h"

namespace app {

struct EngineProcess::Spawned {
  std::chrono::steady_clock::time_point spawnedAt;
  std::int64_t pid = 0;
  std::unique_ptr<std::ofstream> tee;
  std::unique_ptr<EngineOutputLines> standardOutput;
  std::unique_ptr<EngineOutputLines> standardError;
  OneShot<std::int64_t> exit;
};

namespace engine_process_text {

inline constexpr std::string_view kTag = "EngineProcess";

// The exit code's low 32 bits in hexadecimal.
std::string hex32(std::int64_t code, bool upper);
// "2026-01-02 03:04:05.678" or, with `isoT`, "2026-01-02T03:04:05.678".
std::string localDateTime(std::chrono::system_clock::time_point at, bool isoT);

}  // namespace engine_process_text

}  // namespace app

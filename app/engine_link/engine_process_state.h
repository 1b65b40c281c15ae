#pragma once
// The published state of the engine child process.
#include <cstdint>
#include <optional>

#include "app/store/enums/engine_enums.h"
#include "app/store/records/record.h"

namespace app {

inline constexpr int kDefaultEnginePort = 8765;

struct EngineProcessStateFields {
  EngineProcessStatus status = EngineProcessStatus::idle;
  // Restarts scheduled since the last successful start.
  std::int64_t restartCount = 0;
  std::optional<std::int64_t> pid{};
  std::optional<Text> errorMessage{};
  // The port the running engine answers on; readers take 8765 when absent.
  std::optional<std::int64_t> wsPort{};
};
APP_RECORD(EngineProcessState, status, restartCount, pid, errorMessage, wsPort);

inline int enginePortOf(const EngineProcessState& state) {
  return state->wsPort ? static_cast<int>(*state->wsPort) : kDefaultEnginePort;
}

}  // namespace app

#pragma once
// The engine's own logger, "corvane.engine", shared by the session and the
// parts of the engine that report under its name. Modules with a logger of
// their own keep it.
#include <string_view>

#include "base/log.h"

namespace corvane::engine_log {

inline constexpr std::string_view kName = "corvane.engine";

inline const base::log::Logger& logger() {
  static const base::log::Logger log(kName);
  return log;
}

}  // namespace corvane::engine_log

#pragma once
// The logger that the UI link's server and event bus share. Internal to the
// link's .cpp files.
#include "base/log.h"

namespace corvane::ws_log {

inline const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.ws_server");
  return log;
}

}  // namespace corvane::ws_log

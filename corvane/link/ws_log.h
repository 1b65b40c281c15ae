#pragma once
// What the UI link's server and event bus share for their log lines: the
// module's logger and the text of a caught failure. Internal to the link's
// .cpp files.
#include <exception>
#include <string>

#include "base/log.h"

namespace corvane::ws_log {

inline const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.ws_server");
  return log;
}

// The text of the exception being handled; call inside a catch block.
inline std::string current_failure() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

inline std::string failure_text(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (...) {
    return current_failure();
  }
}

}  // namespace corvane::ws_log

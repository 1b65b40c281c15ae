#pragma once
// The engine's own logger, "corvane.engine", shared by the session and the
// parts of the engine that report under its name. Modules with a logger of
// their own keep it.
//
// "corvane.engine" is reportable: a crash report may carry its lines'
// text. The engine's lines about dictated words (a held command, a turn
// head; they carry the words' shapes only) go to "corvane.engine_text"
// instead, a name off the reportable list, so that a crash report keeps
// only their templates and drops their breadcrumbs
// (corvane/diagnostics/crash_scrub.h).
#include <string_view>

#include "base/log.h"

namespace corvane::engine_log {

inline constexpr std::string_view kName = "corvane.engine";
inline constexpr std::string_view kTextName = "corvane.engine_text";

inline const base::log::Logger& logger() {
  static const base::log::Logger log(kName);
  return log;
}

inline const base::log::Logger& text_logger() {
  static const base::log::Logger log(kTextName);
  return log;
}

}  // namespace corvane::engine_log

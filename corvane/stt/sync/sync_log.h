#pragma once
// The sync-slice client's logger. Its lines start with kSyncLogPrefix and
// carry counts, reasons and times, never dictated text.
#include <string_view>

#include "base/log.h"

namespace corvane {

inline const base::log::Logger& sync_log() {
  static const base::log::Logger log(std::string_view("corvane.stt_sync"));
  return log;
}

}  // namespace corvane

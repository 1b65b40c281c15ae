#pragma once
// The commit post-processor's logger, "corvane.commit_postprocessor". Its
// lines carry lengths, counts, ids, marks and unit abbreviations, never the
// dictated text.
#include <string_view>

#include "base/log.h"

namespace corvane::postprocess {

inline constexpr std::string_view kLoggerName = "corvane.commit_postprocessor";

inline const base::log::Logger& logger() {
  static const base::log::Logger log(kLoggerName);
  return log;
}

}  // namespace corvane::postprocess

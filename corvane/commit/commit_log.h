#pragma once
// The commit path's logger, "corvane.commit". It handles dictated text, so
// nothing it logs is reportable: a crash report of its errors keeps only
// the template and the failure's type.
#include <string_view>

#include "base/log.h"

namespace corvane::commit_log {

inline constexpr std::string_view kName = "corvane.commit";

inline const base::log::Logger& logger() {
  static const base::log::Logger log(kName);
  return log;
}

}  // namespace corvane::commit_log

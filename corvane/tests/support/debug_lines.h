#pragma once
// Debug lines reach a log capture only at the debug threshold: while a
// DebugLines lives, every level is written; the threshold before it comes
// back after.
#include "base/log.h"

namespace corvane::test {

class DebugLines {
 public:
  DebugLines() : previous_(base::log::threshold()) { base::log::set_threshold(base::log::Level::debug); }
  ~DebugLines() { base::log::set_threshold(previous_); }
  DebugLines(const DebugLines&) = delete;
  DebugLines& operator=(const DebugLines&) = delete;

 private:
  base::log::Level previous_;
};

}  // namespace corvane::test

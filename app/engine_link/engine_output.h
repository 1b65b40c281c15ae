#pragma once
// The engine child's console output: bytes joined into lines across reads
// (a line cut between two reads stays one line), lines over 64 KiB cut, the
// rest flushed at exit; and the level of a line in the engine's format.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "app/store/enums/engine_enums.h"

namespace app {

class EngineOutputLines {
 public:
  static constexpr std::size_t kMaxLineBytes = 64 * 1024;
  // Each non-blank line, untrimmed (a carriage return stays), as UTF-8 with
  // malformed sequences replaced.
  using LineHandler = std::function<void(const std::string& line)>;

  explicit EngineOutputLines(LineHandler handler) : handler_(std::move(handler)) {}
  void feed(std::string_view bytes);
  // The unfinished last line, at exit.
  void flush();

 private:
  void deliver(std::string_view line);

  LineHandler handler_;
  std::string pending_;
  bool cutting_ = false;
};

EngineChildProcessLogLevel engineLogLevelOf(std::string_view line, bool fromStderr);

}  // namespace app

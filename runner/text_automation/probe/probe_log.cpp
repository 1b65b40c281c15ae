#include "runner/text_automation/probe/probe_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "runner/log/native_log.h"

namespace runner::text_automation {

void ProbeLog(NativeLog& log, const char* format, ...) {
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  std::string out = "[UiaProbe] ";
  out += line;
  log.WriteDebugOutput(out);
}

}  // namespace runner::text_automation

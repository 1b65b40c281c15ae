#pragma once
// The probe's trace, each line "[UiaProbe] " and the text (cut at 1023
// bytes), on the native log's debug output alone: never in its file. Field
// text never goes in them: lengths, offsets and outcomes only.
namespace runner {
class NativeLog;
}

namespace runner::text_automation {

void ProbeLog(NativeLog& log, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace runner::text_automation

#pragma once
// The probe's lines in the native log, each "[UiaProbe] " and the text
// (cut at 1023 bytes). Field text never goes in them: lengths, offsets and
// outcomes only.
namespace runner {
class NativeLog;
}

namespace runner::text_automation {

void ProbeLog(NativeLog& log, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace runner::text_automation

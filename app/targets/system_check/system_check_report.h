#pragma once
// The system check's copyable report text (for a support ticket), and the
// log lines of the remote-session bridge's diagnostic frames. In the
// report the speech cloud and the in-place edit are named in plain words.
#include <string>
#include <string_view>

#include "app/store/records/system_check_records.h"
#include "uiruntime/channel/channel_value.h"

namespace app {

class LoggingService;

// The report as lines, each ending with a line feed. A detail message or a
// frame text keeps to its line: a CR or LF in it is written as "\n".
std::string formatDiagnosticReport(const DiagnosticReport& report);

// The report's names: "in_place_edit" for backgroundEdit; "speech_cloud_ws"
// and "in_place_replace" for the two checks; codes with "bpe_" and
// "vestrel_" spelled out; messages with Vestrel (any case) and the words
// BPE and bpe spelled out.
std::string groupReportName(DiagnosticCheckGroup group);
std::string reportCheckId(std::string_view id);
std::string reportCode(std::string_view code);
std::string reportMessage(std::string_view message);

// The bridge program's short name: the bridge-diagnostics log tag, the
// message's prefix and the "origin" of every frame's record.
inline constexpr const char* kBridgeProgramName = "OvelinBridge";

// One "onBridgeDiagnostic" frame to the app log: at error for severity
// "error", else at warning. Its texts come from the session's program:
// control characters are dropped, the rest is kept whole.
void logBridgeDiagnostic(LoggingService& logging, const uiruntime::ChannelMap* frame);
// The frame as the report keeps it, cleaned the same way.
DiagnosticDiagFrame diagFrameOf(const uiruntime::ChannelMap* frame);

}  // namespace app

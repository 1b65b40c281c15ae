/*
 * Formats filled and nearly empty reports with formatDiagnosticReport and looks for the expected
 * lines in the text, then passes channel maps to logBridgeDiagnostic and reads back what was
 * logged. The first half fixes the replacement of internal words, the marks for unset values and
 * the escaping of line breaks. The second half fixes how a bridge frame's severity picks the log
 * level, which entry supplies the message and which entries end up in the structured data.
 */
#include "app/targets/system_check/system_check_report.h"

#include <string>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/recording_sink.h"
#include "base/json.h"

namespace app {
namespace {

using S = DiagnosticCheckStatus;
using G = DiagnosticCheckGroup;

// A null code leaves detailCode unset, and an empty message stands for none. In the report line
// both parts then vanish: logging_probe prints as its id, group, status and 12ms.
DiagnosticCheckResult check(const char* id, G group, S status, const char* code, const char* message, std::int64_t ms) {
  return DiagnosticCheckResult({.id = toText(id),
                                .group = group,
                                .status = status,
                                .durationMs = ms,
                                .detailCode = code != nullptr ? std::optional<Text>(toText(code)) : std::nullopt,
                                .detailMessage = toText(message)});
}

TEST(SystemCheckReportTest, TheReportTextNamesEverythingInPlainWords) {
  // The inputs hold internal words on purpose, in ids, codes, a group and messages, so that each
  // place where the formatter replaces them is exercised. Fields left out, such as the engine
  // version, show the marks for unset values.
  const DiagnosticReport report({
      .runId = U"run-3",
      .startedAt = TimePoint::local(1741079702123000),
      .finishedAt = TimePoint::local(1741079703123456),
      .appVersion = U"0.6.82",
      .detectedProfile = DiagnosticProfile::citrix,
      .selectedProfile = DiagnosticProfile::citrixMeditech,
      .enabledGroups = {G::connection, G::inject, G::caret, G::delete_, G::backgroundEdit, G::placeholderNav},
      .textAutomationMode = U"citrix",
      .surface = DiagnosticSurfaceInfo({.exeBasename = U"gedit", .controlTypeName = U"Edit", .textLength = 40}),
      .citrix = DiagnosticCitrixInfo({.serverVersion = U"2.1"}),
      .meditech = DiagnosticMeditechInfo({.bridgeConnected = true, .extensionVersion = 7}),
      .recentDiagFrames = {DiagnosticDiagFrame({.code = U"E1", .reason = U"lost\r\nline", .winError = 5})},
      .checks = {check("logging_probe", G::connection, S::pass, nullptr, "", 12),
                 check("vestrel_ws", G::connection, S::fail, "vestrel_ws_unreachable", "VESTREL host: TLS\nerror", 30),
                 check("bpe_replace", G::backgroundEdit, S::fail, "bpe_select_miss", "BPE and bpe, not Bpe or bpexyz",
                       4)},
      .verdict = DiagnosticVerdict::notReady,
  });
  const std::string text = formatDiagnosticReport(report);
  const std::string expected_start = "Ovelin Dareduziv diagnostics\nrunId: run-3\nstarted: ";
  // Checks the opening as one piece because the order of the first lines matters. It ends before
  // the start time, whose text isn't compared.
  EXPECT_TRUE(text.starts_with(expected_start)) << text;
  // Each entry ends with its line break, so a longer value can't pass for a shorter one:
  // "detectedProfile: citrix" with the break doesn't match citrix_meditech. The entries are
  // searched one by one, so their order among each other isn't checked. Unset values differ by
  // place: unknown for the version, a dash in the sections, null in a frame. A line break inside a
  // value, CR LF included, becomes a visible \n so that each entry keeps to one line. In messages
  // BPE and bpe are replaced as whole words, while Bpe and bpexyz stay.
  for (const char* line : {
           "appVersion: 0.6.82\n",
           "engineVersion: unknown\n",
           "detectedProfile: citrix\n",
           "selectedProfile: citrix_meditech\n",
           "textAutomationMode: citrix\n",
           "enabledGroups: connection, inject, caret, delete, in_place_edit, placeholderNav\n",
           "verdict: notReady\n",
           "surface.exe: gedit\n",
           "surface.field: Edit\n",
           "surface.className: -\n",
           "surface.textLength: 40\n",
           "citrix.serverVersion: 2.1\n",
           "citrix.pingRttMs: -\n",
           "meditech.bridgeConnected: true\n",
           "meditech.extensionVersion: 7\n",
           "recentDiagFrames:\n  - code=E1 surface=null operation=null reason=lost\\nline winError=5\n",
           "checks:\n  - logging_probe [connection] pass 12ms\n",
           "  - speech_cloud_ws [connection] fail code=speech_cloud_ws_unreachable msg=speech cloud host: TLS\\nerror "
           "30ms\n",
           "  - in_place_replace [in_place_edit] fail code=in_place_select_miss msg=in-place edit and in-place edit, "
           "not Bpe or bpexyz 4ms\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
  }
  // Microseconds only where they are not zero.
  EXPECT_NE(text.find("finished: 2025-03-04T"), std::string::npos);
  // The finish time ends in 123456 microseconds past the second, so all six digits are printed.
  EXPECT_NE(text.find(".123456\n"), std::string::npos);

  // With only a run id the verdict falls back to incomplete and the checks heading stays above an
  // empty list, while the optional sections disappear together with their headings.
  const std::string bare = formatDiagnosticReport(DiagnosticReport({.runId = U"r"}));
  EXPECT_TRUE(bare.ends_with("verdict: incomplete\nchecks:\n")) << bare;
  EXPECT_EQ(bare.find("surface."), std::string::npos);
  EXPECT_EQ(bare.find("recentDiagFrames"), std::string::npos);
}

TEST(SystemCheckReportTest, BridgeFramesAreLoggedCleanedAndByTheirSeverity) {
  test::RecordedLogging logging;
  uiruntime::ChannelMap error;
  error.set("severity", uiruntime::ChannelValue(std::string("error")));
  error.set("code", uiruntime::ChannelValue(std::string("pipe_broken")));
  // Holds a line break, an escape character and 600 more letters. The control characters are
  // dropped without a replacement, so "read" and "failed" join up and the printable rest of the
  // colour sequence, [31m, remains.
  error.set("detail", uiruntime::ChannelValue(std::string("read\r\nfailed\x1b[31m") + std::string(600, 'x')));
  error.set("winError", uiruntime::ChannelValue(std::int32_t{109}));
  error.set("dropped", uiruntime::ChannelValue(std::int32_t{0}));
  logBridgeDiagnostic(logging.service, &error);
  // Has no severity, which is logged as a warning, and no detail, so the reason becomes the
  // message.
  uiruntime::ChannelMap warning;
  warning.set("reason", uiruntime::ChannelValue(std::string("slow")));
  warning.set("dropped", uiruntime::ChannelValue(std::int32_t{3}));
  logBridgeDiagnostic(logging.service, &warning);
  // A null map is logged too, as a warning that reads "unknown".
  logBridgeDiagnostic(logging.service, nullptr);

  const auto errors = logging.messages(kBridgeProgramName, LogLevel::severe);
  ASSERT_EQ(errors.size(), 1u);
  const std::string message = errors[0];
  EXPECT_TRUE(message.starts_with(std::string(kBridgeProgramName) + " diagnostic: readfailed[31mxxx")) << message;
  EXPECT_EQ(message.find('\x1b'), std::string::npos);
  // The rest of the text is logged whole, whatever its length.
  EXPECT_EQ(message, std::string(kBridgeProgramName) + " diagnostic: readfailed[31m" + std::string(600, 'x'));
  const auto warnings = logging.messages(kBridgeProgramName, LogLevel::warning);
  // Compares the whole list, so the order of the two calls and the absence of further warnings are
  // checked as well.
  EXPECT_EQ(warnings, (std::vector<std::string>{std::string(kBridgeProgramName) + " diagnostic: slow",
                                                std::string(kBridgeProgramName) + " diagnostic: unknown"}));
  for (const LogRecord& record : logging.records()) {
    if (record.level != LogLevel::severe || !record.object) continue;
    EXPECT_EQ(record.object->code, std::optional<std::string>("pipe_broken"));
    EXPECT_EQ(record.object->context, (LogData{{"source", "remote"}}));
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.object->data) keys.push_back(key);
    // The code has moved to the error object's own field and the severity to the level, so neither
    // appears among the keys. The dropped count is left out because it is 0. The comparison also
    // fixes the order of the keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"origin", "detail", "win_error"}));
  }
  EXPECT_EQ(diagFrameOf(&error)->winError, 109);
  // A frame without a code reads as empty text.
  EXPECT_EQ(diagFrameOf(&warning)->code, U"");
}

}  // namespace
}  // namespace app

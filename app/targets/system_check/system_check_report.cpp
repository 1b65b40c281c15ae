/*
 * Turns a diagnostic report into the plain text that is copied for support, and turns diagnostic
 * frames from the remote session into report entries and log records. formatDiagnosticReport()
 * writes one "key: value" line after another, leaves out sections without data, and passes names,
 * codes and messages through the report* functions, which swap internal terms for the report's
 * own. Frame values are read through frameText() and frameInteger(), which treat a null frame, a
 * missing key and a value of the wrong type alike, as absent.
 */
#include "app/targets/system_check/system_check_report.h"

#include <cctype>
#include <optional>

#include "app/core/logging/logging_service.h"
#include "app/targets/system_check/system_check_texts.h"
#include "base/utf.h"

namespace app {
namespace {

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  // The search goes on after the inserted text, so a replacement is not scanned again. `from` must
  // not be empty: find() would match at every position and the loop would not end.
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// The cast matters because isalnum() is undefined for negative values, which a plain char can hold
// for UTF-8 bytes. The underscore counts as part of a word, so "bpe" inside "bpe_replace" is not a
// whole word.
bool wordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Every whole word `word` (exactly that case) replaced.
std::string replaceWord(std::string text, std::string_view word, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(word, at)) != std::string::npos) {
    const bool starts = at == 0 || !wordCharacter(text[at - 1]);
    const std::size_t end = at + word.size();
    const bool ends = end == text.size() || !wordCharacter(text[end]);
    if (starts && ends) {
      text.replace(at, word.size(), to);
      at += to.size();
    } else {
      at = end;
    }
  }
  return text;
}

std::string replaceAnyCase(const std::string& text, std::string_view from, std::string_view to) {
  // Matches are found in the lowered copy and cut out of the original, which works because
  // lowering byte by byte keeps every position. `from` must already be lower case or it matches
  // nothing; the text between matches keeps its case.
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string out;
  std::size_t copied = 0;
  std::size_t at = 0;
  while ((at = lower.find(from, at)) != std::string::npos) {
    out.append(text, copied, at - copied);
    out += to;
    at += from.size();
    copied = at;
  }
  out.append(text, copied);
  return out;
}

// CR, LF and CR LF as the two characters "\n".
std::string oneLine(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\\n";
      // Skips the LF of a CR LF pair, so "a\r\nb" gets one "\\n" and not two.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Only a missing number becomes a dash; zero is printed as "0".
std::string orDash(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : "-"; }
std::string orDash(const Text& value) { return value.empty() ? "-" : oneLine(toUtf8(value)); }

// A frame text from the session's program without its control characters
// (a line break in it would forge a log or report line); none when empty.
std::optional<std::string> frameText(const uiruntime::ChannelMap* frame, std::string_view key) {
  if (frame == nullptr) return std::nullopt;
  const uiruntime::ChannelValue* value = frame->find(key);
  if (value == nullptr || value->string() == nullptr) return std::nullopt;
  // Decoded to code points first, because U+0080 to U+009F take two bytes in UTF-8 and the same
  // byte values also occur inside ordinary characters. A filter on bytes would damage those.
  const std::u32string decoded = base::utf8_to_u32(*value->string());
  std::u32string kept;
  for (char32_t c : decoded) {
    if (c < 0x20 || (c >= 0x7f && c < 0xa0)) continue;
    kept += c;
  }
  if (kept.empty()) return std::nullopt;
  return base::u32_to_utf8(kept);
}

std::optional<std::int64_t> frameInteger(const uiruntime::ChannelMap* frame, std::string_view key) {
  if (frame == nullptr) return std::nullopt;
  const uiruntime::ChannelValue* value = frame->find(key);
  if (value == nullptr) return std::nullopt;
  // An integer may be held in either width, so both are tried; any other type counts as absent.
  if (const auto* small = value->get<std::int32_t>()) return *small;
  if (const auto* large = value->get<std::int64_t>()) return *large;
  return std::nullopt;
}

}  // namespace

std::string groupReportName(DiagnosticCheckGroup group) {
  if (group == DiagnosticCheckGroup::backgroundEdit) return "in_place_edit";
  return std::string(memberName(group));
}

std::string reportCheckId(std::string_view id) {
  // Compares the whole id, unlike reportCode(), which replaces the prefix wherever it occurs.
  if (id == "vestrel_ws") return "speech_cloud_ws";
  if (id == "bpe_replace") return "in_place_replace";
  return std::string(id);
}

std::string reportCode(std::string_view code) {
  // "bpe_timeout" becomes "in_place_timeout" and "vestrel_closed" becomes "speech_cloud_closed"; a
  // code with neither part is returned unchanged.
  return replaceAll(replaceAll(std::string(code), "bpe_", "in_place_"), "vestrel_", "speech_cloud_");
}

std::string reportMessage(std::string_view message) {
  std::string text = replaceAnyCase(std::string(message), "vestrel", "speech cloud");
  // replaceWord() matches case exactly, so the upper and lower case forms need a call each.
  // "Vestrel refused BPE" ends as "speech cloud refused in-place edit".
  text = replaceWord(std::move(text), "BPE", "in-place edit");
  return replaceWord(std::move(text), "bpe", "in-place edit");
}

std::string formatDiagnosticReport(const DiagnosticReport& report) {
  const DiagnosticReportFields& r = report.fields();
  std::string out;
  // Ends each entry with a line feed, so a value with a line break of its own would split the
  // entry; that is why free texts go through oneLine() or orDash() first.
  const auto line = [&out](std::string text) {
    out += text;
    out += '\n';
  };
  line("Ovelin Dareduziv diagnostics");
  line("runId: " + oneLine(toUtf8(r.runId)));
  line("started: " + r.startedAt.toIso8601());
  line("finished: " + r.finishedAt.toIso8601());
  line("appVersion: " + (r.appVersion.empty() ? std::string("unknown") : oneLine(toUtf8(r.appVersion))));
  line("engineVersion: " + (r.engineVersion.empty() ? std::string("unknown") : oneLine(toUtf8(r.engineVersion))));
  line("detectedProfile: " + std::string(profileWireName(r.detectedProfile)));
  line("selectedProfile: " + std::string(profileWireName(r.selectedProfile)));
  line("textAutomationMode: " + oneLine(toUtf8(r.textAutomationMode)));
  std::string groups;
  for (DiagnosticCheckGroup group : r.enabledGroups) {
    if (!groups.empty()) groups += ", ";
    groups += groupReportName(group);
  }
  line("enabledGroups: " + groups);
  line("verdict: " + std::string(memberName(r.verdict)));
  if (r.surface) {
    const DiagnosticSurfaceInfoFields& s = r.surface->fields();
    line("surface.exe: " + orDash(s.exeBasename));
    line("surface.field: " + orDash(s.controlTypeName));
    line("surface.environment: " + orDash(s.environmentLabel));
    line("surface.className: " + orDash(s.className));
    line("surface.capabilityMode: " + orDash(s.capabilityMode));
    line("surface.meditechControlId: " + orDash(s.meditechControlId));
    line("surface.textLength: " + orDash(s.textLength));
  }
  if (r.citrix) {
    line("citrix.serverVersion: " + orDash((*r.citrix)->serverVersion));
    line("citrix.pingRttMs: " + orDash((*r.citrix)->pingRttMs));
  }
  if (r.meditech) {
    line(std::string("meditech.bridgeConnected: ") + ((*r.meditech)->bridgeConnected ? "true" : "false"));
    line("meditech.extensionVersion: " + orDash((*r.meditech)->extensionVersion));
  }
  if (!r.recentDiagFrames.empty()) {
    line("recentDiagFrames:");
    // Frame fields show a missing value as "null", not as the dash used for the surface and the
    // sections after it.
    const auto orNull = [](const Text& text) { return text.empty() ? std::string("null") : oneLine(toUtf8(text)); };
    for (const DiagnosticDiagFrame& frame : r.recentDiagFrames) {
      line("  - code=" + orNull(frame->code) + " surface=" + orNull(frame->surface) +
           " operation=" + orNull(frame->operation) + " reason=" + orNull(frame->reason) +
           " winError=" + (frame->winError ? std::to_string(*frame->winError) : std::string("null")));
    }
  }
  line("checks:");
  for (const DiagnosticCheckResult& check : r.checks) {
    const DiagnosticCheckResultFields& c = check.fields();
    // Code and message appear only when present. A passed "bpe_replace" check of the
    // backgroundEdit group that took 42 ms reads "  - in_place_replace [in_place_edit] pass 42ms".
    std::string text = "  - " + reportCheckId(toUtf8(c.id)) + " [" + groupReportName(c.group) + "] " +
                       std::string(memberName(c.status));
    if (c.detailCode) text += " code=" + oneLine(reportCode(toUtf8(*c.detailCode)));
    if (!c.detailMessage.empty()) text += " msg=" + oneLine(reportMessage(toUtf8(c.detailMessage)));
    text += " " + std::to_string(c.durationMs) + "ms";
    line(std::move(text));
  }
  return out;
}

DiagnosticDiagFrame diagFrameOf(const uiruntime::ChannelMap* frame) {
  // Absent texts are stored as empty ones, which the report later prints as "null"; a null frame
  // therefore gives an entry with no content instead of an error.
  return DiagnosticDiagFrame({.code = toText(frameText(frame, "code").value_or("")),
                              .surface = toText(frameText(frame, "surface").value_or("")),
                              .operation = toText(frameText(frame, "operation").value_or("")),
                              .reason = toText(frameText(frame, "reason").value_or("")),
                              .winError = frameInteger(frame, "winError")});
}

void logBridgeDiagnostic(LoggingService& logging, const uiruntime::ChannelMap* frame) {
  const std::optional<std::string> code = frameText(frame, "code");
  const std::optional<std::string> surface = frameText(frame, "surface");
  const std::optional<std::string> operation = frameText(frame, "operation");
  const std::optional<std::string> reason = frameText(frame, "reason");
  const std::optional<std::string> detail = frameText(frame, "detail");
  const std::optional<std::int64_t> winError = frameInteger(frame, "winError");
  const std::optional<std::int64_t> dropped = frameInteger(frame, "dropped");
  LogDetails details;
  details.code = code;
  details.context.emplace_back("source", "remote");
  if (surface) details.context.emplace_back("surface", *surface);
  if (operation) details.context.emplace_back("operation", *operation);
  if (reason) details.context.emplace_back("reason", *reason);
  details.data.emplace_back("origin", std::string(kBridgeProgramName));
  if (detail) details.data.emplace_back("detail", *detail);
  if (winError) details.data.emplace_back("win_error", *winError);
  // A count of zero says nothing was lost, so it is left out of the record.
  if (dropped && *dropped > 0) details.data.emplace_back("dropped", *dropped);
  // Takes the most specific text there is: the detail, then the reason, then the code. A frame
  // with only a reason logs that reason, and one with none of the three logs "unknown".
  const std::string message = std::string(kBridgeProgramName) + " diagnostic: " +
                              (detail   ? *detail
                               : reason ? *reason
                               : code   ? *code
                                        : std::string("unknown"));
  const std::optional<std::string> severity = frameText(frame, "severity");
  // Only the exact text "error" is logged as an error; a missing or different severity becomes a
  // warning.
  if (severity == std::optional<std::string>("error")) {
    logging.error(message, kBridgeProgramName, std::move(details));
  } else {
    logging.warning(message, kBridgeProgramName, std::move(details));
  }
}

}  // namespace app

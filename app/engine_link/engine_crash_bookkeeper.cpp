#include "app/engine_link/engine_crash_bookkeeper.h"

#include <csignal>

#include "app/core/logging/logging_service.h"
#include "app/engine_link/engine_output.h"
#include "app/engine_link/log_details.h"
#include "base/json.h"
#include "base/regex.h"
#include "base/utf.h"

namespace app {

namespace {

constexpr std::string_view kTag = "EngineProcess";
// What the engine's runtime prints when it aborts on a fatal fault, and the
// header of an exception nobody caught.
constexpr std::string_view kFatalBanner = "Fatal fault: ";
constexpr std::string_view kUncaughtHeader = "terminate called after throwing";
constexpr std::string_view kEngineFailureLine = "Engine stopped after a failure";

bool contains(const std::string& line, std::string_view part) { return line.find(part) != std::string::npos; }

bool isSignalExit(std::int64_t code, std::initializer_list<int> deaths) {
  for (int signal : deaths) {
    if (code == 128 + signal) return true;
  }
  return false;
}

Outcome<Unit> unit() { return Outcome<Unit>(Unit{}); }

}  // namespace

EngineExitClass classifyEngineExit(std::int64_t code, const std::vector<std::string>& lines) {
  static const base::Regex errorLine(U"\\[(ERROR|CRITICAL)");
  for (const std::string& line : lines) {
    if (contains(line, kFatalBanner)) return EngineExitClass::fatalRuntimeError;
  }
  const std::uint32_t u = static_cast<std::uint32_t>(code);
  if ((u >= 0xC0000000u && u != 0xFFFFFFFFu) || isSignalExit(code, {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})) {
    return EngineExitClass::nativeCrash;
  }
  for (const std::string& line : lines) {
    if (contains(line, kUncaughtHeader) || contains(line, kEngineFailureLine)) {
      return EngineExitClass::unhandledException;
    }
  }
  if (code == 0) return EngineExitClass::selfInitiatedExit;
  const bool outsideEnd = code == 1 || u == 0xFFFFFFFFu || isSignalExit(code, {SIGTERM, SIGKILL, SIGHUP, SIGINT});
  if (outsideEnd) {
    bool anyError = false;
    for (const std::string& line : lines) {
      if (errorLine.search(base::utf8_to_u32(line))) anyError = true;
    }
    if (!anyError) return EngineExitClass::externalTermination;
  }
  return EngineExitClass::unknown;
}

std::string scrubPii(std::string_view line) {
  static const base::Regex email(U"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}");
  static const base::Regex ssn(U"\\b[0-9]{3}-[0-9]{2}-[0-9]{4}\\b");
  static const base::Regex longNumber(U"[0-9]{7,}");
  std::u32string text = base::utf8_to_u32(line);
  text = email.replace(text, U"[email]");
  text = ssn.replace(text, U"[ssn]");
  text = longNumber.replace(text, U"[number]");
  return base::u32_to_utf8(text);
}

std::optional<EnginePriorSessionCause> likelyPriorSessionCause(const EngineLifecycleRecord& record,
                                                               std::string_view currentVersion) {
  if (record->state == EngineLifecycleState::stopped) return std::nullopt;
  if (record->state == EngineLifecycleState::exitedUnexpectedly && record->reported) return std::nullopt;
  if (toUtf8(record->appVersion) != currentVersion) return EnginePriorSessionCause::updateInstall;
  return record->state == EngineLifecycleState::running ? EnginePriorSessionCause::appAndEngineTerminated
                                                        : EnginePriorSessionCause::engineExitUnreported;
}

EngineCrashReport buildPriorSessionReport(const EngineLifecycleRecord& record, EnginePriorSessionCause cause) {
  EngineCrashReportFields f;
  f.kind = EngineCrashKind::priorSessionUncleanExit;
  f.exitClass = record->exitClass.value_or(EngineExitClass::unknown);
  f.exitCode = record->exitCode;
  if (record->spawnedAt) {
    f.uptime = Duration::microseconds(record->updatedAt.microsecondsSinceEpoch() -
                                      record->spawnedAt->microsecondsSinceEpoch());
  }
  f.previousAppVersion = record->appVersion;
  f.likelyCause = cause;
  return EngineCrashReport(std::move(f));
}

std::string crashSummary(const EngineCrashReport& report) {
  const std::string exitClass(memberName(report->exitClass));
  if (report->kind == EngineCrashKind::unexpectedExit) {
    return "Engine exited unexpectedly (" + exitClass + ", code=" +
           (report->exitCode ? std::to_string(*report->exitCode) : std::string("null")) + ")";
  }
  return "Engine did not stop cleanly in previous session (" + exitClass + ")";
}

std::string crashReason(const EngineCrashReport& report) {
  return report->likelyCause ? std::string(wireText(*report->likelyCause)) : std::string(memberName(report->exitClass));
}

bool isExpectedCrash(const EngineCrashReport& report) {
  if (report->kind == EngineCrashKind::priorSessionUncleanExit && !report->exitCode) return true;
  return report->exitClass == EngineExitClass::externalTermination ||
         report->exitClass == EngineExitClass::selfInitiatedExit;
}

std::vector<std::pair<std::string, std::string>> crashTags(const EngineCrashReport& report) {
  std::vector<std::pair<std::string, std::string>> tags{
      {"engine_crash_kind", std::string(memberName(report->kind))},
      {"engine_exit_class", std::string(memberName(report->exitClass))}};
  if (report->exitCode) tags.emplace_back("engine_exit_code", std::to_string(*report->exitCode));
  if (report->likelyCause) tags.emplace_back("engine_likely_cause", std::string(wireText(*report->likelyCause)));
  return tags;
}

EngineCrashBookkeeper::EngineCrashBookkeeper(EngineLifecycleJournal& journal, EngineCrashReportSender& sender,
                                             LoggingService& logging, std::string appVersion,
                                             std::function<TimePoint()> now)
    : journal_(journal), sender_(sender), logging_(logging), app_version_(std::move(appVersion)), now_(std::move(now)) {}

void EngineCrashBookkeeper::logReport(const EngineCrashReport& report, std::string_view code) {
  logging_.warning(crashSummary(report), kTag,
                   logDetails(std::string(code), {{"reason", crashReason(report)}}, {{"report", toJson(report).dump()}}));
}

void EngineCrashBookkeeper::captureOutputLine(std::string_view stream, std::string_view line, bool fromStderr) {
  // These engine modules may log dictated text.
  static const base::Regex dictatedText([] {
    std::u32string pattern = U"\\]";
    pattern += base::kWhitespaceClass;
    pattern +=
        U"+corvane\\.(post_edit|commit_postprocessor|pre_inject_formatter|turn_reconcile_merge|pending_buffer_manager|"
        U"stt_sync|formatter|text_provenance|phonetic|voice_commands|commit_emit_gate|dispatch_scheduler|"
        U"llm_https_spellcheck|vestrel_llm_client|stt_ws_pre_inject)";
    return pattern;
  }());
  const EngineChildProcessLogLevel level = engineLogLevelOf(line, fromStderr);
  if (level != EngineChildProcessLogLevel::warning && level != EngineChildProcessLogLevel::error) return;
  if (dictatedText.search(base::utf8_to_u32(line))) return;
  tail_.push_back(std::string(stream) + " " + std::string(line));
  while (tail_.size() > kTailLines) tail_.pop_front();
}

Outcome<Unit> EngineCrashBookkeeper::recordSpawn(std::int64_t pid) {
  tail_.clear();
  const TimePoint now = now_();
  spawned_at_ = now;
  spawned_pid_ = pid;
  return journal_.write(EngineLifecycleRecord({.state = EngineLifecycleState::running,
                                               .appVersion = toText(app_version_),
                                               .updatedAt = now,
                                               .pid = pid,
                                               .spawnedAt = now,
                                               .exitCode = std::nullopt,
                                               .exitClass = std::nullopt,
                                               .reported = false}));
}

QCoro::Task<Outcome<Unit>> EngineCrashBookkeeper::recordUnexpectedExit(std::int64_t code, std::int64_t restartCount,
                                                                       bool wasReady) {
  std::vector<std::string> lines;
  for (const std::string& entry : tail_) lines.push_back(scrubPii(entry));
  EngineCrashReportFields f;
  f.kind = EngineCrashKind::unexpectedExit;
  f.exitClass = classifyEngineExit(code, lines);
  f.exitCode = code;
  if (spawned_at_) {
    f.uptime = Duration::microseconds(now_().microsecondsSinceEpoch() - spawned_at_->microsecondsSinceEpoch());
  }
  f.wasReady = wasReady;
  f.restartCount = restartCount;
  f.outputTail = List<Text>([&] {
    std::vector<Text> texts;
    for (const std::string& line : lines) texts.push_back(toText(line));
    return texts;
  }());
  const EngineCrashReport report(std::move(f));
  logReport(report, "engine_crashed_unexpected");
  Outcome<EngineLifecycleRecord> updated =
      journal_.update(EngineLifecycleState::exitedUnexpectedly, code, report->exitClass, spawned_at_);
  if (!updated.ok()) co_return updated.failurePtr();
  auto sending = sender_.send(report);
  Outcome<Unit> sent = co_await sending;
  if (!sent.ok()) co_return sent;
  // Marked reported only while the journal still holds this exit: a restart
  // may have spawned a new engine meanwhile.
  Outcome<std::optional<EngineLifecycleRecord>> current = journal_.read();
  if (!current.ok()) co_return current.failurePtr();
  const EngineLifecycleRecord& written = updated.value();
  if (!current.value() || (*current.value())->pid != written->pid ||
      (*current.value())->spawnedAt != written->spawnedAt ||
      (*current.value())->state != EngineLifecycleState::exitedUnexpectedly) {
    co_return unit();
  }
  EngineLifecycleRecordFields reported = current.value()->fields();
  reported.reported = true;
  co_return journal_.write(EngineLifecycleRecord(std::move(reported)));
}

Outcome<Unit> EngineCrashBookkeeper::recordStopped() {
  Outcome<EngineLifecycleRecord> updated =
      journal_.update(EngineLifecycleState::stopped, std::nullopt, std::nullopt, spawned_at_);
  if (!updated.ok()) return updated.failurePtr();
  return unit();
}

QCoro::Task<Outcome<Unit>> EngineCrashBookkeeper::checkPriorSession() {
  if (prior_checked_) co_return unit();
  prior_checked_ = true;
  Outcome<std::optional<EngineLifecycleRecord>> record = journal_.read();
  if (!record.ok()) co_return record.failurePtr();
  Outcome<Unit> cleared = journal_.clear();
  if (!cleared.ok()) co_return cleared;
  if (!record.value()) co_return unit();
  const std::optional<EnginePriorSessionCause> cause = likelyPriorSessionCause(*record.value(), app_version_);
  if (!cause) co_return unit();
  const EngineCrashReport report = buildPriorSessionReport(*record.value(), *cause);
  logReport(report, "engine_prior_session_unclean_exit");
  auto sending = sender_.send(report);
  Outcome<Unit> sent = co_await sending;
  co_return sent;
}

}  // namespace app

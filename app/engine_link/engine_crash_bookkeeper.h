#pragma once
// EngineCrashBookkeeper: the engine's exits as the app records them. It
// keeps the last warning and error lines of the engine's output, classes an
// exit, reports it, and keeps the lifecycle journal, so that an unclean end
// of one app run is reported at the next.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/engine_link/engine_crash_reporter.h"
#include "app/engine_link/engine_lifecycle_journal.h"
#include "app/store/records/engine_crash_records.h"

namespace app {

class LoggingService;

// The class of an exit from its code and the scrubbed output tail. A death
// by signal arrives as 128 + the signal.
EngineExitClass classifyEngineExit(std::int64_t code, const std::vector<std::string>& lines);

// E-mail addresses, social-security-number patterns and numbers of seven
// or more digits replaced.
std::string scrubPii(std::string_view line);

std::optional<EnginePriorSessionCause> likelyPriorSessionCause(const EngineLifecycleRecord& record,
                                                               std::string_view currentVersion);
EngineCrashReport buildPriorSessionReport(const EngineLifecycleRecord& record, EnginePriorSessionCause cause);

// "Engine exited unexpectedly (<class>, code=<code>)" and the like.
std::string crashSummary(const EngineCrashReport& report);
// The likely cause's wire text, else the exit class's name.
std::string crashReason(const EngineCrashReport& report);
// An end nobody need look into: a prior session's unclean end with no exit
// code, or an exit the engine itself or the system chose.
bool isExpectedCrash(const EngineCrashReport& report);
// "engine_crash_kind" and "engine_exit_class" by member name, then
// "engine_exit_code" and "engine_likely_cause" when the report has them.
std::vector<std::pair<std::string, std::string>> crashTags(const EngineCrashReport& report);

class EngineCrashBookkeeper {
 public:
  static constexpr std::size_t kTailLines = 40;

  EngineCrashBookkeeper(EngineLifecycleJournal& journal, EngineCrashReportSender& sender, LoggingService& logging,
                        std::string appVersion, std::function<TimePoint()> now);

  QCoro::Task<Outcome<Unit>> checkPriorSession();
  Outcome<Unit> recordSpawn(std::int64_t pid);
  void captureOutputLine(std::string_view stream, std::string_view line, bool fromStderr);
  QCoro::Task<Outcome<Unit>> recordUnexpectedExit(std::int64_t code, std::int64_t restartCount, bool wasReady);
  Outcome<Unit> recordStopped();

  const std::deque<std::string>& tail() const { return tail_; }

 private:
  void logReport(const EngineCrashReport& report, std::string_view code);

  EngineLifecycleJournal& journal_;
  EngineCrashReportSender& sender_;
  LoggingService& logging_;
  std::string app_version_;
  std::function<TimePoint()> now_;
  std::deque<std::string> tail_;
  std::optional<TimePoint> spawned_at_;
  std::optional<std::int64_t> spawned_pid_;
  bool prior_checked_ = false;
};

}  // namespace app

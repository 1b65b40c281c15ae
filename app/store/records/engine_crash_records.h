#pragma once
// The engine's crash reports and lifecycle journal (built by the engine
// process supervisor) and the identity the app hands to the engine for its
// own crash reports.
#include <cstdint>
#include <optional>

#include "app/store/enums/engine_enums.h"
#include "app/store/records/record.h"
#include "base/json_fwd.h"

namespace app {

// One report about an unexpected engine exit or an unclean end of the
// previous session.
struct EngineCrashReportFields {
  EngineCrashKind kind = EngineCrashKind::unexpectedExit;
  EngineExitClass exitClass = EngineExitClass::unknown;
  std::optional<std::int64_t> exitCode{};
  // How long the engine process ran.
  std::optional<Duration> uptime{};
  // The engine had become ready before it exited.
  bool wasReady = false;
  std::optional<std::int64_t> restartCount{};
  // The last lines of the engine's output.
  List<Text> outputTail{};
  std::optional<Text> previousAppVersion{};
  [[no_unique_address]] FixedText<kAppVersion> currentAppVersion{};
  std::optional<EnginePriorSessionCause> likelyCause{};
};
APP_RECORD(EngineCrashReport, kind, exitClass, exitCode, uptime, wasReady, restartCount, outputTail,
           previousAppVersion, currentAppVersion, likelyCause);

// The JSON form of a crash report: the kind and exit class by member name,
// the uptime in whole seconds, the cause by its wire text, null for what is
// absent.
base::Json toJson(const EngineCrashReport& report);

inline constexpr TextLiteral kCrashReportRelease = U"ovelin_dareduziv@0.6.82";

// The identity values the app hands to the engine for its own crash
// reports. The crash-report endpoint address (a public key, the ingest host
// and the project) comes from the installation settings; it prints in the
// string form like any field, and no log line takes the record.
struct EngineCrashReportingIdentityFields {
  Text dsn{};
  Text environment{};
  [[no_unique_address]] FixedText<kCrashReportRelease> release{};
  [[no_unique_address]] FixedText<kAppVersion> appVersion{};
  std::optional<Text> deviceId{};
  // The signed-in account.
  std::optional<std::int64_t> tarvikAccountId{};
};
APP_RECORD(EngineCrashReportingIdentity, dsn, environment, release, appVersion, deviceId, tarvikAccountId);

// The engine lifecycle journal kept in engine_lifecycle.json.
struct EngineLifecycleRecordFields {
  EngineLifecycleState state = EngineLifecycleState::stopped;
  Text appVersion{};
  TimePoint updatedAt{};
  std::optional<std::int64_t> pid{};
  std::optional<TimePoint> spawnedAt{};
  std::optional<std::int64_t> exitCode{};
  std::optional<EngineExitClass> exitClass{};
  // The exit has been reported.
  bool reported = false;
};
APP_RECORD(EngineLifecycleRecord, state, appVersion, updatedAt, pid, spawnedAt, exitCode, exitClass, reported);

// All eight keys of the journal in order, null where a value is absent;
// times as ISO-8601 text.
base::Json toJson(const EngineLifecycleRecord& record);

}  // namespace app

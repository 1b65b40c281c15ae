#pragma once
// The system check: its probes' results, the run's state and the finished
// report that the user copies.
#include <cstdint>
#include <optional>

#include "app/store/enums/ehr_enums.h"
#include "app/store/records/record.h"
#include "base/json_fwd.h"

namespace app {

// The result of one probe.
struct DiagnosticCheckResultFields {
  // The probe's id.
  Text id{};
  DiagnosticCheckGroup group = DiagnosticCheckGroup::connection;
  DiagnosticCheckStatus status = DiagnosticCheckStatus::skipped;
  std::int64_t durationMs = 0;
  // A snake_case reason.
  std::optional<Text> detailCode{};
  Text detailMessage{};
  // The probe's measurements, such as extension_version.
  JsonMap metrics{};
};
APP_RECORD(DiagnosticCheckResult, id, group, status, durationMs, detailCode, detailMessage, metrics);

// The parts of a focus key.
struct DiagnosticFocusKeyPartsFields {
  Text controlTypeId{};
  Text className{};
  bool isMeditech = false;
  std::optional<Text> meditechControlId{};
};
APP_RECORD(DiagnosticFocusKeyParts, controlTypeId, className, isMeditech, meditechControlId);

// The focused field as the report shows it.
struct DiagnosticSurfaceInfoFields {
  Text exeBasename{};
  Text controlTypeName{};
  Text className{};
  Text capabilityMode{};
  Text environmentLabel{};
  Text meditechControlId{};
  std::optional<std::int64_t> textLength{};
};
APP_RECORD(DiagnosticSurfaceInfo, exeBasename, controlTypeName, className, capabilityMode, environmentLabel,
           meditechControlId, textLength);

// The remote-session side as the report shows it.
struct DiagnosticCitrixInfoFields {
  Text serverVersion{};
  std::optional<std::int64_t> pingRttMs{};
};
APP_RECORD(DiagnosticCitrixInfo, serverVersion, pingRttMs);

// The MEDITECH bridge as the report shows it.
struct DiagnosticMeditechInfoFields {
  bool bridgeConnected = false;
  std::optional<std::int64_t> extensionVersion{};
};
APP_RECORD(DiagnosticMeditechInfo, bridgeConnected, extensionVersion);

// A diagnostic frame reported by the native or remote-session side.
struct DiagnosticDiagFrameFields {
  Text code{};
  Text surface{};
  Text operation{};
  Text reason{};
  // The Windows error code.
  std::optional<std::int64_t> winError{};
};
APP_RECORD(DiagnosticDiagFrame, code, surface, operation, reason, winError);

// The finished report of one run.
struct DiagnosticReportFields {
  Text runId{};
  TimePoint startedAt{};
  TimePoint finishedAt{};
  Text appVersion{};
  Text engineVersion{};
  DiagnosticProfile detectedProfile = DiagnosticProfile::local;
  DiagnosticProfile selectedProfile = DiagnosticProfile::local;
  Set<DiagnosticCheckGroup> enabledGroups{};
  Text textAutomationMode{};
  std::optional<DiagnosticSurfaceInfo> surface{};
  std::optional<DiagnosticCitrixInfo> citrix{};
  std::optional<DiagnosticMeditechInfo> meditech{};
  List<DiagnosticDiagFrame> recentDiagFrames{};
  List<DiagnosticCheckResult> checks{};
  DiagnosticVerdict verdict = DiagnosticVerdict::incomplete;
};
APP_RECORD(DiagnosticReport, runId, startedAt, finishedAt, appVersion, engineVersion, detectedProfile,
           selectedProfile, enabledGroups, textAutomationMode, surface, citrix, meditech, recentDiagFrames, checks,
           verdict);

// The report as the user copies it: the run's figures, the optional parts
// only when present, and one entry per check (its detail code only when it
// has one). The frames, the detail messages and the metrics stay out.
base::Json toJson(const DiagnosticReport& report);

// The counts of a run.
struct DiagnosticResultSummaryFields {
  std::int64_t passed = 0;
  std::int64_t warned = 0;
  std::int64_t failed = 0;
  std::int64_t skipped = 0;
};
APP_RECORD(DiagnosticResultSummary, passed, warned, failed, skipped);

// How a run was asked for.
struct DiagnosticRunConfigFields {
  DiagnosticProfile selectedProfile = DiagnosticProfile::local;
  DiagnosticProfile detectedProfile = DiagnosticProfile::local;
  Set<DiagnosticCheckGroup> enabledGroups{};
};
APP_RECORD(DiagnosticRunConfig, selectedProfile, detectedProfile, enabledGroups);

// The focused field as the probes see it.
struct DiagnosticFieldSurfaceSnapshotFields {
  bool hasFocusedField = false;
  Text exeBasename{};
  Text controlTypeName{};
  Text className{};
  Text capabilityMode{};
  std::optional<std::int64_t> caretPosition{};
  std::optional<std::int64_t> textLength{};
  Text meditechControlId{};
  Text environmentLabel{};
};
APP_RECORD(DiagnosticFieldSurfaceSnapshot, hasFocusedField, exeBasename, controlTypeName, className, capabilityMode,
           caretPosition, textLength, meditechControlId, environmentLabel);

// The state of the system-check screen during a run.
struct DiagnosticRunStateFields {
  DiagnosticRunPhase phase = DiagnosticRunPhase::idle;
  bool connectionPassed = false;
  bool meditechControlDetected = false;
  bool userForcedFocusContinue = false;
  bool isSyncingDatasource = false;
  bool hasSavedExternalFocus = false;
  // The field that the user focused for the test.
  std::optional<DiagnosticFieldSurfaceSnapshot> rememberedSurface{};
  List<DiagnosticCheckResult> results{};
  // Present once the run is complete.
  std::optional<DiagnosticReport> report{};
  std::optional<Text> activeCheckId{};
  std::optional<Text> errorMessage{};
};
APP_RECORD(DiagnosticRunState, phase, connectionPassed, meditechControlDetected, userForcedFocusContinue,
           isSyncingDatasource, hasSavedExternalFocus, rememberedSurface, results, report, activeCheckId,
           errorMessage);

// The engine probe.
struct DiagnosticEngineProbeResultFields {
  bool processRunning = false;
  bool wsReachable = false;
  std::int64_t wsPort = 0;
  std::optional<std::int64_t> pid{};
};
APP_RECORD(DiagnosticEngineProbeResult, processRunning, wsReachable, wsPort, pid);

// The update probe.
struct DiagnosticUpdateProbeResultFields {
  [[no_unique_address]] FixedBool<true> vestrelReachable{};
  Text status{};
  Text currentVersion{};
  Text availableVersion{};
  Text reasonCode{};
};
APP_RECORD(DiagnosticUpdateProbeResult, vestrelReachable, status, currentVersion, availableVersion, reasonCode);

// Which targets are reachable.
struct DiagnosticAvailabilitySignalsFields {
  bool citrixPipeAvailable = false;
  bool citrixConnected = false;
  bool meditechBridgeConnected = false;
  bool meditechControlFocused = false;
  Text textAutomationModeLabel{};
};
APP_RECORD(DiagnosticAvailabilitySignals, citrixPipeAvailable, citrixConnected, meditechBridgeConnected,
           meditechControlFocused, textAutomationModeLabel);

struct DiagnosticCitrixTransportSnapshotFields {
  bool pipeAvailable = false;
  bool connected = false;
  std::optional<Text> serverVersion{};
  std::optional<std::int64_t> pingRttMs{};
};
APP_RECORD(DiagnosticCitrixTransportSnapshot, pipeAvailable, connected, serverVersion, pingRttMs);

struct DiagnosticMeditechTransportSnapshotFields {
  bool bridgeConnected = false;
  std::optional<std::int64_t> extensionVersion{};
  bool controlIdPresent = false;
};
APP_RECORD(DiagnosticMeditechTransportSnapshot, bridgeConnected, extensionVersion, controlIdPresent);

struct DiagnosticAppHealthSnapshotFields {
  Text appVersion{};
  bool engineRunning = false;
  Text engineVersion{};
  bool micPresent = false;
  bool networkConnected = false;
};
APP_RECORD(DiagnosticAppHealthSnapshot, appVersion, engineRunning, engineVersion, micPresent, networkConnected);

// The probe of the backend proxy's WebSocket.
struct DiagnosticVestrelWsProbeResultFields {
  bool reachable = false;
  bool handshakeAccepted = false;
  Text detailMessage{};
};
APP_RECORD(DiagnosticVestrelWsProbeResult, reachable, handshakeAccepted, detailMessage);

// The result of a test write into the focused field.
struct DiagnosticFieldMutationResultFields {
  bool success = false;
  Text detailCode{};
  Text detailMessage{};
  std::optional<std::int64_t> caretPosition{};
  // The test marker was read back.
  std::optional<bool> markerFound{};
  // How much the field's length changed.
  std::optional<std::int64_t> lengthDelta{};
};
APP_RECORD(DiagnosticFieldMutationResult, success, detailCode, detailMessage, caretPosition, markerFound,
           lengthDelta);

}  // namespace app

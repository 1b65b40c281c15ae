#pragma once
// The update client's records: the backend's resolve request and reply, the
// app's reading of it, offered and downloaded updates, the machine's update
// policy and the updater service's replies.
#include <cstdint>
#include <optional>
#include <variant>

#include "app/store/enums/update_enums.h"
#include "app/store/records/record.h"
#include "base/json_fwd.h"

namespace app {

// Body of the update resolve request to the backend.
struct DesktopUpdateResolveRequestDtoFields {
  [[no_unique_address]] FixedInt<1> schemaVersion{};
  [[no_unique_address]] FixedText<U"LINUX"> platform{};
  Text channel{};
  Text installType{};
  std::optional<Text> currentVersion{};
  std::optional<Text> installationUuid{};
  std::optional<bool> autoUpdateEnabled{};
  // "NONE", "SERVICE" or "USER"; none without an install layout.
  std::optional<Text> updaterMode{};
  std::optional<Text> updaterServiceVersion{};
};
APP_RECORD(DesktopUpdateResolveRequestDto, schemaVersion, platform, channel, installType, currentVersion,
           installationUuid, autoUpdateEnabled, updaterMode, updaterServiceVersion);

// All nine keys in order, null where a value is absent.
base::Json toJson(const DesktopUpdateResolveRequestDto& request);

// The backend's reply to the resolve request.
struct DesktopUpdateResolveDecisionDtoFields {
  DesktopUpdateActionDto action = DesktopUpdateActionDto::unknown;
  DesktopUpdateReasonCodeDto reasonCode = DesktopUpdateReasonCodeDto::unknown;
  std::optional<Text> policyId{};
  std::optional<Text> targetVersion{};
  std::optional<Text> minimumVersion{};
  std::optional<TimePoint> graceDeadlineAt{};
  std::optional<Text> userMessage{};
  std::optional<Text> releaseNotes{};
  std::optional<Text> downloadUrl{};
  std::optional<Text> sha256{};
  std::int64_t retryAfterSeconds = 900;
};
APP_RECORD(DesktopUpdateResolveDecisionDto, action, reasonCode, policyId, targetVersion, minimumVersion,
           graceDeadlineAt, userMessage, releaseNotes, downloadUrl, sha256, retryAfterSeconds);

// The same eleven keys in order; the enumerations by their wire texts, the
// time as ISO-8601 text or null.
base::Json toJson(const DesktopUpdateResolveDecisionDto& decision);

// A downloadable installer.
struct UpdateArtifactFields {
  Text version{};
  Text downloadUrl{};
  // The installer's SHA-256 digest as hex text.
  Text sha256{};
  Text releaseNotes{};
};
APP_RECORD(UpdateArtifact, version, downloadUrl, sha256, releaseNotes);

// An update that the updater service is asked to stage.
struct StageTargetFields {
  Text version{};
  StageUrgency urgency = StageUrgency::eager;
  std::optional<UpdateArtifact> artifact{};
};
APP_RECORD(StageTarget, version, urgency, artifact);

// The app's reading of a resolve reply.
struct UpdateDecisionUpToDateFields {
  UpdateReasonCode reasonCode = UpdateReasonCode::unknown;
  Text policyId{};
  std::int64_t retryAfterSeconds = 0;
};
APP_RECORD_NAMED(UpdateDecisionUpToDate, "UpdateDecision.upToDate", reasonCode, policyId, retryAfterSeconds);
struct UpdateDecisionOptionalUpdateFields {
  UpdateReasonCode reasonCode = UpdateReasonCode::unknown;
  UpdateArtifact artifact{};
  Text userMessage{};
  Text policyId{};
  std::int64_t retryAfterSeconds = 0;
};
APP_RECORD_NAMED(UpdateDecisionOptionalUpdate, "UpdateDecision.optionalUpdate", reasonCode, artifact, userMessage,
                 policyId, retryAfterSeconds);
struct UpdateDecisionRequiredUpdateFields {
  UpdateReasonCode reasonCode = UpdateReasonCode::unknown;
  UpdateArtifact artifact{};
  Text userMessage{};
  Text policyId{};
  std::optional<Text> minimumVersion{};
  std::optional<TimePoint> graceDeadlineAt{};
  std::int64_t retryAfterSeconds = 0;
};
APP_RECORD_NAMED(UpdateDecisionRequiredUpdate, "UpdateDecision.requiredUpdate", reasonCode, artifact, userMessage,
                 policyId, minimumVersion, graceDeadlineAt, retryAfterSeconds);
struct UpdateDecisionManagedFields {
  UpdateReasonCode reasonCode = UpdateReasonCode::unknown;
  Text userMessage{};
  Text policyId{};
  Text targetVersion{};
  std::optional<Text> minimumVersion{};
  std::int64_t retryAfterSeconds = 0;
};
APP_RECORD_NAMED(UpdateDecisionManaged, "UpdateDecision.managed", reasonCode, userMessage, policyId, targetVersion,
                 minimumVersion, retryAfterSeconds);
using UpdateDecision = std::variant<UpdateDecisionUpToDate, UpdateDecisionOptionalUpdate,
                                    UpdateDecisionRequiredUpdate, UpdateDecisionManaged>;

// The last decision that was fetched successfully.
struct UpdateDecisionStateFields {
  UpdateDecision lastSuccessful{};
  std::optional<TimePoint> fetchedAt{};
};
APP_RECORD(UpdateDecisionState, lastSuccessful, fetchedAt);

// An offered update.
struct UpdateInfoFields {
  Text version{};
  Text downloadUrl{};
  Text sha256{};
  // Bytes.
  std::int64_t size = 0;
  std::optional<Text> releaseNotes{};
  bool isCritical = false;
  std::optional<Text> minimumVersion{};
};
APP_RECORD(UpdateInfo, version, downloadUrl, sha256, size, releaseNotes, isCritical, minimumVersion);

// The result of one update check.
struct UpdateCheckResultFields {
  bool updateAvailable = false;
  std::optional<UpdateInfo> updateInfo{};
  Text currentVersion{};
  std::optional<Text> latestVersion{};
  std::optional<Text> error{};
  bool isManagedUpdateRequired = false;
};
APP_RECORD(UpdateCheckResult, updateAvailable, updateInfo, currentVersion, latestVersion, error,
           isManagedUpdateRequired);

// A downloaded update waiting to be installed.
struct PendingUpdateFields {
  UpdateInfo updateInfo{};
  // The downloaded installer file.
  Text installerPath{};
  TimePoint downloadedAt{};
};
APP_RECORD(PendingUpdate, updateInfo, installerPath, downloadedAt);

// The machine's update policy.
struct UpdatePolicyFields {
  bool autoUpdateEnabled = false;
  bool isEnterpriseInstall = false;
  std::optional<Text> updateChannel{};
  bool updaterServiceDisabled = false;
};
APP_RECORD(UpdatePolicy, autoUpdateEnabled, isEnterpriseInstall, updateChannel, updaterServiceDisabled);

// The updater service's status.
struct UpdaterStatusFields {
  UpdaterStage stage = UpdaterStage::idle;
  std::optional<Text> targetVersion{};
  std::optional<Text> failureCode{};
  Text updaterVersion{};
  // In UTC.
  std::optional<TimePoint> updatedAt{};
};
APP_RECORD(UpdaterStatus, stage, targetVersion, failureCode, updaterVersion, updatedAt);

// One reply of the updater service pipe.
struct UpdaterServiceReplyFields {
  bool isAccepted = false;
  std::optional<Text> error{};
  std::optional<UpdaterStatus> status{};
  std::optional<UpdaterServiceDecision> decision{};
};
APP_RECORD(UpdaterServiceReply, isAccepted, error, status, decision);

// A download's bytes received and expected. No value equality: a record
// that holds one compares it by identity.
struct DownloadProgressFields {
  static constexpr bool kValueEquality = false;
  std::int64_t bytesReceived = 0;
  std::int64_t bytesExpected = 0;
};
APP_RECORD(DownloadProgress, bytesReceived, bytesExpected);

}  // namespace app

#pragma once
// The update flow and the update screens: the outcome of a check the user
// started, the flow's state, the home screen's banner and what gates a
// required update.
#include <cstdint>
#include <optional>
#include <variant>

#include "app/store/records/failure.h"
#include "app/store/records/update_records.h"

namespace app {

// The result of an update check that the user started.
struct ManualUpdateCheckOutcomeUpToDateFields {
  std::optional<Text> currentVersion{};
};
APP_RECORD_NAMED(ManualUpdateCheckOutcomeUpToDate, "ManualUpdateCheckOutcome.upToDate", currentVersion);
struct ManualUpdateCheckOutcomeDownloadStartedFields {
  UpdateInfo updateInfo{};
};
APP_RECORD_NAMED(ManualUpdateCheckOutcomeDownloadStarted, "ManualUpdateCheckOutcome.downloadStarted", updateInfo);
struct ManualUpdateCheckOutcomeReadyToInstallFields {
  PendingUpdate pendingUpdate{};
};
APP_RECORD_NAMED(ManualUpdateCheckOutcomeReadyToInstall, "ManualUpdateCheckOutcome.readyToInstall", pendingUpdate);
struct ManualUpdateCheckOutcomeInstallingInBackgroundFields {
  std::optional<Text> version{};
};
APP_RECORD_NAMED(ManualUpdateCheckOutcomeInstallingInBackground, "ManualUpdateCheckOutcome.installingInBackground",
                 version);
struct ManualUpdateCheckOutcomeReadyToRelaunchFields {
  Text version{};
};
APP_RECORD_NAMED(ManualUpdateCheckOutcomeReadyToRelaunch, "ManualUpdateCheckOutcome.readyToRelaunch", version);
struct ManualUpdateCheckOutcomeRequiredUpdateFields {
  UpdateInfo updateInfo{};
};
APP_RECORD_NAMED(ManualUpdateCheckOutcomeRequiredUpdate, "ManualUpdateCheckOutcome.requiredUpdate", updateInfo);
struct ManualUpdateCheckOutcomeManagedFields {
  std::optional<Text> userMessage{};
};
APP_RECORD_NAMED(ManualUpdateCheckOutcomeManaged, "ManualUpdateCheckOutcome.managed", userMessage);
// Equal only when both hold the same failure object.
struct ManualUpdateCheckOutcomeFailedFields {
  Shared<Failure> failure{};
};
APP_RECORD_NAMED(ManualUpdateCheckOutcomeFailed, "ManualUpdateCheckOutcome.failed", failure);
using ManualUpdateCheckOutcome =
    std::variant<ManualUpdateCheckOutcomeUpToDate, ManualUpdateCheckOutcomeDownloadStarted,
                 ManualUpdateCheckOutcomeReadyToInstall, ManualUpdateCheckOutcomeInstallingInBackground,
                 ManualUpdateCheckOutcomeReadyToRelaunch, ManualUpdateCheckOutcomeRequiredUpdate,
                 ManualUpdateCheckOutcomeManaged, ManualUpdateCheckOutcomeFailed>;

// The state of the update flow.
struct UpdateFlowStateIdleFields {};
APP_RECORD_NAMED(UpdateFlowStateIdle, "UpdateFlowState.idle");
struct UpdateFlowStateCheckingFields {};
APP_RECORD_NAMED(UpdateFlowStateChecking, "UpdateFlowState.checking");
// Equal only when both hold the same progress object.
struct UpdateFlowStateDownloadingFields {
  UpdateInfo updateInfo{};
  Shared<DownloadProgress> progress{};
};
APP_RECORD_NAMED(UpdateFlowStateDownloading, "UpdateFlowState.downloading", updateInfo, progress);
struct UpdateFlowStateReadyFields {
  PendingUpdate pendingUpdate{};
};
APP_RECORD_NAMED(UpdateFlowStateReady, "UpdateFlowState.ready", pendingUpdate);
struct UpdateFlowStateManagedFields {
  UpdateReasonCode reasonCode = UpdateReasonCode::unknown;
  Text userMessage{};
  bool isEnterpriseInstall = false;
  bool isBlocking = false;
};
APP_RECORD_NAMED(UpdateFlowStateManaged, "UpdateFlowState.managed", reasonCode, userMessage, isEnterpriseInstall,
                 isBlocking);
struct UpdateFlowStateInstallingFields {
  PendingUpdate pendingUpdate{};
};
APP_RECORD_NAMED(UpdateFlowStateInstalling, "UpdateFlowState.installing", pendingUpdate);
struct UpdateFlowStateFailedFields {
  Text message{};
  std::optional<UpdateInfo> updateInfo{};
  std::optional<PendingUpdate> pendingUpdate{};
  std::optional<StageTarget> stageTarget{};
};
APP_RECORD_NAMED(UpdateFlowStateFailed, "UpdateFlowState.failed", message, updateInfo, pendingUpdate, stageTarget);
struct UpdateFlowStateStagingFields {
  StageTarget target{};
  std::optional<TimePoint> startedAt{};
};
APP_RECORD_NAMED(UpdateFlowStateStaging, "UpdateFlowState.staging", target, startedAt);
struct UpdateFlowStateStagedFields {
  Text version{};
};
APP_RECORD_NAMED(UpdateFlowStateStaged, "UpdateFlowState.staged", version);
struct UpdateFlowStateDownloadBlockedFields {
  StageTarget target{};
  std::optional<Text> failureCode{};
  TimePoint retryStartedAt{};
};
APP_RECORD_NAMED(UpdateFlowStateDownloadBlocked, "UpdateFlowState.downloadBlocked", target, failureCode,
                 retryStartedAt);
using UpdateFlowState =
    std::variant<UpdateFlowStateIdle, UpdateFlowStateChecking, UpdateFlowStateDownloading, UpdateFlowStateReady,
                 UpdateFlowStateManaged, UpdateFlowStateInstalling, UpdateFlowStateFailed, UpdateFlowStateStaging,
                 UpdateFlowStateStaged, UpdateFlowStateDownloadBlocked>;

// Whether the user may update.
struct UpdateAuthorizationAllowedFields {};
APP_RECORD_NAMED(UpdateAuthorizationAllowed, "UpdateAuthorization.allowed");
struct UpdateAuthorizationDeniedFields {
  [[no_unique_address]] FixedText<U"Updates are managed by your organization."> denialMessage{};
};
APP_RECORD_NAMED(UpdateAuthorizationDenied, "UpdateAuthorization.denied", denialMessage);
using UpdateAuthorization = std::variant<UpdateAuthorizationAllowed, UpdateAuthorizationDenied>;

// What the home screen's update banner shows.
struct HomeUpdateBannerModelNoneFields {};
APP_RECORD_NAMED(HomeUpdateBannerModelNone, "HomeUpdateBannerModel.none");
struct HomeUpdateBannerModelRequiredUpdateFields {
  std::optional<Text> message{};
  UpdateInfo updateInfo{};
};
APP_RECORD_NAMED(HomeUpdateBannerModelRequiredUpdate, "HomeUpdateBannerModel.requiredUpdate", message, updateInfo);
struct HomeUpdateBannerModelManagedFields {
  std::optional<Text> message{};
  [[no_unique_address]] FixedBool<true> isBlocking{};
};
APP_RECORD_NAMED(HomeUpdateBannerModelManaged, "HomeUpdateBannerModel.managed", message, isBlocking);
struct HomeUpdateBannerModelReadyToInstallFields {
  PendingUpdate pendingUpdate{};
};
APP_RECORD_NAMED(HomeUpdateBannerModelReadyToInstall, "HomeUpdateBannerModel.readyToInstall", pendingUpdate);
struct HomeUpdateBannerModelFailureFields {
  Text message{};
};
APP_RECORD_NAMED(HomeUpdateBannerModelFailure, "HomeUpdateBannerModel.failure", message);
struct HomeUpdateBannerModelReadyToRelaunchFields {
  Text message{};
  Text version{};
  bool isRequired = false;
};
APP_RECORD_NAMED(HomeUpdateBannerModelReadyToRelaunch, "HomeUpdateBannerModel.readyToRelaunch", message, version,
                 isRequired);
struct HomeUpdateBannerModelInstallingRequiredFields {
  [[no_unique_address]] FixedText<
      U"Installing required update\u2026 Ovelin Dareduziv will restart automatically when it is ready.">
      message{};
};
APP_RECORD_NAMED(HomeUpdateBannerModelInstallingRequired, "HomeUpdateBannerModel.installingRequired", message);
using HomeUpdateBannerModel =
    std::variant<HomeUpdateBannerModelNone, HomeUpdateBannerModelRequiredUpdate, HomeUpdateBannerModelManaged,
                 HomeUpdateBannerModelReadyToInstall, HomeUpdateBannerModelFailure,
                 HomeUpdateBannerModelReadyToRelaunch, HomeUpdateBannerModelInstallingRequired>;

// The versions for which the user dismissed a banner.
struct HomeBannerDismissalsFields {
  std::optional<Text> dismissedReadyVersion{};
  std::optional<Text> dismissedRequiredVersion{};
  std::optional<Text> dismissedRelaunchVersion{};
};
APP_RECORD(HomeBannerDismissals, dismissedReadyVersion, dismissedRequiredVersion, dismissedRelaunchVersion);

struct RelaunchActivityFields {
  bool isRelaunching = false;
  // Relaunches that did not complete.
  std::int64_t stalledRelaunches = 0;
};
APP_RECORD(RelaunchActivity, isRelaunching, stalledRelaunches);

struct UpdateCheckActivityFields {
  bool isChecking = false;
  std::optional<TimePoint> lastCheckAt{};
};
APP_RECORD(UpdateCheckActivity, isChecking, lastCheckAt);

// A required update that the app has to act on, derived from the last
// decision: a required update, or a managed install below the minimum
// version.
struct RequiredUpdateGateRequiredUpdateFields {
  UpdateDecisionRequiredUpdate updateDecision{};
};
APP_RECORD_NAMED(RequiredUpdateGateRequiredUpdate, "RequiredUpdateGate.requiredUpdate", updateDecision);
struct RequiredUpdateGateManagedBelowMinimumFields {
  UpdateDecisionManaged updateDecision{};
};
APP_RECORD_NAMED(RequiredUpdateGateManagedBelowMinimum, "RequiredUpdateGate.managedBelowMinimum", updateDecision);
using RequiredUpdateGate = std::variant<RequiredUpdateGateRequiredUpdate, RequiredUpdateGateManagedBelowMinimum>;

}  // namespace app

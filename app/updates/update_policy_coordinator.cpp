#include "app/updates/update_policy_coordinator.h"

#include <algorithm>

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/store/db/world_end.h"
#include "app/store/records/text.h"
#include "app/updates/version_rules.h"

namespace app {
namespace {

constexpr std::string_view kTag = "UpdatePolicyCoordinator";
constexpr std::string_view kInstallationKey = "desktop_update_installation_uuid";
const Text kManagedMessage = U"Updates are managed by your organization.";

std::int64_t retryOf(const UpdateDecision& decision) {
  return std::visit([](const auto& d) { return d->retryAfterSeconds; }, decision);
}

}  // namespace

UpdateInfo updateInfoFromArtifact(const UpdateArtifact& artifact, bool critical, const std::optional<Text>& minimum) {
  std::optional<Text> notes;
  if (!artifact->releaseNotes.empty()) notes = artifact->releaseNotes;
  return UpdateInfo({.version = artifact->version,
                     .downloadUrl = artifact->downloadUrl,
                     .sha256 = artifact->sha256,
                     .size = 0,
                     .releaseNotes = notes,
                     .isCritical = critical,
                     .minimumVersion = minimum});
}

UpdaterClient* selectUpdaterClient(bool hasLayout, const Outcome<UpdatePolicy>& policy, UpdaterClient* service,
                                   UpdaterClient* userMode) {
  if (!hasLayout) return nullptr;
  if (!policy.ok() || !policy.value()->isEnterpriseInstall) return userMode;
  return policy.value()->updaterServiceDisabled ? nullptr : service;
}

ManualUpdateCheckOutcome outcomeFromFlowState(const UpdateFlowState& state, const std::optional<Text>& lastManagedMessage,
                                              const std::string& runningVersion) {
  if (std::holds_alternative<UpdateFlowStateDownloadBlocked>(state)) {
    return ManualUpdateCheckOutcomeManaged({.userMessage = lastManagedMessage});
  }
  if (const auto* staged = std::get_if<UpdateFlowStateStaged>(&state)) {
    return ManualUpdateCheckOutcomeReadyToRelaunch({.version = (*staged)->version});
  }
  if (const auto* staging = std::get_if<UpdateFlowStateStaging>(&state)) {
    return ManualUpdateCheckOutcomeInstallingInBackground({.version = (*staging)->target->version});
  }
  if (const auto* failed = std::get_if<UpdateFlowStateFailed>(&state)) {
    return ManualUpdateCheckOutcomeFailed(
        {.failure = std::make_shared<const ServerFailure>((*failed)->message)});
  }
  if (const auto* managed = std::get_if<UpdateFlowStateManaged>(&state)) {
    return ManualUpdateCheckOutcomeManaged({.userMessage = (*managed)->userMessage});
  }
  if (const auto* ready = std::get_if<UpdateFlowStateReady>(&state)) {
    return ManualUpdateCheckOutcomeReadyToInstall({.pendingUpdate = (*ready)->pendingUpdate});
  }
  if (const auto* downloading = std::get_if<UpdateFlowStateDownloading>(&state)) {
    return ManualUpdateCheckOutcomeDownloadStarted({.updateInfo = (*downloading)->updateInfo});
  }
  return ManualUpdateCheckOutcomeUpToDate({.currentVersion = toText(runningVersion.empty() ? "0.0.0" : runningVersion)});
}

struct UpdatePolicyCoordinator::Check {
  bool done = false;
  UpdateCheckResult result{UpdateCheckResultFields{}};
  // What the check threw; every caller sharing it gets the same.
  std::exception_ptr thrown;
  std::vector<std::function<void()>> waiters;
};

std::string UpdatePolicyCoordinator::runningVersion() const {
  const std::string running = deps_.service.currentVersion();
  return running.empty() ? "0.0.0" : running;
}

UpdatePolicyCoordinator::~UpdatePolicyCoordinator() { *alive_ = false; }

std::optional<std::string> storedInstallationId(LocalPreferences& preferences) {
  const auto stored = preferences.read(kInstallationKey);
  if (stored && stored->is_string() && !stored->get<std::string>().empty()) return stored->get<std::string>();
  return std::nullopt;
}

std::string UpdatePolicyCoordinator::installationId() {
  if (std::optional<std::string> stored = storedInstallationId(deps_.preferences)) return *stored;
  const std::string id = toUtf8(deps_.uuids.newUuid());
  deps_.preferences.write(kInstallationKey, base::Json(id));
  return id;
}

UpdateCheckResult UpdatePolicyCoordinator::managedResult(const std::optional<Text>& message) {
  return UpdateCheckResult({.currentVersion = toText(runningVersion()),
                            .error = message && !message->empty() ? *message : kManagedMessage,
                            .isManagedUpdateRequired = true});
}

QCoro::Task<std::optional<UpdateCheckResult>> UpdatePolicyCoordinator::check(std::string trigger, bool throttled) {
  if (!deps_.service.supported()) co_return std::nullopt;
  if (in_flight_ && !in_flight_->done) {
    std::shared_ptr<Check> shared = in_flight_;
    EndableWait wait(nullptr);
    shared->waiters.push_back(wait.finisher());
    EndableWait::Awaiter until = wait.awaiter();
    co_await until;
    if (shared->thrown) std::rethrow_exception(shared->thrown);
    // A copy: every waiter of the check reads the same result.
    co_return UpdateCheckResult(shared->result);
  }
  if (throttled && activity_->lastCheckAt &&
      deps_.clock.now().microsecondsSinceEpoch() - activity_->lastCheckAt->microsecondsSinceEpoch() <
          kThrottle.inMicroseconds()) {
    co_return std::nullopt;
  }
  auto current = std::make_shared<Check>();
  in_flight_ = current;
  const std::shared_ptr<bool> alive = alive_;
  deps_.flow.setChecking();
  activity_ = UpdateCheckActivity({.isChecking = true, .lastCheckAt = activity_->lastCheckAt});
  std::optional<UpdateCheckResult> result;
  try {
    QCoro::Task<UpdateCheckResult> running = runCheck(trigger);
    result = co_await running;
  } catch (...) {
    current->thrown = std::current_exception();
  }
  if (!*alive) {
    if (current->thrown) std::rethrow_exception(current->thrown);
    co_return *result;
  }
  // Ended, by a result or by an error: the next check may run, and the
  // next poll is scheduled.
  current->done = true;
  if (result) current->result = *result;
  if (in_flight_ == current) {
    in_flight_.reset();
    activity_ = UpdateCheckActivity({.isChecking = false, .lastCheckAt = deps_.clock.now()});
    scheduleNextPoll();
  }
  const auto waiters = current->waiters;
  for (const auto& waiter : waiters) waiter();
  if (current->thrown) std::rethrow_exception(current->thrown);
  co_return *result;
}

QCoro::Task<UpdateResolveInputs> UpdatePolicyCoordinator::resolveInputs() {
  deps_.service.ensureInitialized();
  const UpdatePolicy policy = deps_.policy.readOrDefault();
  UpdaterClient* client = deps_.updaterClient ? deps_.updaterClient() : nullptr;
  UpdateResolveInputs inputs;
  inputs.channel = resolveUpdateChannel(
      deps_.buildChannel, policy->updateChannel ? std::optional<std::string>(toUtf8(*policy->updateChannel)) : std::nullopt);
  inputs.currentVersion = normalizeVersionForResolve(deps_.service.currentVersion());
  inputs.installationUuid = installationId();
  inputs.isEnterpriseInstall = policy->isEnterpriseInstall;
  inputs.autoUpdateEnabled = policy->autoUpdateEnabled;
  if (!deps_.service.layout()) {
    // Outside an install layout no updater applies: no mode is reported.
  } else if (client == nullptr) {
    inputs.updaterMode = "NONE";
  } else if (client->mode() == UpdaterMode::user) {
    inputs.updaterMode = "USER";
  } else {
    QCoro::Task<std::optional<UpdaterStatus>> asking = client->status();
    const std::optional<UpdaterStatus> status = co_await asking;
    inputs.updaterMode = status ? "SERVICE" : "NONE";
    if (status) inputs.updaterServiceVersion = toUtf8(status.value()->updaterVersion);
  }
  co_return inputs;
}

QCoro::Task<UpdateCheckResult> UpdatePolicyCoordinator::runCheck(std::string trigger) {
  QCoro::Task<UpdateResolveInputs> gathering = resolveInputs();
  const UpdateResolveInputs inputs = co_await gathering;
  QCoro::Task<Outcome<UpdateDecision>> resolving = deps_.resolver.resolve(inputs);
  const Outcome<UpdateDecision> decision = co_await resolving;
  if (!decision.ok()) co_return handleFailure(decision.failure(), trigger);
  QCoro::Task<UpdateCheckResult> handling = handleDecision(decision.value());
  UpdateCheckResult result = co_await handling;
  co_return result;
}

// An offer of the version that runs (or an older one) is up to date: as an
// update it would be downloaded and installed over itself at every poll, and
// a required one would hold dictation back behind a dialog no install can
// answer.
std::optional<UpdateDecision> UpdatePolicyCoordinator::offerOfWhatRuns(const UpdateDecision& decision) {
  const auto upToDate = [&](const auto& offer) -> std::optional<UpdateDecision> {
    const std::string version = toUtf8(offer->artifact->version);
    const std::string running = runningVersion();
    if (deps_.service.isNewerVersion(version, running)) return std::nullopt;
    deps_.logging.info("Offered update " + version + " is not newer than the running version " + running +
                           "; nothing to update.",
                       kTag);
    return UpdateDecision(UpdateDecisionUpToDate(
        {.reasonCode = offer->reasonCode, .policyId = offer->policyId, .retryAfterSeconds = offer->retryAfterSeconds}));
  };
  if (const auto* optional = std::get_if<UpdateDecisionOptionalUpdate>(&decision)) return upToDate(*optional);
  if (const auto* required = std::get_if<UpdateDecisionRequiredUpdate>(&decision)) return upToDate(*required);
  return std::nullopt;
}

QCoro::Task<UpdateCheckResult> UpdatePolicyCoordinator::handleDecision(UpdateDecision decision) {
  if (std::optional<UpdateDecision> upToDate = offerOfWhatRuns(decision)) decision = std::move(*upToDate);
  decision_ = UpdateDecisionState({.lastSuccessful = decision, .fetchedAt = deps_.clock.now()});
  const UpdatePolicy policy = deps_.policy.readOrDefault();
  const Text current = toText(runningVersion());
  if (const auto* managed = std::get_if<UpdateDecisionManaged>(&decision)) {
    deps_.service.clearPendingUpdate();
    QCoro::Task<bool> staging = stageManaged(*managed);
    const bool staged = co_await staging;
    if (!staged) {
      deps_.flow.setManaged((*managed)->reasonCode == UpdateReasonCode::managedBelowMinimum, policy->isEnterpriseInstall,
                            (*managed)->reasonCode, (*managed)->userMessage);
    }
    UpdateCheckResult result = managedResult((*managed)->userMessage);
    co_return UpdateCheckResult({.currentVersion = current,
                                 .latestVersion = (*managed)->targetVersion,
                                 .error = result->error,
                                 .isManagedUpdateRequired = true});
  }
  if (std::holds_alternative<UpdateDecisionUpToDate>(decision)) {
    deps_.flow.setUpToDate();
    co_return UpdateCheckResult({.currentVersion = current});
  }
  const UpdateAuthorization allowed = deps_.authorizer.authorize(UpdateOperation::check);
  if (!isAllowed(allowed)) {
    deps_.service.clearPendingUpdate();
    deps_.flow.setManaged(false, policy->isEnterpriseInstall, UpdateReasonCode::unknown, kManagedMessage);
    co_return managedResult(kManagedMessage);
  }
  UpdateInfo info = UpdateInfo();
  if (const auto* optional = std::get_if<UpdateDecisionOptionalUpdate>(&decision)) {
    info = updateInfoFromArtifact((*optional)->artifact, false, std::nullopt);
  } else {
    const auto& required = std::get<UpdateDecisionRequiredUpdate>(decision);
    info = updateInfoFromArtifact(required->artifact, true, required->minimumVersion);
  }
  co_return UpdateCheckResult(
      {.updateAvailable = true, .updateInfo = info, .currentVersion = current, .latestVersion = info->version});
}

UpdateCheckResult UpdatePolicyCoordinator::handleFailure(const Failure& failure, const std::string& trigger) {
  decision_.reset();
  deps_.logging.warning("Vestrel resolve unavailable; update check failed closed while dictation remains available. "
                        "category=" + std::string(failure.code()) + " source=" + trigger,
                        kTag, {});
  if (!isAllowed(deps_.authorizer.authorize(UpdateOperation::check))) {
    deps_.service.clearPendingUpdate();
    deps_.flow.setManaged(false, deps_.policy.readOrDefault()->isEnterpriseInstall, UpdateReasonCode::unknown,
                          kManagedMessage);
    return managedResult(kManagedMessage);
  }
  deps_.flow.setCheckFailed();
  const bool validation = failure.code() == "validation";
  return UpdateCheckResult({.currentVersion = toText(runningVersion()),
                            .error = validation ? failure.message() : Text(U"Unable to check for updates right now.")});
}

QCoro::Task<bool> UpdatePolicyCoordinator::stageManaged(const UpdateDecisionManaged& decision) {
  UpdaterClient* client = deps_.updaterClient ? deps_.updaterClient() : nullptr;
  if (client == nullptr || client->mode() != UpdaterMode::service || decision->targetVersion.empty()) co_return false;
  const std::string target = normalizeVersionForResolve(toUtf8(decision->targetVersion));
  if (!isNewerVersion(target, deps_.service.currentVersion())) co_return false;
  const StageTarget stage({.version = toText(target),
                           .urgency = decision->reasonCode == UpdateReasonCode::managedBelowMinimum
                                          ? StageUrgency::required
                                          : StageUrgency::eager});
  QCoro::Task<StageOutcome> asking = deps_.flow.stageTarget(stage, *client);
  const StageOutcome outcome = co_await asking;
  if (std::holds_alternative<StageOutcomeAccepted>(outcome)) co_return true;
  const auto* declined = std::get_if<StageOutcomeDeclined>(&outcome);
  co_return declined != nullptr && (*declined)->failureCode.has_value();
}

QCoro::Task<std::optional<StageOutcome>> UpdatePolicyCoordinator::stageWithUserUpdater(const UpdateInfo& info) {
  UpdaterClient* client = deps_.updaterClient ? deps_.updaterClient() : nullptr;
  if (client == nullptr || client->mode() != UpdaterMode::user ||
      !isAllowed(deps_.authorizer.authorize(UpdateOperation::download))) {
    co_return std::nullopt;
  }
  const StageTarget target({.version = info->version,
                            .urgency = info->isCritical ? StageUrgency::required : StageUrgency::eager,
                            .artifact = UpdateArtifact({.version = info->version,
                                                        .downloadUrl = info->downloadUrl,
                                                        .sha256 = info->sha256,
                                                        .releaseNotes = info->releaseNotes.value_or(Text())})});
  QCoro::Task<StageOutcome> asking = deps_.flow.stageTarget(target, *client);
  StageOutcome outcome = co_await asking;
  // The user-mode updater that cannot start leaves the update to the
  // in-app download.
  if (std::holds_alternative<StageOutcomeUnavailable>(outcome)) co_return std::nullopt;
  co_return outcome;
}

std::optional<PendingUpdate> UpdatePolicyCoordinator::authorizedPendingUpdate() {
  if (!isAllowed(deps_.authorizer.authorize(UpdateOperation::download))) {
    deps_.service.clearPendingUpdate();
    return std::nullopt;
  }
  deps_.service.ensureInitialized();
  return deps_.service.validPendingUpdate();
}

std::optional<ManualUpdateCheckOutcome> UpdatePolicyCoordinator::offerOptionalUpdate(const UpdateInfo& info) {
  if (const auto pending = authorizedPendingUpdate(); pending && pending.value()->updateInfo->version == info->version) {
    deps_.logging.info("Update " + toUtf8(info->version) + " already downloaded. Skipping re-download.", kTag);
    deps_.flow.setReady(*pending);
    return ManualUpdateCheckOutcomeReadyToInstall({.pendingUpdate = *pending});
  }
  if (!isAllowed(deps_.authorizer.authorize(UpdateOperation::download))) {
    deps_.service.clearPendingUpdate();
    return ManualUpdateCheckOutcomeManaged({.userMessage = kManagedMessage});
  }
  deps_.logging.info("Optional update available: " + toUtf8(info->version) + ". Downloading in the background.", kTag);
  deps_.flow.startBackgroundDownload(info);
  return std::nullopt;
}

QCoro::Task<ManualUpdateCheckOutcome> UpdatePolicyCoordinator::runManualCheck() {
  const std::string running = runningVersion();
  if (const std::optional<std::string> staged = deps_.stagedVersion ? deps_.stagedVersion() : std::nullopt) {
    co_return ManualUpdateCheckOutcomeReadyToRelaunch({.version = toText(*staged)});
  }
  if (const auto pending = authorizedPendingUpdate()) {
    co_return ManualUpdateCheckOutcomeReadyToInstall({.pendingUpdate = *pending});
  }
  const std::shared_ptr<bool> alive = alive_;
  QCoro::Task<std::optional<UpdateCheckResult>> checking = check("manual", false);
  const std::optional<UpdateCheckResult> result = co_await checking;
  if (!*alive) co_return ManualUpdateCheckOutcomeUpToDate({.currentVersion = toText(running)});
  const UpdateFlowState& state = deps_.flow.state();
  std::optional<Text> lastManaged;
  if (decision_) {
    if (const auto* managed = std::get_if<UpdateDecisionManaged>(&decision_.value()->lastSuccessful)) {
      lastManaged = (*managed)->userMessage;
    }
  }
  if (!result) co_return outcomeFromFlowState(state, lastManaged, running);
  if ((*result)->isManagedUpdateRequired) {
    const auto* failed = std::get_if<UpdateFlowStateFailed>(&state);
    if (std::holds_alternative<UpdateFlowStateStaged>(state) || std::holds_alternative<UpdateFlowStateStaging>(state) ||
        (failed != nullptr && (*failed)->stageTarget)) {
      co_return outcomeFromFlowState(state, lastManaged, running);
    }
    co_return ManualUpdateCheckOutcomeManaged({.userMessage = (*result)->error});
  }
  if ((*result)->updateAvailable && (*result)->updateInfo) {
    const UpdateInfo info = *(*result)->updateInfo;
    QCoro::Task<std::optional<StageOutcome>> staging = stageWithUserUpdater(info);
    const std::optional<StageOutcome> handled = co_await staging;
    if (!*alive) co_return ManualUpdateCheckOutcomeUpToDate({.currentVersion = toText(running)});
    if (!handled) {
      if (info->isCritical) co_return ManualUpdateCheckOutcomeRequiredUpdate({.updateInfo = info});
      if (std::optional<ManualUpdateCheckOutcome> offered = offerOptionalUpdate(info)) co_return *offered;
      // Downloading now, or a refused package's failure kept.
      co_return outcomeFromFlowState(deps_.flow.state(), lastManaged, running);
    }
  } else if ((*result)->error) {
    co_return ManualUpdateCheckOutcomeFailed({.failure = std::make_shared<const ServerFailure>(*(*result)->error)});
  }
  co_return outcomeFromFlowState(deps_.flow.state(), lastManaged, running);
}

QCoro::Task<std::optional<UpdateCheckResult>> UpdatePolicyCoordinator::refresh(std::string trigger, bool throttled) {
  QCoro::Task<std::optional<UpdateCheckResult>> refreshing = refreshFor(std::move(trigger), throttled, nullptr);
  co_return co_await std::move(refreshing);
}

QCoro::Task<std::optional<UpdateCheckResult>> UpdatePolicyCoordinator::checkNow(std::string trigger) {
  std::optional<UpdateCheckResult> failed;
  QCoro::Task<std::optional<UpdateCheckResult>> refreshing = refreshFor(std::move(trigger), false, &failed);
  std::optional<UpdateCheckResult> result = co_await std::move(refreshing);
  co_return result ? result : failed;
}

QCoro::Task<std::optional<UpdateCheckResult>> UpdatePolicyCoordinator::refreshFor(
    std::string trigger, bool throttled, std::optional<UpdateCheckResult>* failed) {
  QCoro::Task<std::optional<UpdateCheckResult>> checking = check(trigger, throttled);
  const std::optional<UpdateCheckResult> result = co_await checking;
  if (!result) co_return std::nullopt;
  if ((*result)->isManagedUpdateRequired) co_return result;
  if ((*result)->updateAvailable && (*result)->updateInfo) {
    const UpdateInfo& info = *(*result)->updateInfo;
    QCoro::Task<std::optional<StageOutcome>> staging = stageWithUserUpdater(info);
    const std::optional<StageOutcome> handled = co_await staging;
    // The updater has it (or says why it does not): nothing for the caller
    // to offer, not even a required update.
    if (handled) {
      deps_.flow.endChecking();
      co_return std::nullopt;
    }
    if (info->isCritical) {
      deps_.flow.endChecking();
      deps_.logging.info("Critical update available: " + toUtf8(info->version) + ". Showing immediate dialog.", kTag);
      co_return result;
    }
    if (offerOptionalUpdate(info)) co_return managedResult(kManagedMessage);
    co_return std::nullopt;
  }
  deps_.flow.endChecking();
  if ((*result)->error && failed != nullptr) *failed = result;
  co_return std::nullopt;
}

void UpdatePolicyCoordinator::scheduleNextPoll() {
  if (!*alive_) return;
  const std::int64_t retry = decision_ ? retryOf(decision_.value()->lastSuccessful) : 900;
  const Duration delay = Duration::seconds(std::clamp(retry, kPollMinSeconds, kPollMaxSeconds));
  scheduled_ = delay;
  const std::uint64_t generation = ++poll_generation_;
  const std::shared_ptr<bool> alive = alive_;
  deps_.scheduler.after(std::chrono::milliseconds(delay.inMilliseconds()), [this, alive, generation] {
    if (!*alive || generation != poll_generation_) return;
    if (deps_.tasks != nullptr) {
      deps_.tasks->spawn([this, alive]() -> QCoro::Task<> { return scheduledRefresh(alive); });
      return;
    }
    [[maybe_unused]] QCoro::Task<> polling = scheduledRefresh(alive);
  });
}

// The check that ran has scheduled the next poll, error or not.
QCoro::Task<> UpdatePolicyCoordinator::scheduledRefresh(std::shared_ptr<bool> alive) {
  if (!*alive) co_return;
  try {
    QCoro::Task<std::optional<UpdateCheckResult>> polling = refresh("poll", false);
    co_await polling;
  } catch (...) {
    if (!*alive) co_return;
    LogDetails details;
    details.error = std::current_exception();
    deps_.logging.warning("Scheduled update policy refresh failed.", kTag, std::move(details));
  }
}

}  // namespace app

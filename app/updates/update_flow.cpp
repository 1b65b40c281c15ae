#include "app/updates/update_flow.h"

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/shell/home/home_startup.h"
#include "app/store/records/text.h"
#include "app/updates/version_rules.h"

namespace app {
namespace {

constexpr std::string_view kTag = "UpdateFlow";

template <class S>
const S* as(const UpdateFlowState& state) {
  return std::get_if<S>(&state);
}

constexpr char32_t kDownloadFailed[] = U"The update could not be downloaded or verified.";

std::string packageKey(const UpdateInfo& info) { return toUtf8(info->version) + ":" + toUtf8(info->sha256); }

}  // namespace

// Only a download whose attempts all failed is reported.
void UpdateFlow::reportDownloadFailure(const UpdateInfo& info, const UpdateDownloadResult& result) {
  if (result.kind != UpdateDownloadResult::Kind::failed) return;
  lifecycle_.downloadFailed(toUtf8(info->version), result.value);
}

UpdateFlow::UpdateFlow(UpdateService& service, const UpdateAuthorizer& authorizer,
                       std::function<bool()> dictationActive, const WallClock& clock, LoggingService& logging,
                       DetachedTasks* tasks)
    : service_(service),
      authorizer_(authorizer),
      dictation_active_(std::move(dictationActive)),
      clock_(clock),
      logging_(logging),
      lifecycle_(logging),
      tasks_(tasks) {}

UpdateFlow::~UpdateFlow() {
  *alive_ = false;
  if (cancel_) cancel_->cancel(DownloadCancel::kFlowDisposed);
}

int UpdateFlow::listen(Listener listener) {
  listeners_.emplace(next_listener_, std::move(listener));
  return next_listener_++;
}

void UpdateFlow::unlisten(int id) { listeners_.erase(id); }

void UpdateFlow::set(UpdateFlowState state) {
  state_ = std::move(state);
  const auto listeners = listeners_;
  for (const auto& [id, listener] : listeners) listener(state_);
}

bool UpdateFlow::deferIfDictating(std::string_view operation) {
  if (!isDareduzivActive()) return false;
  logging_.info("Dareduziv session active. Deferring " + std::string(operation) + "; pending state kept.", kTag);
  return true;
}

void UpdateFlow::startDownloading(const UpdateInfo& info) {
  progress_key_.reset();
  set(UpdateFlowStateDownloading({.updateInfo = info, .progress = std::make_shared<const DownloadProgress>()}));
}

void UpdateFlow::onProgress(const UpdateInfo& info, std::int64_t received, std::int64_t total) {
  std::string key = total < 1 ? "r" + formatMegabytes(received) : "p" + std::to_string(installerProgressPercent(received, total));
  if (progress_key_ == key) return;
  progress_key_ = std::move(key);
  set(UpdateFlowStateDownloading(
      {.updateInfo = info,
       .progress = std::make_shared<const DownloadProgress>(
           DownloadProgress({.bytesReceived = received, .bytesExpected = total}))}));
}

void UpdateFlow::cancelDownload() {
  if (cancel_) cancel_->cancel(DownloadCancel::kByUser);
  cancel_.reset();
  // A cancelled background download is still the one under way until its
  // task ends: an offer of the same update meanwhile starts nothing.
  if (as<UpdateFlowStateDownloading>(state_)) set(UpdateFlowStateIdle());
}

void UpdateFlow::startBackgroundDownload(const UpdateInfo& info) {
  std::string key = packageKey(info);
  if (background_key_) {
    if (*background_key_ == key) return;
    logging_.warning("Superseding in-flight background download with a newer resolve target.", kTag, {});
    if (cancel_) cancel_->cancel(DownloadCancel::kSuperseded);
    cancel_.reset();
  }
  background_key_ = key;
  cancel_ = std::make_shared<DownloadCancel>();
  background_run_ = cancel_;
  startDownloading(info);
  std::shared_ptr<DownloadCancel> cancel = cancel_;
  if (tasks_ != nullptr) {
    // Held by the program's task list, which outlives the flow; the task
    // looks at `alive_` after every await.
    tasks_->spawn([this, info, cancel] { return runBackgroundDownload(info, cancel); });
    return;
  }
  QCoro::Task<> task = runBackgroundDownload(info, cancel);
  task.then([] {});
}

QCoro::Task<> UpdateFlow::runBackgroundDownload(UpdateInfo info, std::shared_ptr<DownloadCancel> cancel) {
  const std::shared_ptr<bool> alive = alive_;
  if (!isAllowed(authorizer_.authorize(UpdateOperation::download))) {
    background_key_.reset();
    background_run_.reset();
    service_.clearPendingUpdate();
    set(UpdateFlowStateManaged({.reasonCode = UpdateReasonCode::unknown,
                                .userMessage = U"Updates are managed by your organization.",
                                .isEnterpriseInstall = authorizer_.policy().readOrDefault()->isEnterpriseInstall}));
    co_return;
  }
  // Named before the await: g++ 12 destroys a temporary argument of an
  // awaited call twice.
  DownloadProgressListener listener = [this, alive, info](std::int64_t received, std::int64_t total) {
    if (*alive) onProgress(info, received, total);
  };
  QCoro::Task<UpdateDownloadResult> running = service_.downloadSilently(info, cancel, listener);
  const UpdateDownloadResult result = co_await running;
  if (!*alive) co_return;
  // A superseded download leaves its successor alone, also a later one of
  // the same key (offers A, B, A): each run is told by its own token.
  if (background_run_ != cancel) co_return;
  background_key_.reset();
  background_run_.reset();
  if (cancel_ == cancel) cancel_.reset();
  if (result.kind == UpdateDownloadResult::Kind::downloaded) {
    if (const auto pending = service_.validPendingUpdate()) {
      setReady(*pending);
      logging_.info("Background download completed: " + toUtf8(info->version) + ".", kTag);
    } else {
      set(UpdateFlowStateFailed({.message = U"The verified update could not be saved.", .updateInfo = info}));
    }
  } else if (result.kind != UpdateDownloadResult::Kind::cancelled) {
    reportDownloadFailure(info, result);
    set(UpdateFlowStateFailed({.message = kDownloadFailed, .updateInfo = info}));
  }
}

void UpdateFlow::setReady(const PendingUpdate& pending) { set(UpdateFlowStateReady({.pendingUpdate = pending})); }

void UpdateFlow::setChecking() {
  if (as<UpdateFlowStateDownloadBlocked>(state_) || as<UpdateFlowStateStaging>(state_) ||
      as<UpdateFlowStateStaged>(state_)) {
    return;
  }
  set(UpdateFlowStateChecking());
}

void UpdateFlow::setCheckFailed() {
  if (as<UpdateFlowStateDownloadBlocked>(state_) || as<UpdateFlowStateStaging>(state_) ||
      as<UpdateFlowStateStaged>(state_)) {
    return;
  }
  set(UpdateFlowStateFailed({.message = U"Unable to check for updates right now."}));
}

void UpdateFlow::setUpToDate() {
  if (as<UpdateFlowStateStaging>(state_) || as<UpdateFlowStateStaged>(state_)) return;
  set(UpdateFlowStateIdle());
}

void UpdateFlow::endChecking() {
  if (as<UpdateFlowStateChecking>(state_)) set(UpdateFlowStateIdle());
}

void UpdateFlow::setManaged(bool isBlocking, bool isEnterpriseInstall, UpdateReasonCode reason, const Text& message) {
  if (as<UpdateFlowStateStaged>(state_)) return;
  set(UpdateFlowStateManaged({.reasonCode = reason,
                              .userMessage = message,
                              .isEnterpriseInstall = isEnterpriseInstall,
                              .isBlocking = isBlocking}));
}

void UpdateFlow::stagingStarted(const StageTarget& target, bool alreadyStaged) {
  if (reported_target_ != target) reported_target_ = target;
  if (alreadyStaged) return;
  const TimePoint now = clock_.now();
  if (const auto* staging = as<UpdateFlowStateStaging>(state_); staging && (*staging)->target == target) return;
  if (const auto* blocked = as<UpdateFlowStateDownloadBlocked>(state_); blocked && (*blocked)->target == target) {
    if ((*blocked)->retryStartedAt != TimePoint()) return;
    set(UpdateFlowStateDownloadBlocked(
        {.target = target, .failureCode = (*blocked)->failureCode, .retryStartedAt = now}));
    return;
  }
  set(UpdateFlowStateStaging({.target = target, .startedAt = now}));
}

void UpdateFlow::stageFailed(const StageTarget& target, const std::optional<Text>& failureCode) {
  if (failureCode == U"user_download_unreachable") {
    downloadBlocked(target, failureCode);
    return;
  }
  if (const auto* failed = as<UpdateFlowStateFailed>(state_); failed && (*failed)->stageTarget == target) return;
  reported_target_.reset();
  set(UpdateFlowStateFailed({.message = U"The update could not be installed in the background.", .stageTarget = target}));
}

void UpdateFlow::downloadBlocked(const StageTarget& target, const std::optional<Text>& failureCode) {
  if (const auto* blocked = as<UpdateFlowStateDownloadBlocked>(state_);
      blocked && (*blocked)->target == target && (*blocked)->retryStartedAt == TimePoint()) {
    return;
  }
  set(UpdateFlowStateDownloadBlocked({.target = target, .failureCode = failureCode}));
}

void UpdateFlow::recordStageFailure(const StageTarget& target, const Text& failureCode, UpdaterMode mode) {
  if (failureCode == U"user_download_unreachable") {
    const auto* blocked = as<UpdateFlowStateDownloadBlocked>(state_);
    if (!(blocked && (*blocked)->target == target && (*blocked)->retryStartedAt == TimePoint())) {
      lifecycle_.downloadBlocked(target, toUtf8(failureCode), mode);
    }
  } else if (const auto* failed = as<UpdateFlowStateFailed>(state_); !(failed && (*failed)->stageTarget == target)) {
    lifecycle_.stageFailed(target, toUtf8(failureCode), mode);
  }
  stageFailed(target, failureCode);
}

void UpdateFlow::setStaged(const Text& version) {
  if (const auto* staged = as<UpdateFlowStateStaged>(state_); staged && (*staged)->version == version) return;
  set(UpdateFlowStateStaged({.version = version}));
}

void UpdateFlow::leaveStaged() {
  if (as<UpdateFlowStateStaged>(state_)) set(UpdateFlowStateIdle());
}

QCoro::Task<std::optional<std::string>> UpdateFlow::download(UpdateInfo info) {
  const std::shared_ptr<bool> alive = alive_;
  if (!isAllowed(authorizer_.authorize(UpdateOperation::download))) {
    service_.clearPendingUpdate();
    co_return std::nullopt;
  }
  service_.ensureInitialized();
  if (const auto pending = service_.validPendingUpdate();
      pending && pending.value()->updateInfo->version == info->version &&
      pending.value()->updateInfo->sha256 == info->sha256) {
    setReady(*pending);
    co_return toUtf8(pending.value()->installerPath);
  }
  // The token slot is this download's now; a background download under way
  // goes on (the service lets this one share it, or wait for it).
  auto cancel = std::make_shared<DownloadCancel>();
  cancel_ = cancel;
  startDownloading(info);
  DownloadProgressListener listener = [this, alive, info](std::int64_t received, std::int64_t total) {
    if (*alive) onProgress(info, received, total);
  };
  QCoro::Task<UpdateDownloadResult> running = service_.downloadSilently(info, cancel, listener);
  const UpdateDownloadResult result = co_await running;
  if (!*alive) co_return std::nullopt;
  if (cancel_ == cancel) cancel_.reset();
  if (result.kind == UpdateDownloadResult::Kind::cancelled) co_return std::nullopt;
  if (result.kind != UpdateDownloadResult::Kind::downloaded) {
    logging_.error("Download failed or hash verification failed", kTag, {});
    reportDownloadFailure(info, result);
    set(UpdateFlowStateFailed({.message = kDownloadFailed, .updateInfo = info}));
    co_return std::nullopt;
  }
  // Kept as the pending update whoever waits: a dialog closed meanwhile
  // leaves a ready update behind, not a download that never ends.
  if (const auto pending = service_.validPendingUpdate()) setReady(*pending);
  co_return result.value;
}

QCoro::Task<bool> UpdateFlow::install(std::string installerPath, std::string version) {
  if (!isAllowed(authorizer_.authorize(UpdateOperation::install))) {
    service_.clearPendingUpdate();
    co_return false;
  }
  if (deferIfDictating("installUpdate")) co_return false;
  const std::shared_ptr<bool> alive = alive_;
  // The verified update the state holds, which a failure keeps for a retry.
  std::optional<PendingUpdate> pending;
  if (const auto* ready = as<UpdateFlowStateReady>(state_)) pending = (*ready)->pendingUpdate;
  if (const auto* failed = as<UpdateFlowStateFailed>(state_)) pending = (*failed)->pendingUpdate;
  set(UpdateFlowStateInstalling({.pendingUpdate = pending.value_or(PendingUpdate())}));
  QCoro::Task<bool> running = service_.installUpdate(installerPath, version);
  const bool installed = co_await running;
  if (!*alive) co_return installed;
  if (!installed) {
    logging_.error("Failed to launch installer", kTag, {});
    set(UpdateFlowStateFailed({.message = U"The update installer could not be started. Please retry.",
                               .updateInfo = pending ? std::optional(pending.value()->updateInfo) : std::nullopt,
                               .pendingUpdate = pending}));
  }
  co_return installed;
}

QCoro::Task<bool> UpdateFlow::installPendingUpdate() {
  if (!isAllowed(authorizer_.authorize(UpdateOperation::install))) {
    service_.clearPendingUpdate();
    co_return false;
  }
  if (deferIfDictating("installPendingUpdate")) co_return false;
  const std::shared_ptr<bool> alive = alive_;
  const std::optional<PendingUpdate> pending = service_.validPendingUpdate();
  set(UpdateFlowStateInstalling({.pendingUpdate = pending.value_or(PendingUpdate())}));
  QCoro::Task<bool> running = service_.installPendingUpdate();
  const bool installed = co_await running;
  if (!*alive) co_return installed;
  if (!installed) {
    logging_.error("Failed to launch installer", kTag, {});
    set(UpdateFlowStateFailed(
        {.message = U"The update installer could not be started. Please retry.", .pendingUpdate = pending}));
  }
  co_return installed;
}

QCoro::Task<StageOutcome> UpdateFlow::stageTarget(StageTarget target, UpdaterClient& client, bool force) {
  const std::optional<std::string> staged = staged_version_ ? staged_version_() : std::nullopt;
  if (staged && !isNewerVersion(toUtf8(target->version), *staged)) co_return StageOutcomeAccepted();
  const std::shared_ptr<bool> alive = alive_;
  const std::string mode(memberName(client.mode()));
  const std::string version = toUtf8(target->version);
  QCoro::Task<StageOutcome> asking = client.stage(target, force);
  StageOutcome outcome = co_await asking;
  if (!*alive) co_return outcome;
  if (std::holds_alternative<StageOutcomeAccepted>(outcome)) {
    if (reported_target_ != target) lifecycle_.stagingStarted(target, client.mode());
    stagingStarted(target, staged.has_value());
    co_return outcome;
  }
  if (const auto* declined = std::get_if<StageOutcomeDeclined>(&outcome)) {
    const std::optional<Text>& code = (*declined)->failureCode;
    if (code && !staged) {
      recordStageFailure(target, *code, client.mode());
    } else {
      logging_.info("Updater declined " + version + ": " + toUtf8((*declined)->code), kTag);
    }
    co_return outcome;
  }
  const auto& unavailable = std::get<StageOutcomeUnavailable>(outcome);
  LogDetails details;
  details.code = "update_stage_failed";
  details.context = {{"reason", toUtf8(unavailable->reason)}, {"updater_mode", mode}};
  logging_.warning("Updater unavailable for " + version + ": " + toUtf8(unavailable->reason), kTag,
                   std::move(details));
  co_return outcome;
}

QCoro::Task<> UpdateFlow::retry(UpdaterClient* client) {
  const auto* failed = as<UpdateFlowStateFailed>(state_);
  if (failed == nullptr) co_return;
  // A copy: the state changes under the awaits below.
  const UpdateFlowStateFailed last = *failed;
  if (last->stageTarget) {
    if (client == nullptr) co_return;
    const std::shared_ptr<bool> alive = alive_;
    const StageTarget target = *last->stageTarget;
    QCoro::Task<StageOutcome> staging = stageTarget(target, *client, true);
    const StageOutcome outcome = co_await staging;
    if (*alive && std::holds_alternative<StageOutcomeUnavailable>(outcome)) {
      set(UpdateFlowStateFailed(
          {.message = U"The update installer could not be started. Please retry.", .stageTarget = target}));
    }
    co_return;
  }
  if (last->pendingUpdate) {
    const PendingUpdate& pending = *last->pendingUpdate;
    QCoro::Task<bool> installing =
        install(toUtf8(pending->installerPath), toUtf8(pending->updateInfo->version));
    co_await installing;
    co_return;
  }
  if (last->updateInfo) startBackgroundDownload(*last->updateInfo);
}

void UpdateFlow::restoreAfterRestart() {
  if (isUpdateFlowBusy(state_)) return;
  if (!isAllowed(authorizer_.authorize(UpdateOperation::download))) {
    service_.clearPendingUpdate();
    return;
  }
  service_.ensureInitialized();
  const std::optional<PendingUpdate> pending = service_.validPendingUpdate();
  if (!pending || isUpdateFlowBusy(state_)) return;
  if (!service_.lastInstallFailure()) {
    setReady(*pending);
    return;
  }
  set(UpdateFlowStateFailed(
      {.message = U"The previous update installation did not complete. The verified installer is ready to retry.",
       .updateInfo = pending.value()->updateInfo,
       .pendingUpdate = pending}));
}

}  // namespace app

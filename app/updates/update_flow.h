#pragma once
// The one holder of where the current update stands (idle, checking,
// downloading with progress, ready, installing, staging, staged, blocked,
// managed, failed), which the screens, the banners, the policy coordinator
// and the relaunch scheduler read. It owns the cancel token of the one
// download it runs, lets a newer background download supersede an older
// one, and defers installs while a dictation runs.
#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/store/records/clock.h"
#include "app/store/records/update_flow_records.h"
#include "app/updates/update_authorizer.h"
#include "app/updates/update_lifecycle.h"
#include "app/updates/update_service.h"
#include "app/updates/updater_client.h"

namespace app {

class DetachedTasks;
class LoggingService;

class UpdateFlow {
 public:
  using Listener = std::function<void(const UpdateFlowState&)>;

  UpdateFlow(UpdateService& service, const UpdateAuthorizer& authorizer, std::function<bool()> dictationActive,
             const WallClock& clock, LoggingService& logging, DetachedTasks* tasks = nullptr);
  ~UpdateFlow();
  UpdateFlow(const UpdateFlow&) = delete;
  UpdateFlow& operator=(const UpdateFlow&) = delete;

  const UpdateFlowState& state() const { return state_; }
  int listen(Listener listener);
  void unlisten(int id);

  // Where the update's milestones are written and sent.
  UpdateLifecycle& lifecycle() { return lifecycle_; }

  bool isDareduzivActive() const { return dictation_active_ && dictation_active_(); }
  bool deferIfDictating(std::string_view operation);

  void startDownloading(const UpdateInfo& info);
  // One progress report of the running download.
  void onProgress(const UpdateInfo& info, std::int64_t received, std::int64_t total);
  // Cancels the running download ("Cancelled by user").
  void cancelDownload();
  // A second start for the same "<version>:<sha256>" is ignored; another
  // one supersedes the running download.
  void startBackgroundDownload(const UpdateInfo& info);
  bool hasBackgroundDownload() const { return background_key_.has_value(); }
  void setReady(const PendingUpdate& pending);

  // The guarded setters of the check.
  void setChecking();
  void setCheckFailed();
  void setUpToDate();
  void endChecking();
  void setManaged(bool isBlocking, bool isEnterpriseInstall, UpdateReasonCode reason, const Text& message);

  void stagingStarted(const StageTarget& target, bool alreadyStaged);
  void stageFailed(const StageTarget& target, const std::optional<Text>& failureCode);
  void downloadBlocked(const StageTarget& target, const std::optional<Text>& failureCode);
  // An updater gave the target up with a failure code (a declined stage,
  // or a failed status seen while staging): logged and reported once per
  // target, then blocked ("user_download_unreachable") or failed.
  void recordStageFailure(const StageTarget& target, const Text& failureCode, UpdaterMode mode);
  void setStaged(const Text& version);
  void leaveStaged();

  // The dialog's download: the installer path, or none. A verified
  // download is always kept as the pending update and the state becomes
  // ready, also when the dialog that asked for it has closed meanwhile.
  QCoro::Task<std::optional<std::string>> download(UpdateInfo info);
  // False when not authorized, deferred during a dictation, or failed.
  QCoro::Task<bool> install(std::string installerPath, std::string version);
  QCoro::Task<bool> installPendingUpdate();

  // The version an updater staged beside the running one (none: none).
  void setStagedVersionSource(std::function<std::optional<std::string>()> staged) {
    staged_version_ = std::move(staged);
  }
  // Hands the target to an updater and records what it answered: staging
  // once accepted, blocked or failed when it declined with a code. A
  // version already staged at or above the target counts as accepted.
  QCoro::Task<StageOutcome> stageTarget(StageTarget target, UpdaterClient& client, bool force = false);
  // Repeats what the failed state names: the stage target (through
  // `client`, nothing without one), else the pending install, else the
  // download. Nothing in any other state.
  QCoro::Task<> retry(UpdaterClient* client);
  // After a restart: the verified package the last run left becomes ready,
  // or failed when its installation did not complete. Nothing while busy.
  void restoreAfterRestart();

 private:
  void set(UpdateFlowState state);
  // The lifecycle report of a download whose attempts all failed.
  void reportDownloadFailure(const UpdateInfo& info, const UpdateDownloadResult& result);
  QCoro::Task<> runBackgroundDownload(UpdateInfo info, std::shared_ptr<DownloadCancel> cancel);

  UpdateService& service_;
  const UpdateAuthorizer& authorizer_;
  std::function<bool()> dictation_active_;
  const WallClock& clock_;
  LoggingService& logging_;
  UpdateLifecycle lifecycle_;
  DetachedTasks* tasks_;
  std::function<std::optional<std::string>()> staged_version_;
  UpdateFlowState state_{UpdateFlowStateIdle()};
  std::map<int, Listener> listeners_;
  int next_listener_ = 1;
  // The running download's token; cancelled with why.
  std::shared_ptr<DownloadCancel> cancel_;
  std::optional<std::string> background_key_;
  // The token of the background run under way, which only that run's end
  // clears (cancel_ may be dropped sooner, by a cancel).
  std::shared_ptr<const DownloadCancel> background_run_;
  std::optional<std::string> progress_key_;
  // The stage target announced last.
  std::optional<StageTarget> reported_target_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app

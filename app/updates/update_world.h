#pragma once
// The running program's update client in one place: the policy reader and
// authoriser, the update service's socket client, the flow, the policy
// coordinator and the relaunch scheduler, built over the program's update
// service and resolver. The home start-up's three update calls, the
// dictation's two update reads and the system check's update probe all go
// through it.
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/failures/failures.h"
#include "app/core/preferences/local_preferences.h"
#include "app/core/time/scheduler.h"
#include "app/store/records/clock.h"
#include "app/store/records/update_flow_records.h"
#include "app/store/records/uuid_source.h"
#include "app/updates/process_starter.h"
#include "app/updates/relaunch_scheduler.h"
#include "app/updates/update_authorizer.h"
#include "app/updates/update_flow.h"
#include "app/updates/update_policy_coordinator.h"
#include "app/updates/update_policy_reader.h"
#include "app/updates/update_resolve_repository.h"
#include "app/updates/update_service.h"
#include "app/updates/updater_pipe_transport.h"
#include "app/updates/updater_service.h"
#include "app/updates/user_mode_updater.h"
#include "app/updates/update_window_hooks.h"

namespace app {

class DetachedTasks;
class LoggingService;
class WorldEnd;

struct UpdateWorldDeps {
  UpdateService& service;
  UpdateResolveRepository& resolver;
  LocalPreferences& preferences;
  Scheduler& scheduler;
  DetachedTasks& tasks;
  LoggingService& logging;
  const WallClock& clock;
  UuidSource& uuids;
  ProcessStarter& starter;
  // "dogfood", "dev" or "production".
  std::string buildChannel;
  WorldEnd* end = nullptr;
  // Where the machine's update policy is looked for, most important first.
  UpdatePolicyReader::Folders configFolders = processConfigFolders;
  // The update service's socket; the installed service's for the layout
  // when not given.
  std::optional<UpdaterSocketSettings> socket = std::nullopt;
  int processId = 0;
  // A dictation runs (empty: never).
  std::function<bool()> dictating = {};
  UpdateWindowHooks window = {};
  // The home check found a required update no updater took: the update
  // dialog for it. Nothing when not given.
  std::function<void(const UpdateInfo&)> showUpdateDialog = {};
  // Sends one usage event of the update's milestones (empty: none sent).
  std::function<void(std::string_view action, const base::Json& payload)> trackEvent = {};
  // The relaunch decision's readings of the user's rest (none: the
  // scheduler's own).
  IdleTimeSource* idleTime = nullptr;
  LastDictationTimeSource* sinceDictation = nullptr;
};

class UpdateWorld {
 public:
  explicit UpdateWorld(UpdateWorldDeps deps);
  ~UpdateWorld();
  UpdateWorld(const UpdateWorld&) = delete;
  UpdateWorld& operator=(const UpdateWorld&) = delete;

  UpdateService& service() { return deps_.service; }
  UpdateFlow& flow() { return *flow_; }
  UpdatePolicyCoordinator& coordinator() { return *coordinator_; }
  RelaunchScheduler& relaunch() { return *relaunch_; }
  const UpdatePolicyReader& policy() const { return policy_; }
  // The updater that stages versions for this installation, chosen anew
  // at each call (none: the in-app download is the only path).
  UpdaterClient* updaterClient();

  // The home start-up's three calls, in their order.
  void reportIncompleteInstall();
  void startRelaunchScheduler();
  // `minimumIntervalMinutes` above 0: nothing when the last check is
  // younger than the coordinator's throttle. Errors are logged and
  // dropped.
  void checkForUpdatesFromHome(std::string trigger, int minimumIntervalMinutes);

  // What a dictation's start reads.
  std::optional<UpdateDecisionState> lastUpdateDecision() const { return coordinator_->decisionState(); }
  bool updateStaging() const;

  // One resolve with this installation's inputs, for a read-only check;
  // the coordinator's state stays as it is.
  QCoro::Task<Outcome<UpdateDecision>> resolveOnce();
  // The running version as the resolve is told it.
  std::string resolveVersion() const;

 private:
  QCoro::Task<> homeCheck(std::string trigger, bool throttled);

  UpdateWorldDeps deps_;
  UpdatePolicyReader policy_;
  UpdateAuthorizer authorizer_;
  std::unique_ptr<UpdaterPipeTransport> transport_;
  std::unique_ptr<UpdaterService> serviceClient_;
  std::unique_ptr<UserModeUpdater> userModeClient_;
  std::unique_ptr<UpdateFlow> flow_;
  std::unique_ptr<UpdatePolicyCoordinator> coordinator_;
  std::unique_ptr<RelaunchScheduler> relaunch_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app

#pragma once
// Finds a version an updater staged beside the running one, waits for a
// moment when a restart disturbs no one (relaunch_rules.h), starts the
// launcher with "--relaunch-after <pid>" and asks the app to quit; a quit
// that has not begun 15 s later is given up (the quit withdrawn, the
// version not relaunched on its own again in this run). Polls every 60 s.
#include <functional>
#include <optional>
#include <string>

#include "app/core/failures/failures.h"
#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/store/records/update_flow_records.h"
#include "app/updates/install_layout.h"
#include "app/updates/process_starter.h"
#include "app/updates/relaunch_clocks.h"
#include "app/updates/relaunch_rules.h"
#include "app/updates/update_flow.h"
#include "app/updates/update_window_hooks.h"

namespace app {

struct RelaunchSchedulerDeps {
  std::optional<InstallLayout> layout;
  UpdateFlow& flow;
  ProcessStarter& starter;
  Scheduler& scheduler;
  const WallClock& clock;
  LoggingService& logging;
  int processId = 0;
  std::function<bool()> dictating;
  // The last decision asks for the update.
  std::function<bool()> updateRequired;
  UpdateWindowHooks window;
  // The updater that stages versions for this installation (none: none).
  std::function<UpdaterClient*()> updaterClient = {};
  // What the decision reads of the user's rest (none: the scheduler's own,
  // the window hooks' idle time and the quiet since its last dictation).
  IdleTimeSource* idleTime = nullptr;
  LastDictationTimeSource* sinceDictation = nullptr;
  // Where a poll's check of a running staging attempt runs (none: no
  // such check).
  DetachedTasks* tasks = nullptr;
};

class RelaunchScheduler {
 public:
  static constexpr Duration kStallAfter = Duration::seconds(15);

  explicit RelaunchScheduler(RelaunchSchedulerDeps deps);
  ~RelaunchScheduler();

  void start();
  // With nothing staged, a poll also asks the updater about the staging
  // attempt under way (`checkStaging`); the next poll waits for that.
  void poll();
  // Also when the flow becomes staged from another state, unless the
  // scheduler's own poll or button made it so (they go on themselves).
  void evaluateStaged();
  // When a dictation ends.
  void onDictationEnded();
  ManualRelaunchResult relaunchToUpdate();
  // The version an updater staged when newer than the running one (the
  // flow then staged), else none (a stale staged flow back to idle).
  std::optional<std::string> checkStaged();
  const RelaunchActivity& activity() const { return activity_; }
  // The scheduler's own readings of the user's rest, whichever it reads.
  IdleTimeSource& builtInIdleTime() { return own_idle_; }
  LastDictationTimeSource& builtInSinceDictation() { return own_quiet_; }
  // Called after every change of the activity (one listener: the home
  // banner's).
  void setActivityListener(std::function<void()> listener) { activity_listener_ = std::move(listener); }

 private:
  LastDictationTimeSource& sinceDictation() { return deps_.sinceDictation != nullptr ? *deps_.sinceDictation : own_quiet_; }
  bool relaunch(const std::string& version, RelaunchTrigger trigger);
  // `checkStaged` for the poll and the button, which evaluate or relaunch
  // themselves.
  std::optional<std::string> ownCheckStaged();
  // True when a check of the staging attempt was started (it ends the poll).
  bool startStagingCheck();
  // The updater's status for the flow's staging (or retried blocked)
  // target: a failure of that attempt since it started is recorded at once,
  // a target that needs the user's download is handed to the updater again.
  QCoro::Task<> checkStaging(StageTarget target, TimePoint startedAt);
  void checkStall(bool fromTimer);
  void giveUp(bool stalledByTimer);
  void schedulePoll();
  void scheduleStallCheck();
  void setActivity(RelaunchActivity activity);

  struct PendingRelaunch {
    std::string version;
    RelaunchTrigger trigger;
    TimePoint startedAt;
  };

  RelaunchSchedulerDeps deps_;
  RelaunchActivity activity_{RelaunchActivityFields{}};
  std::function<void()> activity_listener_;
  WakeDetector wake_;
  HookIdleTime own_idle_;
  DictationQuietClock own_quiet_;
  std::optional<PendingRelaunch> pending_;
  std::optional<std::string> failed_version_;
  bool started_ = false;
  bool polling_ = false;
  bool own_check_ = false;
  int flow_listener_ = 0;
  bool flow_staged_ = false;
  std::uint64_t poll_generation_ = 0;
  std::uint64_t stall_generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app

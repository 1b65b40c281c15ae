#pragma once
// Asks the backend which version this installation should run and acts on
// the answer: a managed install stages its target through the update
// service, an offered update is downloaded in the background (or staged by
// the user-mode updater), a required one no updater took is shown at once;
// an offer of the running version or an older one is no update. One check
// runs at a time (callers share it); every check schedules the next poll
// after the decision's retry time (60 s at least, 900 s without a decision).
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/preferences/local_preferences.h"
#include "app/core/time/scheduler.h"
#include "app/store/records/uuid_source.h"
#include "app/updates/update_flow.h"
#include "app/updates/update_resolve_repository.h"
#include "app/updates/updater_client.h"

namespace app {

class DetachedTasks;

// Which updater stages versions for this installation, asked anew at each
// use: none without an install layout; a consumer install (also when the
// policy cannot be read) the user-mode updater; an enterprise install the
// update service's client, or none when the policy disables the service.
UpdaterClient* selectUpdaterClient(bool hasLayout, const Outcome<UpdatePolicy>& policy, UpdaterClient* service,
                                   UpdaterClient* userMode);

// The offered update of a decision's artifact (its size unknown).
// The installation id stored in `preferences`; none when none was stored
// yet (the coordinator makes one on its first resolve).
std::optional<std::string> storedInstallationId(LocalPreferences& preferences);

UpdateInfo updateInfoFromArtifact(const UpdateArtifact& artifact, bool critical, const std::optional<Text>& minimum);

// What a manual check reports when the flow state decides it.
// `lastManagedMessage`: the user message of the last managed decision.
ManualUpdateCheckOutcome outcomeFromFlowState(const UpdateFlowState& state, const std::optional<Text>& lastManagedMessage,
                                              const std::string& runningVersion);

struct UpdatePolicyCoordinatorDeps {
  UpdateResolveRepository& resolver;
  UpdateFlow& flow;
  UpdateService& service;
  const UpdatePolicyReader& policy;
  const UpdateAuthorizer& authorizer;
  LocalPreferences& preferences;
  UuidSource& uuids;
  Scheduler& scheduler;
  const WallClock& clock;
  LoggingService& logging;
  // The updater client for this check (none when none applies).
  std::function<UpdaterClient*()> updaterClient;
  // "dogfood", "dev" or "production".
  std::string buildChannel;
  // The version an updater staged (none: none).
  std::function<std::optional<std::string>()> stagedVersion = {};
  // Holds the scheduled polls (none: each poll holds itself).
  DetachedTasks* tasks = nullptr;
};

class UpdatePolicyCoordinator {
 public:
  static constexpr Duration kThrottle = Duration::seconds(15 * 60);
  // The poll after a decision: its retry time, at least a minute.
  static constexpr std::int64_t kPollMinSeconds = 60;
  // The longest wait the program's timers take (2^31 - 1 ms, a little over
  // 24 days): a longer one would never fire, and no poll would follow.
  static constexpr std::int64_t kPollMaxSeconds = 2147483;

  explicit UpdatePolicyCoordinator(UpdatePolicyCoordinatorDeps deps) : deps_(std::move(deps)) {}
  ~UpdatePolicyCoordinator();

  // None when updates are unsupported, or when `throttled` and the last
  // check ended less than 15 minutes ago.
  QCoro::Task<std::optional<UpdateCheckResult>> check(std::string trigger, bool throttled);
  // A check and what its result calls for; the result when it is for the
  // caller to show (a required update no updater took, a managed one),
  // none for a failed check (the flow tells it).
  QCoro::Task<std::optional<UpdateCheckResult>> refresh(std::string trigger, bool throttled);
  // A refresh now that answers a failed check with that check's result, for
  // the test-automation server's resolve.
  QCoro::Task<std::optional<UpdateCheckResult>> checkNow(std::string trigger);
  // The account screen's "Check for updates".
  QCoro::Task<ManualUpdateCheckOutcome> runManualCheck();
  // What this installation tells the backend when it asks for a decision.
  QCoro::Task<UpdateResolveInputs> resolveInputs();

  const std::optional<UpdateDecisionState>& decisionState() const { return decision_; }
  const UpdateCheckActivity& activity() const { return activity_; }
  // The stored installation id, made on first need.
  std::string installationId();
  // The delay of the poll now scheduled.
  std::optional<Duration> scheduledPoll() const { return scheduled_; }

 private:
  struct Check;
  // The refresh; a failed check's result also goes to `failed`.
  QCoro::Task<std::optional<UpdateCheckResult>> refreshFor(std::string trigger, bool throttled,
                                                           std::optional<UpdateCheckResult>* failed);
  QCoro::Task<UpdateCheckResult> runCheck(std::string trigger);
  // The running version, "0.0.0" when it is not known.
  std::string runningVersion() const;
  QCoro::Task<> scheduledRefresh(std::shared_ptr<bool> alive);
  // An offer of the running version or an older one: the up-to-date
  // decision that stands for it (none for any other decision).
  std::optional<UpdateDecision> offerOfWhatRuns(const UpdateDecision& decision);
  QCoro::Task<UpdateCheckResult> handleDecision(UpdateDecision decision);
  UpdateCheckResult handleFailure(const Failure& failure, const std::string& trigger);
  UpdateCheckResult managedResult(const std::optional<Text>& message);
  QCoro::Task<bool> stageManaged(const UpdateDecisionManaged& decision);
  // The user-mode updater's staging of an offered update; none when that
  // updater is not used or could not start.
  QCoro::Task<std::optional<StageOutcome>> stageWithUserUpdater(const UpdateInfo& info);
  // A pending update of the same version, the background download, or
  // the denial; none when the download started.
  std::optional<ManualUpdateCheckOutcome> offerOptionalUpdate(const UpdateInfo& info);
  std::optional<PendingUpdate> authorizedPendingUpdate();
  void scheduleNextPoll();

  UpdatePolicyCoordinatorDeps deps_;
  std::shared_ptr<Check> in_flight_;
  std::optional<UpdateDecisionState> decision_;
  UpdateCheckActivity activity_{UpdateCheckActivityFields{}};
  std::optional<Duration> scheduled_;
  std::uint64_t poll_generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app

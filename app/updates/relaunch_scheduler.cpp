/*
 * Drives an update from staged to relaunched with two timers. The minute poll looks for a staged
 * version; when the rules give a trigger, relaunch() stops that poll, starts the launcher, asks
 * for the quit and begins a one second stall check. The stall check ends when shutdown begins or
 * in giveUp(), which marks the version as failed and resumes polling. The flow listener and
 * onDictationEnded() also lead to evaluateStaged(), while the button's relaunchToUpdate() passes
 * by the trigger rules. Callbacks that outlive their purpose recognise it by alive_ and the
 * generation counters.
 */
#include "app/updates/relaunch_scheduler.h"

#include "app/core/logging/logging_service.h"
#include "app/store/records/text.h"
#include "app/updates/version_rules.h"

namespace app {
namespace {

constexpr std::string_view kTag = "RelaunchScheduler";
constexpr std::chrono::milliseconds kPollPeriod{60000};
constexpr std::chrono::milliseconds kStallPeriod{1000};

Duration between(TimePoint from, TimePoint to) {
  return Duration::microseconds(to.microsecondsSinceEpoch() - from.microsecondsSinceEpoch());
}

}  // namespace

RelaunchScheduler::RelaunchScheduler(RelaunchSchedulerDeps deps)
    : deps_(std::move(deps)), own_idle_(deps_.window.inputIdle), own_quiet_(deps_.clock.now()) {
  // Seeded before listening, so a flow that is already staged does not count as having just become
  // so.
  flow_staged_ = std::holds_alternative<UpdateFlowStateStaged>(deps_.flow.state());
  flow_listener_ = deps_.flow.listen([this](const UpdateFlowState& state) {
    const bool staged = std::holds_alternative<UpdateFlowStateStaged>(state);
    const bool becameStaged = staged && !flow_staged_;
    flow_staged_ = staged;
    // During ownCheckStaged() the caller evaluates or relaunches itself; acting here as well would
    // handle the same version twice.
    if (becameStaged && !own_check_) evaluateStaged();
  });
}

// Timer callbacks and coroutines hold their own copy of the alive_ pointer, so they can still read
// the flag after this object is gone and return before touching a member.
RelaunchScheduler::~RelaunchScheduler() {
  *alive_ = false;
  deps_.flow.unlisten(flow_listener_);
}

void RelaunchScheduler::start() {
  if (!deps_.layout || started_) return;
  started_ = true;
  // The quiet before any dictation counts from here, not from the boot.
  own_quiet_.dictationEnded(deps_.clock.now());
  // The timer is armed before polling because poll() may relaunch, which bumps poll_generation_
  // and so voids this timer. In the other order, polls would go on during the relaunch.
  schedulePoll();
  poll();
}

void RelaunchScheduler::schedulePoll() {
  // Timers are not cancelled, only outdated: a callback whose number no longer matches does
  // nothing, so just the newest chain of polls goes on.
  const std::uint64_t generation = ++poll_generation_;
  const std::shared_ptr<bool> alive = alive_;
  deps_.scheduler.after(kPollPeriod, [this, alive, generation] {
    if (!*alive || generation != poll_generation_) return;
    schedulePoll();
    poll();
  });
}

void RelaunchScheduler::scheduleStallCheck() {
  const std::uint64_t generation = ++stall_generation_;
  const std::shared_ptr<bool> alive = alive_;
  deps_.scheduler.after(kStallPeriod, [this, alive, generation] {
    if (!*alive || generation != stall_generation_ || !pending_) return;
    checkStall(true);
    // checkStall() may have given up or seen the shutdown begin; the chain goes on only while a
    // relaunch is still waiting.
    if (pending_) scheduleStallCheck();
  });
}

void RelaunchScheduler::poll() {
  // The detector is fed even when the poll is skipped below. Otherwise a staging check lasting
  // over two minutes would look like a sleep.
  wake_.tick(deps_.clock.now());
  if (polling_) return;
  polling_ = true;
  bool checking = false;
  try {
    checkStall(false);
    if (ownCheckStaged()) {
      evaluateStaged();
    } else {
      checking = startStagingCheck();
    }
  } catch (const std::exception& error) {
    LogDetails details;
    details.error = std::current_exception();
    deps_.logging.warning("Staged update poll failed.", kTag, std::move(details));
  }
  // When a staging check was started, its coroutine clears polling_ at its end, which keeps two
  // checks from overlapping.
  if (!checking) polling_ = false;
}

bool RelaunchScheduler::startStagingCheck() {
  if (deps_.tasks == nullptr || !deps_.updaterClient || deps_.updaterClient() == nullptr) return false;
  std::optional<StageTarget> target;
  TimePoint startedAt;
  if (const auto* staging = std::get_if<UpdateFlowStateStaging>(&deps_.flow.state())) {
    target = (*staging)->target;
    // A staging state restored without its start takes any failure as new.
    startedAt = (*staging)->startedAt.value_or(TimePoint());
  } else if (const auto* blocked = std::get_if<UpdateFlowStateDownloadBlocked>(&deps_.flow.state());
             blocked && (*blocked)->retryStartedAt != TimePoint()) {
    target = (*blocked)->target;
    startedAt = (*blocked)->retryStartedAt;
  }
  if (!target) return false;
  // The target is captured by value because the flow may move to another state while the updater
  // is being asked.
  deps_.tasks->spawn([this, alive = alive_, target = *target, startedAt]() -> QCoro::Task<> {
    std::exception_ptr failure;
    try {
      QCoro::Task<> checking = checkStaging(target, startedAt);
      co_await std::move(checking);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (failure) {
      LogDetails details;
      details.error = failure;
      deps_.logging.warning("Staged update poll failed.", kTag, std::move(details));
    }
    polling_ = false;
  });
  return true;
}

QCoro::Task<> RelaunchScheduler::checkStaging(StageTarget target, TimePoint startedAt) {
  const std::shared_ptr<bool> alive = alive_;
  UpdaterClient* client = deps_.updaterClient();
  if (client == nullptr) co_return;
  QCoro::Task<std::optional<UpdaterStatus>> asking = client->status();
  const std::optional<UpdaterStatus> status = co_await std::move(asking);
  // A status for another version says nothing about this attempt.
  if (!*alive || !status || status.value()->targetVersion != target->version) co_return;
  // The attempt asked about may have ended while the updater answered.
  const auto stillTheAttempt = [&] {
    const UpdateFlowState& state = deps_.flow.state();
    if (const auto* staging = std::get_if<UpdateFlowStateStaging>(&state)) return (*staging)->target == target;
    const auto* blocked = std::get_if<UpdateFlowStateDownloadBlocked>(&state);
    return blocked != nullptr && (*blocked)->target == target;
  };
  if (!stillTheAttempt()) co_return;
  if (status.value()->stage == UpdaterStage::failed) {
    const std::optional<TimePoint>& at = status.value()->updatedAt;
    // A failure of an earlier attempt (a second of slack for the clocks).
    if (!at || at->microsecondsSinceEpoch() < startedAt.microsecondsSinceEpoch() - 1'000'000) co_return;
    deps_.flow.recordStageFailure(target, status.value()->failureCode.value_or(U"unknown"), client->mode());
    co_return;
  }
  if (status.value()->stage == UpdaterStage::needsUserDownload) {
    QCoro::Task<StageOutcome> again = client->stage(target, false);
    [[maybe_unused]] const StageOutcome outcome = co_await std::move(again);
  }
}

std::optional<std::string> RelaunchScheduler::checkStaged() {
  if (!deps_.layout) return std::nullopt;
  const std::optional<std::string> staged = StagedVersionReader(*deps_.layout).read();
  if (staged && isNewerVersion(*staged, deps_.layout->runningVersion())) {
    const auto* current = std::get_if<UpdateFlowStateStaged>(&deps_.flow.state());
    // A version the flow already holds is not announced again, or each poll would repeat the
    // lifecycle event.
    if (!current || (*current)->version != toText(*staged)) {
      UpdaterClient* updater = deps_.updaterClient ? deps_.updaterClient() : nullptr;
      deps_.flow.lifecycle().staged(*staged, deps_.layout->runningVersion(),
                                    updater ? std::optional<UpdaterMode>(updater->mode()) : std::nullopt);
      deps_.flow.setStaged(toText(*staged));
    }
    return staged;
  }
  // Also reached when the staged version is not newer than the running one, as after a completed
  // update.
  deps_.flow.leaveStaged();
  return std::nullopt;
}

std::optional<std::string> RelaunchScheduler::ownCheckStaged() {
  // The assignment in the initializer yields own_check_ itself, so the flag is raised there and
  // the destructor lowers it on return and on a throw alike.
  struct Mark {
    bool& flag;
    ~Mark() { flag = false; }
  } mark{own_check_ = true};
  return checkStaged();
}

void RelaunchScheduler::onDictationEnded() {
  sinceDictation().dictationEnded(deps_.clock.now());
  evaluateStaged();
}

void RelaunchScheduler::evaluateStaged() {
  if (!deps_.layout) return;
  const auto* staged = std::get_if<UpdateFlowStateStaged>(&deps_.flow.state());
  if (!staged) return;
  const std::string version = toUtf8((*staged)->version);
  // A version whose launcher or quit failed is not tried again from here. A different staged
  // version still gets its turn, and the button can repeat the failed one because it calls
  // relaunch() directly.
  if (failed_version_ == version) return;
  const TimePoint now = deps_.clock.now();
  RelaunchInputs inputs;
  inputs.stagedIsNewer = isNewerVersion(version, deps_.layout->runningVersion());
  inputs.dictating = deps_.dictating && deps_.dictating();
  inputs.sinceDictation = sinceDictation().sinceLastDictation(inputs.dictating, now);
  inputs.required = deps_.updateRequired && deps_.updateRequired();
  inputs.inputIdle = deps_.idleTime != nullptr ? deps_.idleTime->idleTime() : own_idle_.idleTime();
  if (wake_.lastWake()) inputs.sinceWake = between(*wake_.lastWake(), now);
  if (const auto trigger = decideRelaunchTrigger(inputs)) relaunch(version, *trigger);
}

bool RelaunchScheduler::relaunch(const std::string& version, RelaunchTrigger trigger) {
  // A second request during a relaunch reports success without starting another launcher.
  if (activity_->isRelaunching) return true;
  if (!deps_.layout) return false;
  const std::int64_t stalled = activity_->stalledRelaunches;
  // Set before any outside call, so that a nested request stops at the check above. The record is
  // replaced whole, hence the stall count is carried over.
  setActivity(RelaunchActivity({.isRelaunching = true, .stalledRelaunches = stalled}));
  const RelaunchWindowState window = relaunchWindowState(deps_.window.windowVisible && deps_.window.windowVisible(),
                                                         deps_.window.windowFocused && deps_.window.windowFocused());
  if (!deps_.starter.startDetached(deps_.layout->launcherPath(), relaunchArguments(deps_.processId, window))) {
    failed_version_ = version;
    deps_.flow.lifecycle().relaunchFailed(RelaunchFailureCause::launcherNotStarted, deps_.layout->runningVersion(),
                                          version, trigger);
    setActivity(RelaunchActivity({.isRelaunching = false, .stalledRelaunches = stalled}));
    return false;
  }
  deps_.flow.lifecycle().relaunchStarted(deps_.layout->runningVersion(), version, trigger);
  // Outdates the waiting poll; from here the stall check keeps watch until giveUp() arms the poll
  // again.
  ++poll_generation_;
  pending_ = PendingRelaunch{version, trigger, deps_.clock.now()};
  scheduleStallCheck();
  // Without a quit hook the request counts as accepted, and the stall check decides what follows.
  const Outcome<Unit> quit = deps_.window.requestQuit ? deps_.window.requestQuit() : Outcome<Unit>(Unit{});
  if (!quit.ok()) {
    LogDetails details;
    details.code = std::string(quit.failure().code());
    deps_.logging.error("Quit for relaunch failed: " + toUtf8(quit.failure().message()), kTag, std::move(details));
    // The quit hook runs outside code that may already have ended this attempt, so pending_ is
    // looked at again before reporting it.
    if (pending_ && pending_->version == version) {
      deps_.flow.lifecycle().relaunchFailed(RelaunchFailureCause::quitRefused, deps_.layout->runningVersion(),
                                            version, trigger);
      giveUp(false);
    }
    return false;
  }
  return true;
}

void RelaunchScheduler::checkStall(bool fromTimer) {
  if (!pending_) return;
  const bool shutdown = deps_.window.shutdownStarted && deps_.window.shutdownStarted();
  // Once shutdown has begun, the timer stops watching but leaves isRelaunching set, since the app
  // is on its way out.
  if (fromTimer && shutdown) {
    ++stall_generation_;
    pending_.reset();
    return;
  }
  // For a relaunch pending since 12:00:00, a check at 12:00:14 returns here and one at 12:00:15
  // goes on to give up.
  if (shutdown || between(pending_->startedAt, deps_.clock.now()) < kStallAfter) return;
  deps_.flow.lifecycle().relaunchStalled(deps_.layout->runningVersion(), pending_->version, pending_->trigger);
  giveUp(fromTimer);
}

void RelaunchScheduler::giveUp(bool stalledByTimer) {
  ++stall_generation_;
  // The version has to be copied before pending_ is cleared below.
  failed_version_ = pending_ ? std::optional<std::string>(pending_->version) : failed_version_;
  pending_.reset();
  if (deps_.window.abandonQuit) deps_.window.abandonQuit(deps_.window.shutdownStarted && deps_.window.shutdownStarted());
  setActivity(RelaunchActivity(
      {.isRelaunching = false, .stalledRelaunches = activity_->stalledRelaunches + (stalledByTimer ? 1 : 0)}));
  if (started_) {
    schedulePoll();
    // When giveUp() was itself reached from poll(), polling_ is still set and this call only feeds
    // the wake detector.
    poll();
  }
}

void RelaunchScheduler::setActivity(RelaunchActivity activity) {
  activity_ = std::move(activity);
  if (activity_listener_) activity_listener_();
}

ManualRelaunchResult RelaunchScheduler::relaunchToUpdate() {
  // An overdue relaunch is given up first; otherwise isRelaunching would make this press report
  // success without a new attempt.
  checkStall(false);
  const std::optional<std::string> staged = ownCheckStaged();
  if (!deps_.layout || !staged) {
    deps_.logging.warning("Relaunch to update pressed with nothing staged.", kTag, {});
    return ManualRelaunchResult::nothingStaged;
  }
  // A running dictation holds back the button too; the wake, idle and quiet rules do not.
  if (deps_.dictating && deps_.dictating()) {
    deps_.logging.info("Relaunch to update pressed mid-dictation; waiting.", kTag);
    return ManualRelaunchResult::dareduzivActive;
  }
  return relaunch(*staged, RelaunchTrigger::manual) ? ManualRelaunchResult::relaunching
                                                    : ManualRelaunchResult::launcherFailed;
}

}  // namespace app

/*
 * Builds the update client's parts and wires them to each other, then forwards the start-up,
 * dictation and probe calls to them. A home check runs as a detached task through the
 * coordinator's refresh and ends in a log line, an update dialog or nothing. The parts refer to
 * one another, so the order in which they are built matters, and closures that need a part built
 * later look it up when called. A shared flag tells a check that resumes late whether the world
 * still exists.
 */
#include "app/updates/update_world.h"

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/store/records/text.h"
#include "app/updates/install_layout.h"
#include "app/updates/version_rules.h"

namespace app {
namespace {

constexpr std::string_view kTag = "UpdateWorld";

}  // namespace

// The policy reader and the authoriser are built from the member `deps_`, as the parameter is
// already moved from; this relies on `deps_` being declared before them.
UpdateWorld::UpdateWorld(UpdateWorldDeps deps)
    : deps_(std::move(deps)), policy_(deps_.configFolders, deps_.logging), authorizer_(policy_, deps_.logging) {
  const std::optional<InstallLayout>& layout = deps_.service.layout();
  // Without an install layout the transport and both updater clients stay null, and
  // updaterClient() hands those nulls to the selection.
  if (layout) {
    UpdaterSocketSettings socket = deps_.socket ? *deps_.socket : installedUpdaterSocket(layout->root());
    // Made first because the service client is built on a reference to it.
    transport_ = std::make_unique<UpdaterPipeTransport>(std::move(socket), deps_.end);
    serviceClient_ = std::make_unique<UpdaterService>(*transport_, deps_.starter, *layout, deps_.clock, deps_.logging);
    userModeClient_ = std::make_unique<UserModeUpdater>(*layout, deps_.service.storage(), deps_.starter, deps_.clock,
                                                        deps_.logging);
  }
  std::function<bool()> dictating = deps_.dictating;
  flow_ = std::make_unique<UpdateFlow>(deps_.service, authorizer_, dictating, deps_.clock, deps_.logging, &deps_.tasks);
  // Whoever finds a staged version sets the flow staged (the relaunch
  // scheduler hears that at once), not only the scheduler's poll.
  std::function<std::optional<std::string>()> staged = [this]() -> std::optional<std::string> {
    // The scheduler is built last; until then the answer is that nothing is staged.
    return relaunch_ ? relaunch_->checkStaged() : std::nullopt;
  };
  flow_->setStagedVersionSource(staged);
  if (deps_.trackEvent) {
    LocalPreferences* preferences = &deps_.preferences;
    const UpdatePolicyReader* policy = &policy_;
    flow_->lifecycle().setEvents(UpdateLifecycleEvents{
        .track = deps_.trackEvent,
        .installationId = [preferences] { return storedInstallationId(*preferences); },
        .installType = [policy]() -> std::optional<std::string> {
          const Outcome<UpdatePolicy> read = policy->read();
          // A policy that cannot be read leaves the install type out instead of passing for a
          // consumer install.
          if (!read.ok()) return std::nullopt;
          return read.value()->isEnterpriseInstall ? "ENTERPRISE" : "CONSUMER";
        },
    });
  }
  coordinator_ = std::make_unique<UpdatePolicyCoordinator>(UpdatePolicyCoordinatorDeps{
      .resolver = deps_.resolver,
      .flow = *flow_,
      .service = deps_.service,
      .policy = policy_,
      .authorizer = authorizer_,
      .preferences = deps_.preferences,
      .uuids = deps_.uuids,
      .scheduler = deps_.scheduler,
      .clock = deps_.clock,
      .logging = deps_.logging,
      .updaterClient = [this] { return updaterClient(); },
      .buildChannel = deps_.buildChannel,
      .stagedVersion = staged,
      .tasks = &deps_.tasks,
  });
  UpdatePolicyCoordinator* coordinator = coordinator_.get();
  relaunch_ = std::make_unique<RelaunchScheduler>(RelaunchSchedulerDeps{
      .layout = layout,
      .flow = *flow_,
      .starter = deps_.starter,
      .scheduler = deps_.scheduler,
      .clock = deps_.clock,
      .logging = deps_.logging,
      .processId = deps_.processId,
      .dictating = dictating,
      .updateRequired =
          [coordinator] {
            const std::optional<UpdateDecisionState>& state = coordinator->decisionState();
            // No decision yet does not count as required. Of the managed decisions, just the one
            // for a version below the managed minimum does.
            if (!state) return false;
            const UpdateDecision& decision = state.value()->lastSuccessful;
            if (std::holds_alternative<UpdateDecisionRequiredUpdate>(decision)) return true;
            const auto* managed = std::get_if<UpdateDecisionManaged>(&decision);
            return managed != nullptr && (*managed)->reasonCode == UpdateReasonCode::managedBelowMinimum;
          },
      .window = deps_.window,
      .updaterClient = [this] { return updaterClient(); },
      .idleTime = deps_.idleTime,
      .sinceDictation = deps_.sinceDictation,
      .tasks = &deps_.tasks,
  });
}

// Checks still suspended hold their own copy of the flag, so they can read it after this object is
// gone.
UpdateWorld::~UpdateWorld() { *alive_ = false; }

UpdaterClient* UpdateWorld::updaterClient() {
  return selectUpdaterClient(deps_.service.layout().has_value(), policy_.read(), serviceClient_.get(),
                             userModeClient_.get());
}

void UpdateWorld::reportIncompleteInstall() { flow_->restoreAfterRestart(); }

void UpdateWorld::startRelaunchScheduler() { relaunch_->start(); }

bool UpdateWorld::updateStaging() const {
  const UpdateFlowState& state = flow_->state();
  return std::holds_alternative<UpdateFlowStateStaging>(state) || std::holds_alternative<UpdateFlowStateStaged>(state);
}

void UpdateWorld::checkForUpdatesFromHome(std::string trigger, int minimumIntervalMinutes) {
  // Just the sign matters here: 1 and 60 both give a throttled check, 0 an unthrottled one.
  const bool throttled = minimumIntervalMinutes > 0;
  deps_.tasks.spawn([this, alive = alive_, trigger = std::move(trigger), throttled]() -> QCoro::Task<> {
    // Tested before homeCheck(), which reads members, in case the world has ended by the time the
    // task runs.
    if (!*alive) co_return;
    QCoro::Task<> checking = homeCheck(trigger, throttled);
    co_await checking;
  });
}

QCoro::Task<> UpdateWorld::homeCheck(std::string trigger, bool throttled) {
  // A local copy keeps the flag readable after the wait, when `this` may no longer exist.
  const std::shared_ptr<bool> alive = alive_;
  std::optional<UpdateCheckResult> result;
  std::exception_ptr failure;
  try {
    QCoro::Task<std::optional<UpdateCheckResult>> refreshing = coordinator_->refresh(trigger, throttled);
    result = co_await refreshing;
  } catch (...) {
    // Held rather than logged here, because logging goes through `deps_` and the flag has to be
    // read first.
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  if (failure) {
    LogDetails details;
    details.error = failure;
    deps_.logging.warning("Home update check failed.", kTag, std::move(details));
    co_return;
  }
  if (result && (*result)->updateAvailable && (*result)->updateInfo && deps_.showUpdateDialog) {
    deps_.showUpdateDialog(*(*result)->updateInfo);
  }
}

std::string UpdateWorld::resolveVersion() const { return normalizeVersionForResolve(deps_.service.currentVersion()); }

QCoro::Task<Outcome<UpdateDecision>> UpdateWorld::resolveOnce() {
  // The coordinator supplies the inputs, but the request goes straight to the resolver, so
  // refresh() is not involved.
  QCoro::Task<UpdateResolveInputs> gathering = coordinator_->resolveInputs();
  const UpdateResolveInputs inputs = co_await gathering;
  QCoro::Task<Outcome<UpdateDecision>> resolving = deps_.resolver.resolve(inputs);
  Outcome<UpdateDecision> decision = co_await resolving;
  co_return decision;
}

}  // namespace app

#include "app/targets/system_check/system_check_controller.h"

#include <algorithm>
#include <exception>

#include "app/core/time/bounded_wait.h"
#include "app/core/time/detached_tasks.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/targets/system_check/system_check_rules.h"
#include "base/failure.h"

namespace app {
namespace {

using G = DiagnosticCheckGroup;
using P = DiagnosticProfile;

bool isRemote(DiagnosticProfile profile) { return profile == P::citrix || profile == P::citrixMeditech; }

bool anyFieldGroup(const DiagnosticRunConfig& config) {
  return std::any_of(config->enabledGroups.begin(), config->enabledGroups.end(), isFieldGroup);
}

Set<DiagnosticCheckGroup> defaultCheckGroups() { return {G::connection}; }

Set<DiagnosticCheckGroup> allCheckGroups() {
  return {G::connection, G::inject, G::caret, G::delete_, G::backgroundEdit, G::placeholderNav};
}

std::string profileName(DiagnosticProfile profile) { return std::string(memberName(profile)); }

// The report's fields every step fills alike; the step adds its details,
// frames, checks and verdict.
DiagnosticReportFields reportBase(const std::string& runId, TimePoint startedAt, TimePoint finishedAt,
                                  const Outcome<DiagnosticAppHealthSnapshot>& health, const DiagnosticRunConfig& config,
                                  const DiagnosticAvailabilitySignals& availability) {
  return DiagnosticReportFields{.runId = toText(runId),
                                .startedAt = startedAt,
                                .finishedAt = finishedAt,
                                .appVersion = health.ok() ? health.value()->appVersion : Text{},
                                .engineVersion = health.ok() ? health.value()->engineVersion : Text{},
                                .detectedProfile = config->detectedProfile,
                                .selectedProfile = config->selectedProfile,
                                .enabledGroups = config->enabledGroups,
                                .textAutomationMode = availability->textAutomationModeLabel};
}

}  // namespace

// One step in flight; the calls that came while it ran wait for its end.
struct SystemCheckController::Flight {
  bool done = false;
  std::vector<std::coroutine_handle<>> waiters;

  void finish() {
    done = true;
    auto waiting = std::move(waiters);
    for (auto waiter : waiting) waiter.resume();
  }
};

class SystemCheckController::FlightWait {
 public:
  explicit FlightWait(std::shared_ptr<Flight> flight) : flight_(std::move(flight)) {}
  bool await_ready() const noexcept { return flight_->done; }
  void await_suspend(std::coroutine_handle<> waiter) { flight_->waiters.push_back(waiter); }
  void await_resume() const noexcept {}

 private:
  std::shared_ptr<Flight> flight_;
};

// ---------------------------------------------------------------------------
// The run configuration.

SystemCheckConfigNotifier::SystemCheckConfigNotifier(SystemCheckSeams& seams, DetachedTasks& tasks)
    : seams_(seams),
      tasks_(tasks),
      state_(DiagnosticRunConfigFields{
          .selectedProfile = P::local, .detectedProfile = P::local, .enabledGroups = defaultCheckGroups()}) {}

SystemCheckConfigNotifier::~SystemCheckConfigNotifier() { *alive_ = false; }

DiagnosticRunConfig SystemCheckConfigNotifier::configFromSignals(const DiagnosticAvailabilitySignals& availability) {
  const bool citrix = availability->citrixConnected || availability->citrixPipeAvailable;
  const bool meditech = availability->meditechControlFocused || availability->meditechBridgeConnected;
  const DiagnosticProfile profile =
      citrix ? (meditech ? P::citrixMeditech : P::citrix) : (meditech ? P::localMeditech : P::local);
  return DiagnosticRunConfig(
      {.selectedProfile = profile, .detectedProfile = profile, .enabledGroups = defaultCheckGroups()});
}

void SystemCheckConfigNotifier::set(DiagnosticRunConfig config) {
  state_ = std::move(config);
  if (listener_) listener_();
}

void SystemCheckConfigNotifier::selectProfile(DiagnosticProfile profile) {
  if (profile == state_->selectedProfile) return;
  DiagnosticRunConfigFields fields = state_.fields();
  fields.selectedProfile = profile;
  set(DiagnosticRunConfig(std::move(fields)));
  if (controller_ == nullptr) return;
  controller_->reset();
  // Not awaited: the page goes on while the datasource moves.
  SystemCheckController* controller = controller_;
  const std::shared_ptr<bool> alive = alive_;
  tasks_.spawn([controller, alive, profile]() -> QCoro::Task<> {
    if (*alive && controller->isAlive()) co_await controller->applyProfile(profile);
  });
}

void SystemCheckConfigNotifier::toggleGroup(DiagnosticCheckGroup group, bool enabled) {
  std::vector<DiagnosticCheckGroup> groups;
  for (DiagnosticCheckGroup g : state_->enabledGroups) {
    if (g != group) groups.push_back(g);
  }
  if (enabled) groups.push_back(group);
  DiagnosticRunConfigFields fields = state_.fields();
  fields.enabledGroups = Set<DiagnosticCheckGroup>(std::move(groups));
  set(DiagnosticRunConfig(std::move(fields)));
}

void SystemCheckConfigNotifier::selectConnectionOnly() {
  DiagnosticRunConfigFields fields = state_.fields();
  fields.enabledGroups = defaultCheckGroups();
  set(DiagnosticRunConfig(std::move(fields)));
}

void SystemCheckConfigNotifier::selectFullCheck() {
  DiagnosticRunConfigFields fields = state_.fields();
  fields.enabledGroups = allCheckGroups();
  set(DiagnosticRunConfig(std::move(fields)));
}

void SystemCheckConfigNotifier::setMeditechPresence(bool present) {
  const DiagnosticProfile current = state_->selectedProfile;
  const DiagnosticProfile wanted =
      isRemote(current) ? (present ? P::citrixMeditech : P::citrix) : (present ? P::localMeditech : P::local);
  if (wanted != current) selectProfile(wanted);
}

QCoro::Task<> SystemCheckConfigNotifier::seedProfile() {
  const std::shared_ptr<bool> alive = alive_;
  SystemCheckConfigNotifier* self = this;
  std::exception_ptr error;
  try {
    const DiagnosticAvailabilitySignals availability = co_await self->seams_.detectSignals();
    if (!*alive) co_return;
    const DiagnosticRunConfig inferred = configFromSignals(availability);
    if (self->state_->selectedProfile == P::local && self->state_->detectedProfile == P::local) {
      self->set(inferred);
      if (SystemCheckController* controller = self->controller_) {
        const DiagnosticProfile profile = inferred->selectedProfile;
        self->tasks_.spawn([controller, alive, profile]() -> QCoro::Task<> {
          if (*alive && controller->isAlive()) co_await controller->syncDatasourceToProfile(profile);
        });
      }
    } else {
      DiagnosticRunConfigFields fields = self->state_.fields();
      fields.detectedProfile = inferred->detectedProfile;
      self->set(DiagnosticRunConfig(std::move(fields)));
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error && *alive) self->seams_.logNote("diagnostic profile seed skipped: " + base::failure_message(error), false);
}

QCoro::Task<> SystemCheckConfigNotifier::resetToDetected() {
  const std::shared_ptr<bool> alive = alive_;
  SystemCheckConfigNotifier* self = this;
  std::exception_ptr error;
  try {
    const DiagnosticAvailabilitySignals availability = co_await self->seams_.detectSignals();
    if (!*alive) co_return;
    self->set(configFromSignals(availability));
    if (self->controller_ != nullptr) {
      self->controller_->reset();
      co_await self->controller_->applyProfile(self->state_->selectedProfile);
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error && *alive) self->seams_.logNote("resetToDetected failed: " + base::failure_message(error), true);
}

// ---------------------------------------------------------------------------
// The run controller.

SystemCheckController::SystemCheckController(SystemCheckSeams& seams, SystemCheckConfigNotifier& config,
                                             DetachedTasks& tasks)
    : seams_(seams), config_(config), tasks_(tasks), state_(DiagnosticRunStateFields{}) {
  config_.bind(this);
}

SystemCheckController::~SystemCheckController() {
  *alive_ = false;
  config_.bind(nullptr);
  stopWatching();
}

bool SystemCheckController::isSessionGateOpen() {
  if (!*alive_) return false;
  try {
    return seams_.pageOpen();
  } catch (...) {
    seams_.logNote("diagnostics session gate unavailable: " + base::failure_message(std::current_exception()), false);
    return false;
  }
}

void SystemCheckController::update(const std::function<void(DiagnosticRunStateFields&)>& change) {
  DiagnosticRunStateFields fields = state_.fields();
  change(fields);
  state_ = DiagnosticRunState(std::move(fields));
  if (listener_) listener_();
}

void SystemCheckController::continueWithoutFocus() {
  if (!*alive_) return;
  update([](DiagnosticRunStateFields& s) { s.userForcedFocusContinue = true; });
}

void SystemCheckController::reset() {
  if (!*alive_) return;
  lastSurfaceRead_.reset();
  state_ = DiagnosticRunState(DiagnosticRunStateFields{});
  if (listener_) listener_();
}

QCoro::Task<> SystemCheckController::syncDatasourceToProfile(DiagnosticProfile profile) {
  SystemCheckSeams& seams = seams_;
  std::exception_ptr error;
  try {
    if (isRemote(profile)) {
      co_await seams.refreshRemoteAvailability();
      if (!seams.isRemoteConnected()) co_await seams.connectRemoteSession();
    } else {
      co_await seams.switchToLocalByPreference();
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    seams.logNote("syncDatasourceToProfile failed for " + profileName(profile) + ": " + base::failure_message(error),
                  true);
  }
}

QCoro::Task<> SystemCheckController::applyProfile(DiagnosticProfile profile) {
  const std::shared_ptr<bool> alive = alive_;
  SystemCheckController* self = this;
  if (!*alive) co_return;
  self->update([](DiagnosticRunStateFields& s) {
    s.isSyncingDatasource = true;
    s.errorMessage.reset();
  });
  std::exception_ptr error;
  try {
    co_await self->syncDatasourceToProfile(profile);
    if (*alive && self->isSessionGateOpen()) co_await rememberFocusedSurface(self, alive);
  } catch (...) {
    error = std::current_exception();
  }
  if (*alive) self->update([](DiagnosticRunStateFields& s) { s.isSyncingDatasource = false; });
  if (error) std::rethrow_exception(error);
}

QCoro::Task<> SystemCheckController::runConnectionCheck() { return runStep(false); }
QCoro::Task<> SystemCheckController::runFieldCheck() { return runStep(true); }

QCoro::Task<> SystemCheckController::runStep(bool field) {
  if (flight_) {
    FlightWait wait(flight_);
    co_await wait;
    co_return;
  }
  const auto flight = std::make_shared<Flight>();
  flight_ = flight;
  const std::shared_ptr<bool> alive = alive_;
  SystemCheckController* self = this;
  std::exception_ptr error;
  try {
    if (field) {
      co_await fieldStep(self, alive);
    } else {
      co_await connectionStep(self, alive);
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (*alive && self->flight_ == flight) self->flight_.reset();
  flight->finish();
  if (error) std::rethrow_exception(error);
}

QCoro::Task<std::vector<DiagnosticCheckResult>> SystemCheckController::runProbes(SystemCheckController* self,
                                                                                 std::shared_ptr<bool> alive,
                                                                                 const std::string& runLabel,
                                                                                 DiagnosticRunConfig config,
                                                                                 bool needsField) {
  std::vector<DiagnosticCheckResult> results;
  SystemCheckSeams& seams = self->seams_;
  for (const DiagnosticCheckInfo& check : diagnosticChecks()) {
    if (!config->enabledGroups.contains(check.group) || check.needsField != needsField ||
        !check.runsFor(config->selectedProfile)) {
      continue;
    }
    if (*alive && self->isSessionGateOpen()) {
      self->update([&](DiagnosticRunStateFields& s) { s.activeCheckId = toText(check.id); });
    }
    DiagnosticCheckResult result = co_await seams.runProbe(check, runLabel, config);
    results.push_back(std::move(result));
  }
  co_return results;
}

QCoro::Task<> SystemCheckController::connectionStep(SystemCheckController* self, std::shared_ptr<bool> alive) {
  SystemCheckSeams& seams = self->seams_;
  const auto open = [&] { return *alive && self->isSessionGateOpen(); };
  const DiagnosticRunConfig config = self->config_.state();
  const std::string runId = seams.newRunId();
  const TimePoint startedAt = seams.now();
  seams.beginDiagCapture();
  if (!open()) co_return;
  self->update([](DiagnosticRunStateFields& s) {
    s.phase = DiagnosticRunPhase::checkingConnection;
    s.connectionPassed = false;
    s.userForcedFocusContinue = false;
    s.isSyncingDatasource = true;
    s.results = {};
    s.report.reset();
    s.activeCheckId.reset();
    s.errorMessage.reset();
  });
  co_await self->syncDatasourceToProfile(config->selectedProfile);
  if (!open()) co_return;
  self->update([](DiagnosticRunStateFields& s) { s.isSyncingDatasource = false; });
  std::vector<DiagnosticCheckResult> found = co_await runProbes(self, alive, runId, config, false);
  if (!open()) co_return;
  const List<DiagnosticCheckResult> results(std::move(found));
  bool passed = true;
  if (config->enabledGroups.contains(G::connection)) {
    passed = std::none_of(results.begin(), results.end(), [](const DiagnosticCheckResult& r) {
      return r->group == G::connection && isBlockingFailure(r);
    });
  }
  const List<DiagnosticDiagFrame> frames = seams.endDiagCapture();
  const Outcome<DiagnosticAppHealthSnapshot> health = co_await seams.readAppHealth();
  if (!open()) co_return;
  if (!health.ok()) {
    seams.logNote("app health read failed during connection run: " + toUtf8(health.failure().message()), true);
  }
  const DiagnosticAvailabilitySignals availability = co_await seams.detectSignals();
  if (!open()) co_return;
  const bool fieldGroups = anyFieldGroup(config);
  DiagnosticVerdict verdict = computeVerdict(results);
  if (!passed) {
    verdict = DiagnosticVerdict::notReady;
  } else if (fieldGroups) {
    verdict = DiagnosticVerdict::incomplete;
  }
  DiagnosticReportFields fields = reportBase(runId, startedAt, seams.now(), health, config, availability);
  fields.citrix = citrixInfoFromResults(results);
  fields.meditech = meditechInfoFromResults(results);
  fields.recentDiagFrames = frames;
  fields.checks = results;
  fields.verdict = verdict;
  const DiagnosticReport report(std::move(fields));
  if (!fieldGroups || !passed) seams.reportRun(report);
  self->update([&](DiagnosticRunStateFields& s) {
    s.phase = passed && fieldGroups ? DiagnosticRunPhase::awaitingFocus : DiagnosticRunPhase::complete;
    s.connectionPassed = passed;
    s.results = results;
    s.report = report;
    s.activeCheckId.reset();
  });
}

QCoro::Task<> SystemCheckController::fieldStep(SystemCheckController* self, std::shared_ptr<bool> alive) {
  SystemCheckSeams& seams = self->seams_;
  const auto open = [&] { return *alive && self->isSessionGateOpen(); };
  const DiagnosticRunConfig config = self->config_.state();
  if (!anyFieldGroup(config)) co_return;
  if (!self->state_->connectionPassed && config->enabledGroups.contains(G::connection)) {
    if (open()) {
      self->update([](DiagnosticRunStateFields& s) {
        s.errorMessage = U"Run \u201cCheck setup\u201d first, or turn off Setup & connection in the list above.";
      });
    }
    co_return;
  }
  if (!open()) co_return;
  self->update([](DiagnosticRunStateFields& s) {
    s.isSyncingDatasource = true;
    s.errorMessage.reset();
  });
  co_await self->syncDatasourceToProfile(config->selectedProfile);
  if (!open()) co_return;
  self->update([](DiagnosticRunStateFields& s) { s.isSyncingDatasource = false; });
  const bool restored = co_await seams.restoreFocusedWindow();
  if (!open()) co_return;
  if (!restored && !self->state_->hasSavedExternalFocus) {
    self->update([](DiagnosticRunStateFields& s) {
      s.errorMessage =
          U"We don\u2019t have a note field to test yet. Click into Notepad or your EHR note once, then try again.";
    });
    co_return;
  }
  const std::optional<DiagnosticReport> previous = self->state_->report;
  const std::string runId = previous ? toUtf8((*previous)->runId) : seams.newRunId();
  const TimePoint startedAt = previous ? (*previous)->startedAt : seams.now();
  seams.beginDiagCapture();
  std::vector<DiagnosticCheckResult> kept;
  for (const DiagnosticCheckResult& r : self->state_->results) {
    if (r->group == G::connection && r->status != DiagnosticCheckStatus::skipped) kept.push_back(r);
  }
  const List<DiagnosticCheckResult> keptList = List<DiagnosticCheckResult>(std::vector<DiagnosticCheckResult>(kept));
  self->update([&](DiagnosticRunStateFields& s) {
    s.phase = DiagnosticRunPhase::testingField;
    s.results = keptList;
    s.activeCheckId.reset();
    s.errorMessage.reset();
  });
  const bool override = config->selectedProfile == P::localMeditech && self->state_->meditechControlDetected;
  if (override) seams.overrideForDiagnostics();
  std::vector<DiagnosticCheckResult> fieldResults;
  std::exception_ptr error;
  try {
    fieldResults = co_await runProbes(self, alive, runId, config, true);
    // What the probes typed into the user's note goes again, or the user
    // is told it is still there.
    std::optional<DiagnosticCheckResult> left = co_await seams.removeFieldWrites();
    if (left) fieldResults.push_back(*left);
  } catch (...) {
    error = std::current_exception();
  }
  if (override) seams.releaseDiagnosticsOverride();
  if (error) std::rethrow_exception(error);
  if (!open()) co_return;
  const List<DiagnosticDiagFrame> frames = seams.endDiagCapture();
  std::vector<DiagnosticCheckResult> checks = kept;
  for (const DiagnosticCheckResult& r : fieldResults) {
    if (r->status != DiagnosticCheckStatus::skipped) checks.push_back(r);
  }
  const List<DiagnosticCheckResult> fieldList =
      List<DiagnosticCheckResult>(std::vector<DiagnosticCheckResult>(fieldResults));
  const DiagnosticAvailabilitySignals availability = co_await seams.detectSignals();
  if (!open()) co_return;
  const Outcome<DiagnosticAppHealthSnapshot> health = co_await seams.readAppHealth();
  if (!open()) co_return;
  if (!health.ok()) {
    seams.logNote("app health read failed during field run: " + toUtf8(health.failure().message()), true);
  }
  std::vector<DiagnosticDiagFrame> allFrames;
  if (previous) allFrames.assign((*previous)->recentDiagFrames.begin(), (*previous)->recentDiagFrames.end());
  allFrames.insert(allFrames.end(), frames.begin(), frames.end());
  const List<DiagnosticCheckResult> checkList(std::move(checks));
  DiagnosticReportFields fields = reportBase(runId, startedAt, seams.now(), health, config, availability);
  fields.surface = surfaceInfoFromResults(fieldList);
  fields.citrix = previous ? (*previous)->citrix : std::nullopt;
  fields.meditech = previous ? (*previous)->meditech : std::nullopt;
  fields.recentDiagFrames = List<DiagnosticDiagFrame>(std::move(allFrames));
  fields.checks = checkList;
  fields.verdict = computeVerdict(checkList);
  const DiagnosticReport report(std::move(fields));
  seams.reportRun(report);
  self->update([&](DiagnosticRunStateFields& s) {
    s.phase = DiagnosticRunPhase::complete;
    s.results = checkList;
    s.report = report;
    s.activeCheckId.reset();
  });
}

// ---------------------------------------------------------------------------
// Watching while the page is open.

void SystemCheckController::onPageOpen(bool open) {
  if (!*alive_) return;
  if (open) {
    startWatching();
  } else {
    stopWatching();
  }
}

void SystemCheckController::startWatching() {
  if (watchLoop_) return;
  watching_ = true;
  for (auto& cancel : std::exchange(focusSubscriptions_, {})) {
    if (cancel) cancel();
  }
  try {
    focusSubscriptions_ =
        seams_.listenMeditechFocus([this](const MeditechFocusEvent& event) { onMeditechFocusEvent(event); });
  } catch (...) {
    seams_.logNote("meditech focus listeners unavailable: " + base::failure_message(std::current_exception()), false);
  }
  const std::uint64_t loop = ++watchLoops_;
  watchLoop_ = loop;
  const std::shared_ptr<bool> alive = alive_;
  SystemCheckController* self = this;
  tasks_.spawn([self, alive, loop]() { return watchLoop(self, alive, loop); });
}

void SystemCheckController::stopWatching() {
  watching_ = false;
  // A loop still in its pause ends when it wakes, even when the page opened
  // again meanwhile and started a loop of its own.
  watchLoop_.reset();
  for (auto& cancel : std::exchange(focusSubscriptions_, {})) {
    if (cancel) cancel();
  }
}

QCoro::Task<> SystemCheckController::watchLoop(SystemCheckController* self, std::shared_ptr<bool> alive,
                                               std::uint64_t loop) {
  const auto going = [&] {
    return *alive && self->watching_ && self->watchLoop_ == loop && self->isSessionGateOpen();
  };
  while (going()) {
    co_await rememberFocusedSurface(self, alive);
    if (!going()) break;
    const DiagnosticProfile profile = self->config_.state()->selectedProfile;
    if (profile == P::localMeditech || profile == P::citrixMeditech) {
      const bool present = co_await self->seams_.meditechControlPresent(profile);
      if (!going()) break;
      if (present != self->state_->meditechControlDetected) {
        self->update([present](DiagnosticRunStateFields& s) { s.meditechControlDetected = present; });
      }
    }
    co_await sleepFor(self->seams_.scheduler(), kWatchPause);
  }
  if (*alive && self->watchLoop_ == loop) self->watchLoop_.reset();
}

QCoro::Task<> SystemCheckController::rememberFocusedSurface(SystemCheckController* self, std::shared_ptr<bool> alive) {
  SystemCheckSeams& seams = self->seams_;
  const auto open = [&] { return *alive && self->isSessionGateOpen(); };
  if (!open()) co_return;
  const bool saved = co_await seams.saveFocusedWindow();
  if (!open()) co_return;
  if (!saved) co_return;
  if (!self->state_->hasSavedExternalFocus) {
    self->update([](DiagnosticRunStateFields& s) { s.hasSavedExternalFocus = true; });
  }
  const auto& remembered = self->state_->rememberedSurface;
  if (remembered && (*remembered)->hasFocusedField && self->lastSurfaceRead_ &&
      seams.monotonicNow() - *self->lastSurfaceRead_ < kSurfaceReadGap) {
    co_return;
  }
  const Outcome<DiagnosticFieldSurfaceSnapshot> snapshot = co_await seams.readFieldSurface();
  if (!open()) co_return;
  self->lastSurfaceRead_ = seams.monotonicNow();
  if (!snapshot.ok()) {
    seams.logNote("surface classify failed: " + toUtf8(snapshot.failure().message()), true);
    co_return;
  }
  if (!snapshot.value()->hasFocusedField) co_return;
  const auto usable = [](const Text& exe) { return !exe.empty() && !isOwnExecutable(toUtf8(exe)); };
  DiagnosticFieldSurfaceSnapshotFields surface = snapshot.value().fields();
  if (!usable(surface.exeBasename)) {
    const auto& before = self->state_->rememberedSurface;
    surface.exeBasename = before && usable((*before)->exeBasename) ? (*before)->exeBasename : Text{};
  }
  self->update([&](DiagnosticRunStateFields& s) {
    s.hasSavedExternalFocus = true;
    s.rememberedSurface = DiagnosticFieldSurfaceSnapshot(std::move(surface));
  });
}

void SystemCheckController::onMeditechFocusEvent(const MeditechFocusEvent& event) {
  if (!isSessionGateOpen()) return;
  const bool present = event->focused && event->controlId && !event->controlId->empty();
  if (present != state_->meditechControlDetected) {
    update([present](DiagnosticRunStateFields& s) { s.meditechControlDetected = present; });
  }
  config_.setMeditechPresence(present);
}

}  // namespace app

/*
 * Runs the onboarding probes and keeps their failures, together with the macros sharing a trigger,
 * in one state that publish() replaces whole before calling the listener. Runs may overlap: each
 * takes a generation number, and only the newest may write its outcome through finish(). Losing or
 * regaining the connection switches the presentation and starts a run, while macro and welcome
 * tour changes only adjust the state.
 */
#include "app/onboarding/onboarding_health_check.h"

#include <exception>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/targets/system_check/system_check_controller.h"
#include "app/targets/system_check/system_check_texts.h"

namespace app {
namespace {

constexpr const char* kProbeSource = "onboarding";

// Twelve-hour clock, with hours 0 and 12 both written as 12: 0:05 gives "12:05 AM", 12:30 gives
// "12:30 PM" and 15:00 gives "3:00 PM".
std::string clockTime(const QTime& time) {
  const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
  const int minute = time.minute();
  return std::to_string(hour) + ":" + (minute < 10 ? "0" : "") + std::to_string(minute) +
         (time.hour() < 12 ? " AM" : " PM");
}

std::vector<std::vector<std::string>> groupTriggers(const std::vector<DuplicateMacroGroup>& groups) {
  std::vector<std::vector<std::string>> out;
  for (const DuplicateMacroGroup& group : groups) {
    std::vector<std::string> triggers;
    for (const Macro& macro : group.macros) triggers.push_back(toUtf8(macro->audioTrigger));
    out.push_back(std::move(triggers));
  }
  return out;
}

}  // namespace

// The seams are held by reference across every suspension, so they must outlive the task; the
// config lives in the coroutine's own frame.
QCoro::Task<List<DiagnosticCheckResult>> runOnboardingProbes(SystemCheckSeams& seams) {
  const DiagnosticRunConfig config(DiagnosticRunConfigFields{.selectedProfile = DiagnosticProfile::local,
                                                             .detectedProfile = DiagnosticProfile::local,
                                                             .enabledGroups = {DiagnosticCheckGroup::connection}});
  std::vector<DiagnosticCheckResult> results;
  for (std::string_view id : onboardingCheckIds()) {
    const DiagnosticCheckInfo* check = diagnosticCheck(id);
    if (check == nullptr || check->needsField) continue;
    auto probing = seams.runProbe(*check, kProbeSource, config);
    DiagnosticCheckResult result = co_await probing;
    results.push_back(std::move(result));
  }
  co_return List<DiagnosticCheckResult>(std::move(results));
}

std::string checkedAtLine(const QDateTime& finished, const QDateTime& now) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QDate day = finished.date();
  // Calendar dates count, not elapsed hours: a check at 23:59 read two minutes later is
  // "yesterday". A finish dated after today gives a negative number and is written as month and
  // day.
  const qint64 daysAgo = day.daysTo(now.date());
  std::string dayText;
  if (daysAgo == 0) {
    dayText = "today";
  } else if (daysAgo == 1) {
    dayText = "yesterday";
  } else {
    dayText = std::string(kMonths[day.month() - 1]) + " " + std::to_string(day.day());
  }
  return "Checked " + dayText + " at " + clockTime(finished.time());
}

// Connectivity is read through sources_ because the parameter has already been moved from; this
// relies on sources_ being declared before connectivity_.
OnboardingHealthCheck::OnboardingHealthCheck(OnboardingHealthSources sources, DetachedTasks& tasks,
                                             LoggingService& logging)
    : sources_(std::move(sources)),
      tasks_(tasks),
      logging_(logging),
      connectivity_(sources_.connectivity()) {
  state_.presentation =
      connectivity_ == ConnectivityStatus::disconnected ? SystemCheckPresentation::offline : welcomePresentation();
}

OnboardingHealthCheck::~OnboardingHealthCheck() { *alive_ = false; }

SystemCheckPresentation OnboardingHealthCheck::welcomePresentation() const {
  return sources_.welcomeTourPending() ? SystemCheckPresentation::onboarding : SystemCheckPresentation::hidden;
}

void OnboardingHealthCheck::publish(OnboardingHealthState next) {
  state_ = std::move(next);
  if (listener_) listener_();
}

QCoro::Task<> OnboardingHealthCheck::run() { return runOn(this, alive_); }

// Static, with alive passed by value, so the flag sits in the coroutine's frame and can still be
// read after the object is gone. After the await, self may be used only once alive has been
// tested.
QCoro::Task<> OnboardingHealthCheck::runOn(OnboardingHealthCheck* self, std::shared_ptr<bool> alive) {
  // Supersedes a run still waiting: if run 1 is probing when run 2 starts, run 1 later finds 1 !=
  // 2 and leaves without clearing the running flag, which now belongs to run 2.
  const int generation = ++self->runGeneration_;
  self->publish(self->state_.copyWith(std::nullopt, true, std::nullopt));

  // No time limit of the check's own: each probe keeps its own.
  std::optional<List<DiagnosticCheckResult>> results;
  std::exception_ptr failure;
  try {
    auto probing = self->sources_.runProbes();
    results = co_await std::move(probing);
  } catch (...) {
    // Kept instead of logged here, so that a superseded run drops its failure silently.
    failure = std::current_exception();
  }
  // A newer run, or the end of the holder, owns the state now.
  if (!*alive || generation != self->runGeneration_) co_return;

  // An empty list still counts as a completed run; only a thrown error leaves the optional empty.
  if (results) {
    self->finish(onboardingFailures(*results));
    co_return;
  }
  LogDetails details;
  details.error = failure;
  self->logging_.error("System check probe failed", kLogTag, std::move(details));
  // The error becomes a single failed result, so the running flag is cleared and the card has
  // something to show.
  self->finish(List<DiagnosticCheckResult>({onboardingHealthFailure()}));
}

void OnboardingHealthCheck::finish(List<DiagnosticCheckResult> failures) {
  std::string failed;
  for (const DiagnosticCheckResult& failure : failures) failed += (failed.empty() ? "" : ", ") + toUtf8(failure->id);
  logging_.info("The onboarding check finished with " + std::to_string(failures.size()) + " failed" +
                    (failed.empty() ? std::string() : ": " + failed),
                kLogTag);
  // Starts from the current state and not from the one at the run's start, so a presentation
  // change made during the probes survives.
  OnboardingHealthState next = state_;
  next.running = false;
  next.hasResult = true;
  next.results = std::move(failures);
  // While the macro list is loading the earlier groups stay; onMacrosChanged() can bring them up
  // to date later.
  if (std::optional<std::vector<Macro>> macros = sources_.macros()) {
    // groups_ and the state's trigger lists change together, since the card offers its button from
    // the state but opens the macro from groups_.
    groups_ = findDuplicateMacroGroups(*macros);
    next.duplicateMacroGroups = groupTriggers(groups_);
  }
  next.lastCheckedAt = sources_.now();
  publish(std::move(next));
}

void OnboardingHealthCheck::onConnectivityChanged(ConnectivityStatus status) {
  const ConnectivityStatus before = std::exchange(connectivity_, status);
  bool rerun = false;
  // Only the step into disconnected counts, so a repeated report starts no second run. Coming back
  // needs connected: an unknown status leaves the offline presentation in place.
  if (status == ConnectivityStatus::disconnected && before != ConnectivityStatus::disconnected) {
    publish(state_.copyWith(SystemCheckPresentation::offline, std::nullopt, std::nullopt));
    rerun = true;
  } else if (status == ConnectivityStatus::connected && state_.presentation == SystemCheckPresentation::offline) {
    publish(state_.copyWith(welcomePresentation(), std::nullopt, std::nullopt));
    rerun = true;
  }
  if (rerun) tasks_.spawn([this, alive = alive_]() { return runOn(this, alive); });
}

void OnboardingHealthCheck::onWelcomeChoiceChanged() {
  // Offline outranks the welcome tour; the choice is read afresh when the connection returns.
  if (state_.presentation == SystemCheckPresentation::offline) return;
  const SystemCheckPresentation presentation = welcomePresentation();
  if (presentation != state_.presentation) publish(state_.copyWith(presentation, std::nullopt, std::nullopt));
}

void OnboardingHealthCheck::onMacrosChanged() {
  // Before the first result there is nothing to update, because finish() collects the groups
  // itself.
  if (!state_.hasResult) return;
  const std::optional<std::vector<Macro>> macros = sources_.macros();
  if (!macros) return;
  groups_ = findDuplicateMacroGroups(*macros);
  publish(state_.copyWith(std::nullopt, std::nullopt, groupTriggers(groups_)));
}

}  // namespace app

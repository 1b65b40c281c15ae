/*
 * Turns the health check's state into what the home card draws and starts checks for it. State
 * changes enter through refresh(), which opens or ends the all-clear moment; publish() then
 * recomputes parts, buttons and visibility and emits changed(). The timers carry a copy of alive_,
 * which the destructor sets to false, so one that fires after the card is gone touches nothing.
 */
#include "app/onboarding/onboarding_health_card.h"

#include <utility>

#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/macros/macro_library.h"
#include "app/onboarding/onboarding_health_check.h"

namespace app {
namespace {

bool foundSomething(const OnboardingHealthState& state) {
  return !state.results.empty() || !state.duplicateMacroGroups.empty();
}

}  // namespace

bool healthCardShouldShow(const OnboardingHealthState& state) {
  if (state.presentation == SystemCheckPresentation::hidden) {
    return state.hasResult && !state.running && foundSomething(state);
  }
  return !state.hasResult || state.running || foundSomething(state);
}

bool healthCardAllClear(const OnboardingHealthState& state) {
  return state.hasResult && !state.running && !foundSomething(state);
}

HealthCardButtons healthCardButtons(const OnboardingHealthState& state) {
  HealthCardButtons buttons;
  if (state.running) return buttons;
  buttons.reviewMacros = !state.duplicateMacroGroups.empty();
  if (!state.hasResult) {
    buttons.runLabel = "Run check";
    buttons.runPrimary = true;
  } else if (!state.results.empty()) {
    buttons.runLabel = "Run check again";
  }
  return buttons;
}

OnboardingHealthCard::OnboardingHealthCard(OnboardingHealthCardDeps deps) : deps_(std::move(deps)) { publish(); }

OnboardingHealthCard::~OnboardingHealthCard() { *alive_ = false; }

void OnboardingHealthCard::runCheck() {
  // The task captures the check and not the card, so a run goes on when the card is destroyed
  // meanwhile.
  OnboardingHealthCheck* check = &deps_.check;
  deps_.tasks.spawn([check] { return check->run(); });
}

void OnboardingHealthCard::openDuplicates() {
  // The state holds only trigger texts, so the macro's id comes from the check's own groups: a
  // first macro with id 12 opens /settings/macros/12.
  const std::vector<DuplicateMacroGroup>& groups = deps_.check.duplicateGroups();
  if (groups.empty() || groups.front().macros.empty() || !deps_.goTo) return;
  deps_.goTo("/settings/macros/" + std::to_string(groups.front().macros.front()->id));
}

void OnboardingHealthCard::firstFrameShown() {
  if (std::exchange(firstFrameSeen_, true)) return;
  if (deps_.engineReady()) {
    runFirstCheck();
    return;
  }
  firstCheckWaiting_ = true;
  // Readiness and this timer race; whichever comes first clears firstCheckWaiting_, so the other
  // finds it false and only one check starts.
  deps_.scheduler.after(kEngineWaitBound, [this, alive = alive_] {
    if (*alive && std::exchange(firstCheckWaiting_, false)) runFirstCheck();
  });
}

void OnboardingHealthCard::engineReadinessChanged() {
  if (firstCheckWaiting_ && deps_.engineReady()) {
    firstCheckWaiting_ = false;
    runFirstCheck();
  }
}

void OnboardingHealthCard::runFirstCheck() {
  const OnboardingHealthState& state = deps_.check.state();
  // Tested when the wait ends and not when it began, because a connectivity change may have
  // started a run in between.
  if (state.presentation != SystemCheckPresentation::hidden && !state.hasResult && !state.running) runCheck();
}

void OnboardingHealthCard::refresh() {
  if (!healthCardAllClear(deps_.check.state())) {
    // Makes a pending timer stale. If moment 1 is cut short and moment 3 begins, the timer of 1
    // finds 1 != 3 and cannot end the newer moment early.
    ++momentGeneration_;
    moment_ = false;
  } else if (!moment_ && drewFinding_) {
    // All clear after the card last drew something to show: it says so
    // for a moment.
    moment_ = true;
    const int generation = ++momentGeneration_;
    deps_.scheduler.after(kAllClearMoment, [this, generation, alive = alive_] {
      if (!*alive || generation != momentGeneration_) return;
      moment_ = false;
      publish();
    });
  }
  publish();
}

void OnboardingHealthCard::publish() {
  const OnboardingHealthState& state = deps_.check.state();
  // The day of the last check is read against today's date as drawn.
  const std::string checked =
      state.lastCheckedAt ? checkedAtLine(*state.lastCheckedAt, deps_.check.now()) : std::string();
  parts_.setHealth(state, duplicateMacroNamesMessage(deps_.check.duplicateGroups()), checked);
  buttons_ = healthCardButtons(state);
  const bool byRule = healthCardShouldShow(state);
  shown_ = byRule || moment_;
  // A state the card hides for meanwhile (a check running with the
  // presentation hidden) keeps what it last drew.
  if (byRule) {
    // A card shown only because a check runs or is still due counts too, so a first check that
    // passes also gets its moment.
    drewFinding_ = true;
  } else if (!moment_ && healthCardAllClear(state)) {
    // Reached once the moment is over; without it the next all-clear refresh would start another
    // moment.
    drewFinding_ = false;
  }
  emit changed();
}

}  // namespace app

/*
 * Adapts the health check to the tour's interface. The check's state is translated into a plain
 * view with advice for each result, and run() only starts the check, whose outcome arrives later
 * as a state change.
 */
#include "app/onboarding/onboarding_tour_health.h"

#include "app/core/time/detached_tasks.h"
#include "app/onboarding/onboarding_health_check.h"

namespace app {

std::string onboardingAdviceFor(const std::optional<Text>& detailCode) {
  // A missing code becomes empty text, which matches no case below and so gets the general advice
  // at the end.
  const Text code = detailCode.value_or(Text());
  if (code == U"network_disconnected" || code == U"network_probe_failed") {
    return "Dareduziv needs a connection to transcribe. Reconnect to your network, then run the check again.";
  }
  if (code == U"engine_not_running" || code == U"engine_probe_failed") {
    return "Restart Ovelin Dareduziv so the speech engine can start, then run the check again.";
  }
  if (code == U"vestrel_ws_unreachable" || code == U"vestrel_ws_failed") {
    return "Check your VPN or firewall or ask your IT team to check access to Ovelin.";
  }
  if (code == U"logging_probe_failed") {
    return "This computer could not send a status update to support. Check your connection, then run the check "
           "again.";
  }
  if (code == U"onboarding_health_failed") {
    return "The setup check could not finish. Run the check again. If it keeps failing, restart Ovelin Dareduziv.";
  }
  return "Review this step and run the check again. If it keeps failing, contact support.";
}

TourHealthView tourHealthViewOf(const OnboardingHealthState& state) {
  TourHealthView view;
  view.running = state.running;
  view.hasRun = state.hasResult;
  view.passed = healthCheckPassed(state);
  for (const DiagnosticCheckResult& result : state.results) {
    view.results.push_back({.id = toUtf8(result->id),
                            .passed = result->status == DiagnosticCheckStatus::pass,
                            .advice = onboardingAdviceFor(result->detailCode)});
  }
  // The same general text that an unknown code gets, for use where no single result supplies
  // advice.
  view.fallbackAdvice = onboardingAdviceFor(std::nullopt);
  return view;
}

// Asks for the connectivity at the time of the call, so the answer can change without a new run.
bool OnboardingTourHealth::lastGood() const { return check_.readyWithoutCheck(); }

void OnboardingTourHealth::run() {
  // Binds the check itself and not this adapter, so the check must outlive the task. Calling again
  // during a run supersedes the earlier one.
  tasks_.spawn([&check = check_]() { return check.run(); });
}

}  // namespace app

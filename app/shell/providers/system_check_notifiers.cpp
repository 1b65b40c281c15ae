/*
 * Keeps the diagnostic profile in step with MEDITECH focus, and runs the focus listeners and the
 * poll while the session gate is open. Focus events reach the run notifier, which records whether
 * a control was detected and passes that on to the profile notifier. A closed gate can open again,
 * but after dispose gate changes are ignored.
 */
#include "app/shell/providers/system_check_notifiers.h"

#include <utility>

namespace app {

SystemCheckProfileNotifier::SystemCheckProfileNotifier(const std::function<void()>& scheduleDetection)
    : state_(DiagnosticRunConfigFields{.selectedProfile = DiagnosticProfile::local,
                                       .detectedProfile = DiagnosticProfile::local,
                                       .enabledGroups = Set<DiagnosticCheckGroup>{DiagnosticCheckGroup::connection}}) {
  if (scheduleDetection) scheduleDetection();
}

void SystemCheckProfileNotifier::select(DiagnosticProfile profile) {
  DiagnosticRunConfigFields fields = state_.fields();
  fields.selectedProfile = profile;
  state_ = DiagnosticRunConfig(std::move(fields));
}

void SystemCheckProfileNotifier::setMeditechFocused(bool focused) {
  const DiagnosticProfile current = state_->selectedProfile;
  const bool citrix = current == DiagnosticProfile::citrix || current == DiagnosticProfile::citrixMeditech;
  // Focus changes only the MEDITECH half: citrix becomes citrixMeditech on focus and goes back
  // without it. Any profile other than the two citrix ones counts as local.
  const DiagnosticProfile wanted = citrix ? (focused ? DiagnosticProfile::citrixMeditech : DiagnosticProfile::citrix)
                                          : (focused ? DiagnosticProfile::localMeditech : DiagnosticProfile::local);
  if (wanted != current) select(wanted);
}

void SystemCheckRunNotifier::onSessionGate(bool open) {
  if (disposed_) return;
  if (!open) {
    close();
    return;
  }
  // A stop function in hand means the gate is already open, so a repeated open does not attach the
  // listeners twice.
  if (stop_poll_) return;
  active_ = true;
  if (hooks_.attachMeditechFocusListeners) {
    for (auto& cancel : hooks_.attachMeditechFocusListeners()) subscriptions_.push_back(std::move(cancel));
  }
  if (hooks_.startPoll) stop_poll_ = hooks_.startPoll();
}

void SystemCheckRunNotifier::onMeditechFocusEvent(const MeditechFocusEvent& event) {
  if (!hooks_.gateHeld || !hooks_.gateHeld()) return;
  const bool detected = event->focused && event->controlId && !event->controlId->empty();
  if (hooks_.gateHeld() && detected != state_->meditechControlDetected) {
    DiagnosticRunStateFields fields = state_.fields();
    fields.meditechControlDetected = detected;
    state_ = DiagnosticRunState(std::move(fields));
  }
  // Passed on even when the flag did not change, as select may have replaced the profile since the
  // last event.
  profile_.setMeditechFocused(detected);
}

void SystemCheckRunNotifier::close() {
  active_ = false;
  // The poll is forgotten, not awaited: it sees the cleared flag and ends.
  if (auto stop = std::exchange(stop_poll_, nullptr)) stop();
  // The list is emptied before any cancel runs, so a cancel that leads back into close finds
  // nothing to cancel twice.
  auto subscriptions = std::move(subscriptions_);
  subscriptions_.clear();
  for (auto& cancel : subscriptions) {
    if (cancel) cancel();
  }
}

void SystemCheckRunNotifier::dispose() {
  if (disposed_) return;
  disposed_ = true;
  close();
}

}  // namespace app

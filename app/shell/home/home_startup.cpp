#include "app/shell/home/home_startup.h"

namespace app {

bool isUpdateFlowBusy(const UpdateFlowState& state) {
  return std::holds_alternative<UpdateFlowStateDownloading>(state) ||
         std::holds_alternative<UpdateFlowStateInstalling>(state) ||
         std::holds_alternative<UpdateFlowStateStaging>(state) || std::holds_alternative<UpdateFlowStateStaged>(state);
}

void HomeStartUp::runAfterFirstFrame() {
  if (ran_) return;
  ran_ = true;
  services_.initializeHotkeys();
  services_.connectEngine();
  services_.reportIncompleteInstall();
  services_.startRelaunchScheduler();
  services_.checkForUpdatesFromHome("home", 0);
  startedUp_ = true;
}

void HomeStartUp::onWindowFocus() {
  if (!startedUp_) return;
  services_.checkForUpdatesFromHome("home", 15);
}

bool handleStartBlocked(DareduzivController& controller, HomeBannerDismissals& dismissals) {
  const StartBlock& event = controller.state().startBlocked;
  if (std::holds_alternative<std::monostate>(event)) return false;
  bool changed = false;
  if (std::holds_alternative<RequiredUpdateStartBlock>(event) && dismissals->dismissedRequiredVersion) {
    dismissals = HomeBannerDismissals({.dismissedReadyVersion = dismissals->dismissedReadyVersion,
                                       .dismissedRelaunchVersion = dismissals->dismissedRelaunchVersion});
    changed = true;
  }
  // The event is taken; the refusal's message stays shown. The event comes
  // in the same update that sets the message, so a copy that dropped it
  // would empty the error strip before it ever showed why the start was
  // refused.
  controller.updateState([](const DareduzivState& state) {
    DareduzivState next = state.copyWith();
    next.errorMessage = state.errorMessage;
    return next;
  });
  return changed;
}

}  // namespace app

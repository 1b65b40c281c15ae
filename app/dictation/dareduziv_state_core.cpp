/*
 * Publishes a state change to the listeners before the phone relay hears of it, and lets a start
 * that has been waiting find out that it was stopped.
 */
#include "app/dictation/dareduziv_state_core.h"

namespace app {

void DareduzivStateCore::updateState(const std::function<DareduzivState(const DareduzivState&)>& change) {
  const DareduzivStatus before = state_.status;
  state_ = change(state_);
  listeners_.notify();
  if (state_.status == before || !deps_.sendDictatingStatus) return;
  try {
    deps_.sendDictatingStatus(state_.status == DareduzivStatus::active);
  } catch (...) {
    // The relay's trouble never reaches the state.
  }
}

bool DareduzivStateCore::isStartSuperseded(std::int64_t generation) {
  if (stoppedStartGeneration_ != generation) return false;
  // With generation 3 stopped and 4 already begun, start 3 ends here and leaves the engine and the
  // running flag alone, since they now belong to start 4.
  if (generation != startGeneration_) return true;
  if (deps_.sendSessionStop) deps_.sendSessionStop();
  sessionRunning_ = false;
  const DareduzivStatus status = state_.status;
  if (status == DareduzivStatus::connecting || status == DareduzivStatus::stopping) {
    updateState([](const DareduzivState& state) {
      DareduzivState next = state.copyWith();
      next.status = DareduzivStatus::idle;
      return next;
    });
    inAppTargetSession_ = false;
  }
  return true;
}

}  // namespace app

/*
 * Lets the tour controller work without a dictation, practice surface, health check or side tasks:
 * the calls here write a debug line and change nothing. Starting dictation is the one request that
 * fails; stopping, cancelling and the side tasks report success, as there is nothing to end or
 * undo.
 */
#include "app/onboarding/tour_seams.h"

#include "app/core/logging/logging_service.h"

namespace app {

namespace {
constexpr std::string_view kTag = "TourController";
}

QCoro::Task<Outcome<Unit>> NullTourDictation::start(std::string trigger) {
  logging_.debug("No dictation to start for " + trigger, kTag);
  // A failure, since status() stays idle and a success would announce a session that never began.
  co_return makeFailure<UnknownFailure>("No dictation service");
}

QCoro::Task<Outcome<Unit>> NullTourDictation::stop(std::string trigger) {
  logging_.debug("No dictation to stop for " + trigger, kTag);
  co_return Unit{};
}

QCoro::Task<Outcome<Unit>> NullTourDictation::cancel(std::string trigger, std::string reason) {
  logging_.debug("No dictation to cancel for " + trigger + " (" + reason + ")", kTag);
  co_return Unit{};
}

void NullTourPracticeSurface::setInAppTargetEnabled(bool enabled) {
  logging_.debug(std::string("In-app target ") + (enabled ? "enabled" : "disabled") + " (no surface)", kTag);
}

void NullTourPracticeSurface::publishDemoMacro(bool shown) {
  logging_.debug(std::string("Demo macro ") + (shown ? "shown" : "withdrawn") + " (no macro list)", kTag);
}

void NullTourHealthCheck::run() { logging_.debug("No onboarding health check to run", kTag); }

QCoro::Task<Outcome<Unit>> NullTourSideTasks::hideOverlayPill() {
  logging_.debug("No overlay pill to hide", kTag);
  co_return Unit{};
}

QCoro::Task<Outcome<Unit>> NullTourSideTasks::clearMicPreference() {
  logging_.debug("No microphone choice to clear", kTag);
  co_return Unit{};
}

}  // namespace app

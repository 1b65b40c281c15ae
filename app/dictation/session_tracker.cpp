/*
 * Keeps the record of the running session and files away the health of the one before.
 * onSessionStarted switches the tracker, the health notifier and telemetry to the new id and sends
 * the START event; releaseSession clears what is held for an id that is done with, and
 * takeStashedHealth hands a filed record over once.
 */
#include "app/dictation/session_tracker.h"

namespace app {

void SessionTracker::onSessionStarted(const std::string& dareduzivId, const std::string& trigger) {
  // Must come before the reset below, which would lose the earlier session's health.
  if (current_.dareduzivId) healthBySession_[*current_.dareduzivId] = health_.state();
  current_ = TrackedSession{.startedAt = now_(),
                            .trigger = trigger,
                            .dareduzivId = dareduzivId,
                            .onboarding = trigger == "onboarding_tour"};
  open_.insert(dareduzivId);
  health_.reset();
  if (datasourceSessionStarted_) datasourceSessionStarted_();
  telemetry_.setCloudLoggingSession(dareduzivId);
  telemetry_.startDareduzivSession(dareduzivId);
  base::Json payload = base::Json::object();
  payload["trigger"] = trigger;
  payload["machine_id"] = telemetry_.machineId();
  telemetry_.sendEvent("START", payload, dareduzivId);
}

void SessionTracker::releaseSession(const std::optional<std::string>& dareduzivId) {
  if (dareduzivId) {
    open_.erase(*dareduzivId);
    healthBySession_.erase(*dareduzivId);
  }
  // A newer session stays untouched when an older id is released.
  if (current_.dareduzivId != dareduzivId) return;
  telemetry_.setCloudLoggingSession(std::nullopt);
  current_ = TrackedSession{};
}

std::optional<SessionHealthState> SessionTracker::takeStashedHealth(const std::string& dareduzivId) {
  const auto found = healthBySession_.find(dareduzivId);
  if (found == healthBySession_.end()) return std::nullopt;
  SessionHealthState health = found->second;
  healthBySession_.erase(found);
  return health;
}

}  // namespace app

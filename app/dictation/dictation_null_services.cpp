/*
 * Stands in for the overlay, the telemetry and the session end by writing log lines where real
 * services would act. Two parts do more than log: the telemetry remembers the current session id
 * so that a late end cannot close a newer session, and the session end runs the injected end
 * routine.
 */
#include "app/dictation/dictation_null_services.h"

#include "base/text_forms.h"

namespace app {

// A warning may quote the user's words (a phrase a voice command did not
// find): the log has its shape, as the overlay's own log does.
void NullDictationOverlay::setWarningMessage(const std::optional<std::string>& message) {
  if (message) log_.info("Overlay not available for the warning: " + base::text_shape(*message));
}

// The false result tells the caller that no overlay was shown.
QCoro::Task<bool> NullDictationOverlay::showOverlay(bool) {
  log_.info("Overlay not available: dictating without it");
  co_return false;
}

void NullDictationOverlay::setError(const std::string& message) {
  log_.info("Overlay not available for the error: " + message);
}

void NullDictationOverlay::flashSignedOutNotice() { log_.info("Overlay not available for the signed-out notice"); }

void NullDictationTelemetry::startDareduzivSession(const std::string& id) {
  current_ = id;
  debug_("Started dictation session: " + id);
}

void NullDictationTelemetry::endDareduzivSession(const std::optional<std::string>& id) {
  // An end without an id closes whatever session is current. With "b" current, an end for "a" is
  // skipped and "b" stays; with none current, an end for any id is skipped too.
  if (id && id != current_) {
    debug_("Skipping endDareduzivSession for " + *id + " — current is " + current_.value_or("none"));
    return;
  }
  debug_("Ended dictation session: " + current_.value_or("none"));
  current_.reset();
}

void NullDictationTelemetry::sendEvent(const std::string& type, const base::Json&, const std::optional<std::string>&) {
  debug_("Tracking event not sent (no event service yet): " + type);
}

QCoro::Task<Outcome<Unit>> NullDictationSessionEnd::stop(std::string trigger) {
  log_.info("Ending dictation at once (trigger=" + trigger + ")");
  // Success is reported only after the end routine has completed; if it throws, the exception
  // reaches whoever awaits the stop.
  co_await endNow_();
  co_return Unit{};
}

QCoro::Task<Outcome<Unit>> NullDictationSessionEnd::cancel(std::string trigger, std::string reason) {
  log_.info("Ending dictation at once (trigger=" + trigger + ", reason=" + reason + ")");
  co_await endNow_();
  co_return Unit{};
}

void NullDictationSessionEnd::onAutoStop(const SessionAutoStoppedEvent&) {
  log_.info("Engine ended the session by itself; its end is not handled yet");
}

void NullDictationSessionEnd::onSttFailed(const SttUpstreamStatusEvent& event) {
  log_.warning("Recognition upstream failed: " + toUtf8(event->message));
}

}  // namespace app

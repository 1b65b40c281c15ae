/*
 * Turns decoded engine events into changes of the shared dictation state, then tells the overlay,
 * the work queue and the callbacks. State changes go through change(), which edits a copy and
 * hands it to the state core; code after it can read the new state back. The reconnect handlers
 * look at the status first, so late news does not disturb a session that is no longer active. The
 * transcript grows by a spacing rule of its own, apart from joinWithSmartSpace.
 */
#include "app/dictation/session_event_handlers.h"

#include <string_view>

namespace app {
namespace {

// The two sets differ: joinWithSmartSpace puts no space before a quote mark, appendTranscript none
// before '-' or '>'. So "a" and "-b" give "a -b" from the first and "a-b" from the second.
constexpr std::string_view kClosingPunctuation = ".,!?;:'\")]}";
constexpr std::string_view kNoSpaceBefore = ",.-;:!?)}]>";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string joinWithSmartSpace(const std::string& first, const std::string& second) {
  // Empty sides are dealt with first, since back() and front() below need a character.
  if (second.empty()) return first;
  if (first.empty()) return second;
  if (isSpace(first.back()) || isSpace(second.front()) || kClosingPunctuation.find(second.front()) != std::string_view::npos) {
    return first + second;
  }
  return first + " " + second;
}

void SessionEventHandlers::change(const std::function<void(DareduzivState&)>& edit) {
  deps_.core.updateState([&](const DareduzivState& state) {
    DareduzivState next = state.copyWith();
    edit(next);
    return next;
  });
}

void SessionEventHandlers::onAudioAmplitude(double level) {
  change([level](DareduzivState& next) { next.audioLevel = level; });
  const DareduzivState& state = deps_.core.currentState();
  const bool active = state.status == DareduzivStatus::active;
  // The meter moves while connecting too, but stands still during a reconnect, when the overlay
  // shows its loading label. Speech is still noted to the queue then, as that test asks only for
  // active and the level.
  const bool feedMeter = state.status == DareduzivStatus::connecting ||
                         (active && state.sttUpstream != SttUpstreamState::reconnecting);
  if (feedMeter && deps_.overlay.isShown()) deps_.overlay.updateAmplitude(level);
  if (active && level >= kSpeechLevel) deps_.queue.noteSpeechActivity();
}

void SessionEventHandlers::onAudioPause(const AudioPauseEvent& event) {
  // Read before the change overwrites it: only a move into speaking refreshes the caret, not a
  // repeated speaking event.
  const EnginePauseState previous = deps_.core.currentState().pauseState;
  change([&](DareduzivState& next) { next.pauseState = event->derivedState; });
  if (previous != EnginePauseState::speaking && event->derivedState == EnginePauseState::speaking &&
      deps_.refreshCaretAtSpeechStart) {
    deps_.refreshCaretAtSpeechStart();
  }
  deps_.debug("Forwarding pause to background post-edit service (state=" + std::string(memberName(event->derivedState)) +
              ", silence=" + std::to_string(event->silenceDurationMs) + "ms)");
  if (deps_.forwardPause) deps_.forwardPause(event);
}

void SessionEventHandlers::onAudioStatus(const EngineAudioStatusEvent& event) {
  const std::string message = toUtf8(event->message);
  const std::string code = toUtf8(event->code);
  if (event->level == U"warning" && event->code == U"mic_device_switched") {
    deps_.log.info("Engine mic switched: " + message);
    // What was known of the old microphone no longer holds. The status is left alone, so the
    // session goes on.
    activeMic_ = {};
    deps_.overlay.setWarningMessage(message);
    return;
  }
  if (event->level != U"error") return;
  const std::string eventAttempt = toUtf8(event->startAttemptId);
  // An error is dropped only when both ids are known and differ. One without an id, or one that
  // comes while no attempt is set, is handled as current.
  if (activeStartAttemptId_ && !eventAttempt.empty() && eventAttempt != *activeStartAttemptId_) {
    deps_.log.info("Ignoring stale mic error for startAttempt=" + eventAttempt + " (active=" + *activeStartAttemptId_ +
                   ", code=" + code + ")");
    return;
  }
  deps_.log.warning("Audio pipeline error (" + code + "): " + message +
                    " (overflows=" + std::to_string(event->overflowCount) + ")");
  const std::string shown = message.empty() ? "Audio pipeline error from dictation engine." : message;
  change([&](DareduzivState& next) {
    next.status = DareduzivStatus::error;
    next.errorMessage = shown;
  });
  if (deps_.sendSessionStop) deps_.sendSessionStop();
}

void SessionEventHandlers::onSttUpstreamReconnecting(const SttUpstreamStatusEvent& event) {
  if (deps_.core.currentState().status != DareduzivStatus::active) return;
  deps_.log.warning("STT upstream reconnecting (attempt=" + std::to_string(event->attempts) + ") — overlay loading");
  const bool failover = event->code == U"provider_failover";
  change([failover](DareduzivState& next) {
    next.sttUpstream = SttUpstreamState::reconnecting;
    // Once a failover was seen the flag stays set, even when a later reconnect carries another
    // code.
    next.usingBackupProvider = next.usingBackupProvider || failover;
  });
  deps_.overlay.setRecording(false);
  deps_.overlay.setProcessing(true, "Reconnecting...");
  deps_.overlay.setWarningMessage(std::string("Degraded connection — reconnecting"));
}

void SessionEventHandlers::markSttConnecting() {
  if (deps_.core.currentState().status != DareduzivStatus::active) return;
  change([](DareduzivState& next) { next.sttUpstream = SttUpstreamState::connecting; });
}

void SessionEventHandlers::appendTranscript(const std::string& text) {
  change([&](DareduzivState& next) {
    const std::string& old = next.transcript;
    if (old.empty()) {
      next.transcript = text;
    } else {
      const bool joined = old.back() == ' ' || old.back() == '\n' ||
                          (!text.empty() && kNoSpaceBefore.find(text.front()) != std::string_view::npos);
      next.transcript = old + (joined ? "" : " ") + text;
    }
    ++next.commitCount;
  });
  deps_.overlay.updateTranscript(deps_.core.currentState().transcript);
}

}  // namespace app

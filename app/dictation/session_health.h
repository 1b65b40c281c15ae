#pragma once
// The live health record of the running dictation session and the notifier
// that publishes each new value. Every change builds a new record from the
// previous one and publishes it; listeners (tracking, telemetry) are told
// at once.
#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "app/store/enums/session_enums.h"
#include "app/store/records/session_health_records.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

// One more failure of `reason`, in a row with the ones before.
SessionHealthState withFailure(const SessionHealthState& state, const std::string& reason);
// Stop to final commit; a negative duration leaves the record as it is.
SessionHealthState withStopToFinal(const SessionHealthState& state, std::chrono::microseconds duration);

class SessionHealthNotifier {
 public:
  const SessionHealthState& state() const { return state_; }
  void listen(std::function<void(const SessionHealthState&)> listener) { listeners_.add(std::move(listener)); }

  void reset() { publish(SessionHealthState()); }
  void recordFailure(const std::string& reason) { publish(withFailure(state_, reason)); }
  // Durations are stored in whole milliseconds.
  void setTimeToStart(std::chrono::microseconds duration);
  void setTimeToAudioFeed(std::chrono::microseconds duration);
  void setTimeToPipelineStarted(std::chrono::microseconds duration);
  void setTimeToSttConnected(std::chrono::microseconds duration);
  // The first recognised token of the session.
  void recordFirstToken(std::chrono::microseconds sincePress);
  // Only positive counts are added; every call publishes the record.
  void addTranscriptChars(std::int64_t count);
  // A saved recording's length; only positive values are added.
  void addAudioMsSent(std::int64_t ms);

  // The commits of the session (session_health_commits.cpp). A latency or
  // hold time below 0 is not a sample.
  void recordFirstInjection(std::chrono::microseconds sinceStart);
  void recordCommit(const std::string& boundaryKind, CommitCategory category, bool noWarnings,
                    std::int64_t injectedChars, std::int64_t latencyMs, std::int64_t words);
  void recordHoldTimes(const std::string& boundaryKind, std::optional<std::int64_t> deliveryMs,
                       std::optional<std::int64_t> bufferHoldMs, std::optional<std::int64_t> speechToSurfaceMs,
                       std::optional<std::int64_t> gapMs);
  void recordStageLatency(const std::string& textPath, std::int64_t ms, const std::string& stage);
  // (action name, success) per executed command.
  void recordVoiceCommands(const std::vector<std::pair<std::string, bool>>& commands);
  void recordStopToFinal(std::chrono::microseconds sinceStop) { publish(withStopToFinal(state_, sinceStop)); }
  // One background post-edit request: its latency (a negative one is no
  // sample), whether it got a reply and whether that reply was applied; a
  // failed request or apply also counts as a failure of the session.
  void recordBpeRequest(std::int64_t latencyMs, bool succeeded, bool applied = true);

 private:
  void edit(const std::function<void(SessionHealthStateFields&)>& change);
  void publish(SessionHealthState next);

  SessionHealthState state_;
  uiruntime::Listeners<SessionHealthState> listeners_;
};

}  // namespace app

#pragma once
// The dictation controller's state core: the one published DareduzivState,
// the single way to change it, the views derived from it, and the start
// generations by which a start that lost its session finds out.
//
// Everything runs on the UI thread; updateState is synchronous, so two
// changes never interleave, and listeners run inside it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/home/dareduziv_state.h"
#include "app/store/enums/session_enums.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

// Empties the session's text: the joined transcript, its segments with
// their turns and flags, and the injected chunks.
inline void clearSessionText(DareduzivState& next) {
  next.transcript = std::string();
  next.transcriptSegments = std::vector<std::string>();
  next.segmentTurnOrders = std::vector<std::optional<std::int64_t>>();
  next.segmentFlags = std::vector<bool>();
  next.injectedChunks = std::vector<std::string>();
}

struct DareduzivStateCoreDeps {
  // Tells the phone relay whether dictation is active; called on every
  // change of the status. Its failures are dropped.
  std::function<void(bool dictating)> sendDictatingStatus;
  // Asks the engine to stop its session, without waiting for the reply.
  std::function<void()> sendSessionStop;
};

class DareduzivStateCore {
 public:
  explicit DareduzivStateCore(DareduzivStateCoreDeps deps) : deps_(std::move(deps)) {}

  const DareduzivState& currentState() const { return state_; }
  // Publishes change(current state); listeners are told at once.
  void updateState(const std::function<DareduzivState(const DareduzivState&)>& change);
  // Returns an id for removeListener.
  uiruntime::ListenerId addListener(std::function<void()> onChange) { return listeners_.add(std::move(onChange)); }
  void removeListener(uiruntime::ListenerId id) { listeners_.remove(id); }

  // Any status but idle.
  bool dareduzivBusy() const { return state_.status != DareduzivStatus::idle; }
  // Connecting or active.
  bool isListening() const { return isRecording(state_.status); }
  // Connecting, active or stopping.
  bool isDareduzivInProgress() const { return isInProgress(state_.status); }
  static bool isInProgress(DareduzivStatus status) {
    return isRecording(status) || status == DareduzivStatus::stopping;
  }

  // A start that passed its guards takes the next generation.
  std::int64_t beginStart() { return ++startGeneration_; }
  std::int64_t startGeneration() const { return startGeneration_; }
  // A stop or cancel asked the start of this generation to end.
  void markStopRequested(std::int64_t generation) { stoppedStartGeneration_ = generation; }
  std::optional<std::int64_t> stoppedStartGeneration() const { return stoppedStartGeneration_; }
  bool sessionRunning() const { return sessionRunning_; }
  void setSessionRunning(bool running) { sessionRunning_ = running; }
  bool inAppTargetSession() const { return inAppTargetSession_; }
  void setInAppTargetSession(bool inApp) { inAppTargetSession_ = inApp; }

  // After each wait of a start: true when the start must end quietly. A
  // newer start owning the session is left alone; a stop asked of the
  // current start stops the engine's session and returns a connecting or
  // stopping state to idle.
  bool isStartSuperseded(std::int64_t generation);

 private:
  DareduzivStateCoreDeps deps_;
  DareduzivState state_;
  uiruntime::Listeners<> listeners_;
  std::int64_t startGeneration_ = 0;
  std::optional<std::int64_t> stoppedStartGeneration_;
  bool sessionRunning_ = false;
  bool inAppTargetSession_ = false;
};

}  // namespace app

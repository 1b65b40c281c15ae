#pragma once
// What the dictation controller does with the engine's session events that
// change its state: the level meter, pause states, microphone status and
// the recognition link's reconnects, and the transcript helpers. Each
// handler takes one decoded event, changes the state synchronously and
// starts overlay work without waiting; none throws to the stream.
#include <functional>
#include <optional>
#include <string>

#include "app/dictation/dareduziv_state_core.h"
#include "app/dictation/dareduziv_work_queue.h"
#include "app/engine_link/engine_event_records.h"
#include "app/store/db/app_logger.h"
#include "app/store/records/engine_link_records.h"

namespace app {

// The overlay calls the session events make. The program's form sits over
// the overlay controller; each call is started and not awaited.
class SessionOverlay {
 public:
  virtual ~SessionOverlay() = default;
  virtual bool isShown() const = 0;
  virtual void updateAmplitude(double level) = 0;
  virtual void setWarningMessage(const std::optional<std::string>& message) = 0;
  virtual void setRecording(bool recording) = 0;
  virtual void setProcessing(bool processing, const std::string& label) = 0;
  virtual void updateTranscript(const std::string& text) = 0;
};

struct SessionEventDeps {
  DareduzivStateCore& core;
  DareduzivWorkQueue& queue;
  SessionOverlay& overlay;
  TaggedLogger log;
  std::function<void(std::string_view)> debug;
  // Asks the engine to stop its session, without waiting.
  std::function<void()> sendSessionStop;
  // The background post-edit service hears every pause.
  std::function<void(const AudioPauseEvent&)> forwardPause;
  // Speech resumes after a pause: the caret context is read again.
  std::function<void()> refreshCaretAtSpeechStart;
};

// first + second with one space between, unless either side already has
// white space there or second begins with closing punctuation.
std::string joinWithSmartSpace(const std::string& first, const std::string& second);

class SessionEventHandlers {
 public:
  // A level at or above this counts as speech activity.
  static constexpr double kSpeechLevel = 0.1;

  explicit SessionEventHandlers(SessionEventDeps deps) : deps_(std::move(deps)) {}

  void onAudioAmplitude(double level);
  void onAudioPause(const AudioPauseEvent& event);
  void onAudioStatus(const EngineAudioStatusEvent& event);
  void onSttUpstreamReconnecting(const SttUpstreamStatusEvent& event);
  void markSttConnecting();
  // Appends a commit's text and counts it.
  void appendTranscript(const std::string& text);

  // The current start's attempt id (stale microphone errors name another).
  void setActiveStartAttemptId(std::optional<std::string> id) { activeStartAttemptId_ = std::move(id); }
  // What the session records from (the opened-microphone check sets it);
  // forgotten when the engine switches the microphone by itself.
  struct ActiveMicrophone {
    std::optional<Text> localId;
    std::optional<Text> localLabel;
    std::optional<Text> engineDeviceId;
    bool operator==(const ActiveMicrophone&) const = default;
  };
  void setActiveMicrophone(ActiveMicrophone active) { activeMic_ = std::move(active); }
  const ActiveMicrophone& activeMicrophone() const { return activeMic_; }

 private:
  void change(const std::function<void(DareduzivState&)>& edit);

  SessionEventDeps deps_;
  std::optional<std::string> activeStartAttemptId_;
  ActiveMicrophone activeMic_;
};

}  // namespace app

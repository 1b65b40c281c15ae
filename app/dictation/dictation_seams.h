#pragma once
// What the dictation controller uses of the features around it: the
// overlay, the scratchpad, text injection and the in-app target, the
// background post-edit service and passive learning, the phone relay, the
// MEDITECH bridge, the user's settings and flags, the update decision, the
// tracking events, analytics and crash reports, and the session's stop.
// The program passes its own forms (the null forms in
// dictation_null_services.h until each feature is there); tests script
// them.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/dictation/session_event_handlers.h"
#include "app/engine_link/phone_audio_stream.h"
#include "app/engine_link/stt_mode.h"
#include "app/store/records/account_records.h"
#include "app/store/records/dictionary_records.h"
#include "app/store/records/engine_link_records.h"
#include "app/store/records/update_records.h"
#include "base/json.h"

namespace app {

// Cancels a subscription; empty when there is none.
using Unsubscribe = std::function<void()>;

class DictationOverlay : public SessionOverlay {
 public:
  // Shows the overlay for a listening session; false when it was not shown.
  virtual QCoro::Task<bool> showOverlay(bool keepTranscript) = 0;
  // The calls below are started and not awaited.
  virtual void setError(const std::string& message) = 0;
  // A refused start's reason, shown as the error also while the overlay is
  // hidden (it is shown for it first); who shows it hides it again.
  virtual void showRefusal(const std::string& message) = 0;
  // Hides at once, without the usual delay.
  virtual void hideNow() = 0;
  // The signed-out notice; a call while one shows reuses it.
  virtual void flashSignedOutNotice() = 0;
  // The flow state's header ("recording" with "Contextual Edit").
  virtual void setFlowState(const std::string& state, const std::string& label) = 0;
  // Creates the overlay engine hidden, when it does not exist yet.
  virtual void ensureEngineInitialized() = 0;
};

class DictationScratchpad {
 public:
  virtual ~DictationScratchpad() = default;
  virtual bool isOpenOrFlushing() const = 0;
  virtual void beginCapture(bool contextualEdit, bool flow) = 0;
  // Opens the pad over the focused field when that setting is on; false
  // when the scratchpad was disposed meanwhile.
  virtual QCoro::Task<bool> prepareForContextualEdit() = 0;
};

class DictationInjection {
 public:
  virtual ~DictationInjection() = default;
  // Re-reads the caret context of the focused field; may throw.
  virtual QCoro::Task<> refreshCaretContext() = 0;
  // A session starts: its turn tracking starts afresh, and that of every
  // other session is forgotten but for the sessions still draining, whose
  // late reconciles are still to come.
  virtual void startSessionTurns(const Text& session, const std::vector<Text>& draining) = 0;
  // The transcript processor's session context.
  virtual void startTranscriptSession(bool verbatim) = 0;
  virtual void endTranscriptSession() = 0;
  // The colon-command mode back to standard and the voice-command chunk
  // buffer emptied.
  virtual void resetCommandState() = 0;
  // The transcript processor hears the dictionary's new list.
  virtual void updateDictionary(const std::vector<PersonalDictionaryEntry>& entries) = 0;
};

// (replaced text, corrected text) pairs written into the field.
using PostEditCorrections = std::vector<std::pair<std::string, std::string>>;

class DictationPostEdit {
 public:
  virtual ~DictationPostEdit() = default;
  virtual void resetForSession() = 0;
  virtual void onTokenActivity() = 0;
  virtual void onPauseEvent(const AudioPauseEvent& event) = 0;
  virtual Unsubscribe listenCorrections(std::function<void(const PostEditCorrections&)> listener) = 0;
  // Passive learning hears that a session starts; may throw.
  virtual void onSessionStartLearning() = 0;
};

class PhoneRelay {
 public:
  virtual ~PhoneRelay() = default;
  // The relay link is ready and a phone microphone stream is open.
  virtual bool phoneMicLive() const = 0;
  // The open phone audio stream; none when the phone sends no audio.
  virtual std::optional<PhoneAudioStream> audioStream() const = 0;
  virtual Unsubscribe listenMicLost(std::function<void()> listener) = 0;
  // Tells the phone whether dictation is active.
  virtual void sendDictatingStatus(bool dictating) = 0;
};

class MeditechBridge {
 public:
  virtual ~MeditechBridge() = default;
  // The bridge is active and the target has no MEDITECH field focused.
  virtual bool needsStartProbe() const = 0;
  // Starts the focus tracker's probe; may throw.
  virtual void probeFocusedControl() = 0;
};

class DictationSettings {
 public:
  virtual ~DictationSettings() = default;
  // A login token and the account identity are stored.
  virtual bool hasStoredLogin() const = 0;
  virtual std::optional<FeatureFlag> featureFlags() const = 0;
  // The feature is available and the user's setting is on.
  virtual bool noAutoPunctuation() const = 0;
  virtual bool cernerSectionDemo() const = 0;
  virtual std::string buildChannel() const = 0;
  virtual QCoro::Task<SttModeChoice> resolveSessionSttMode(std::optional<FeatureFlag> flags) = 0;
  virtual void setCurrentSttMode(const std::string& mode) = 0;
  // Switches speak-your-own-punctuation off.
  virtual QCoro::Task<Outcome<Unit>> disableNoAutoPunctuation() = 0;
  virtual std::optional<UpdateDecisionState> lastUpdateDecision() const = 0;
  // The update flow is staging or has staged an update.
  virtual bool updateStaging() const = 0;
};

class DictationTelemetry {
 public:
  virtual ~DictationTelemetry() = default;
  // The tracking events' current dictation session.
  virtual void startDareduzivSession(const std::string& id) = 0;
  virtual void endDareduzivSession(const std::optional<std::string>& id) = 0;
  virtual std::optional<std::string> currentDareduzivSession() const = 0;
  virtual void sendEvent(const std::string& type, const base::Json& payload,
                         const std::optional<std::string>& sessionId) = 0;
  virtual std::string machineId() const = 0;
  virtual void trackDareduzivError(const std::string& errorType) = 0;
  virtual void reportCrashMessage(const std::string& message) = 0;
  // The session the cloud log's entries are labelled with; none clears it.
  virtual void setCloudLoggingSession(const std::optional<std::string>& id) = 0;
  // A warning in the main window.
  virtual void showWarningSnackbar(const std::string& message) = 0;
};

// The commit path and the end of a session: stop and cancel (started by
// the phone-loss path and the session gate), and the session events that
// belong to them, each handed over as it arrives.
class DictationSessionEnd {
 public:
  virtual ~DictationSessionEnd() = default;
  virtual QCoro::Task<Outcome<Unit>> stop(std::string trigger) = 0;
  virtual QCoro::Task<Outcome<Unit>> cancel(std::string trigger, std::string reason) = 0;
  // A stop's commits are still draining.
  virtual bool stopDrainPending() const = 0;
  virtual void onCommit(const InjectCommitEvent& event) = 0;
  virtual void onTurnReconcile(const TurnReconcileEvent& event) = 0;
  virtual void onRecordingSaved(const RecordingSavedEvent& event) = 0;
  virtual void onRecordingUploaded(const RecordingUploadedEvent& event) = 0;
  virtual void onAutoStop(const SessionAutoStoppedEvent& event) = 0;
  // The recognition upstream failed for good.
  virtual void onSttFailed(const SttUpstreamStatusEvent& event) = 0;
};

struct DictationServices {
  DictationOverlay& overlay;
  DictationScratchpad& scratchpad;
  DictationInjection& injection;
  DictationPostEdit& postEdit;
  PhoneRelay& phoneRelay;
  MeditechBridge& meditech;
  DictationSettings& settings;
  DictationTelemetry& telemetry;
  DictationSessionEnd& sessionEnd;
};

}  // namespace app

/*
 * Stands in for the features a dictation controller talks to, so that a test can set their answers
 * through public fields and read back what was asked. The overlay, scratchpad, injection and
 * post-edit fakes append to one Calls list they are given, which shows the order of calls across
 * them; the others keep their own lists, counters or flags. Fakes that take a listener store it in
 * a public field for the test to fire. The coroutines finish without suspending unless a test has
 * set a gate or a hook that changes this.
 */
#pragma once
// Scripted forms of the features around the dictation controller: each
// records what it was asked, in one shared list of calls where the order
// matters, and answers as the test set it up.
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/dictation/dictation_seams.h"
#include "app/store/records/uuid_source.h"
#include "app/tests/core/fakes/manual_gate.h"

namespace app::test {

using Calls = std::vector<std::string>;

// Holds the list by reference, so the list must be built before this fake and outlive it.
class ScriptedDictationOverlay final : public DictationOverlay {
 public:
  explicit ScriptedDictationOverlay(Calls& calls) : calls_(calls) {}
  bool shown = false;
  bool showSucceeds = true;
  // Levels are kept here and not in the shared list, so amplitude updates do not get between the
  // calls whose order is checked.
  std::vector<double> levels;

  bool isShown() const override { return shown; }
  void updateAmplitude(double level) override { levels.push_back(level); }
  void setWarningMessage(const std::optional<std::string>& message) override {
    calls_.push_back("overlay warning " + message.value_or("<none>"));
  }
  void setRecording(bool recording) override { calls_.push_back(recording ? "overlay recording" : "overlay not recording"); }
  void setProcessing(bool processing, const std::string& label) override {
    // The label is logged only when processing starts; switching it off drops whatever label came
    // with it.
    calls_.push_back(processing ? "overlay processing " + label : "overlay processing off");
  }
  void updateTranscript(const std::string& text) override { calls_.push_back("overlay transcript " + text); }
  QCoro::Task<bool> showOverlay(bool keepTranscript) override {
    calls_.push_back(keepTranscript ? "overlay show keeping" : "overlay show");
    // A show that is set to fail also marks the overlay as not shown, even if it was up before.
    shown = showSucceeds;
    co_return showSucceeds;
  }
  void setError(const std::string& message) override { calls_.push_back("overlay error " + message); }
  void showRefusal(const std::string& message) override {
    calls_.push_back("overlay refusal " + message);
    // A refusal puts the overlay up by itself, whatever showSucceeds says; setError above leaves
    // shown alone.
    shown = true;
  }
  void hideNow() override {
    calls_.push_back("overlay hide");
    shown = false;
  }
  void flashSignedOutNotice() override { calls_.push_back("overlay signed out"); }
  void setFlowState(const std::string& state, const std::string& label) override {
    calls_.push_back("overlay flow " + state + " " + label);
  }
  void ensureEngineInitialized() override { calls_.push_back("overlay engine"); }

 private:
  Calls& calls_;
};

class ScriptedScratchpad final : public DictationScratchpad {
 public:
  explicit ScriptedScratchpad(Calls& calls) : calls_(calls) {}
  bool openOrFlushing = false;
  bool isOpenOrFlushing() const override { return openOrFlushing; }
  void beginCapture(bool contextualEdit, bool flow) override {
    // The flags are added in a fixed order, so with both set the entry reads "scratchpad capture
    // edit flow".
    calls_.push_back(std::string("scratchpad capture") + (contextualEdit ? " edit" : "") + (flow ? " flow" : ""));
  }
  // Agrees every time and logs nothing, so a test cannot see this request in the list.
  QCoro::Task<bool> prepareForContextualEdit() override { co_return true; }

 private:
  Calls& calls_;
};

class ScriptedInjection final : public DictationInjection {
 public:
  explicit ScriptedInjection(Calls& calls) : calls_(calls) {}
  // When set, the caret refresh waits at it (a slow read of the field).
  ManualGate* caretGate = nullptr;
  QCoro::Task<> refreshCaretContext() override {
    // Logged before the wait, so a test can see that the refresh has begun while the gate still
    // holds it.
    calls_.push_back("caret refresh");
    if (caretGate != nullptr) co_await caretGate->wait();
  }
  // The arguments are not recorded; the entry shows only that the call came and when.
  void startSessionTurns(const Text&, const std::vector<Text>&) override { calls_.push_back("start session turns"); }
  void startTranscriptSession(bool verbatim) override {
    calls_.push_back(std::string("transcript session") + (verbatim ? " verbatim" : ""));
  }
  void endTranscriptSession() override { calls_.push_back("end transcript session"); }
  void resetCommandState() override { calls_.push_back("reset commands"); }
  void updateDictionary(const std::vector<PersonalDictionaryEntry>& entries) override {
    // Only the number of entries is kept, for example "dictionary 2 entries".
    calls_.push_back("dictionary " + std::to_string(entries.size()) + " entries");
  }

 private:
  Calls& calls_;
};

class ScriptedPostEdit final : public DictationPostEdit {
 public:
  explicit ScriptedPostEdit(Calls& calls) : calls_(calls) {}
  // Empty until something listens and again after it unsubscribes, so a test must check it or be
  // sure of a listener before calling it.
  std::function<void(const PostEditCorrections&)> corrections;
  int tokenActivity = 0;
  void resetForSession() override { calls_.push_back("post-edit reset"); }
  // Counted apart from the shared list, where token activity leaves no entry.
  void onTokenActivity() override { ++tokenActivity; }
  void onPauseEvent(const AudioPauseEvent&) override { calls_.push_back("post-edit pause"); }
  Unsubscribe listenCorrections(std::function<void(const PostEditCorrections&)> listener) override {
    // There is room for one listener: a second call replaces the first. The returned function
    // captures this fake and must not run after it is gone.
    corrections = std::move(listener);
    return [this] { corrections = nullptr; };
  }
  void onSessionStartLearning() override { calls_.push_back("learning session-start"); }

 private:
  Calls& calls_;
};

class ScriptedPhoneRelay final : public PhoneRelay {
 public:
  // Answers phoneMicLive in turn; the last answer repeats.
  mutable std::deque<bool> live{false};
  std::optional<PhoneAudioStream> stream;
  std::vector<bool> dictating;
  std::function<void()> onLost;

  bool phoneMicLive() const override {
    // The deque must hold at least one answer, since front on an empty one is undefined. With
    // {true, false} the first call says true and all later ones false, because the last answer is
    // not popped. Each question uses up an answer, so the number of times the caller asks matters.
    const bool answer = live.front();
    if (live.size() > 1) live.pop_front();
    return answer;
  }
  std::optional<PhoneAudioStream> audioStream() const override { return stream; }
  Unsubscribe listenMicLost(std::function<void()> listener) override {
    onLost = std::move(listener);
    return [this] { onLost = nullptr; };
  }
  // Keeps each status in the order sent, repeats included.
  void sendDictatingStatus(bool value) override { dictating.push_back(value); }
};

class ScriptedMeditech final : public MeditechBridge {
 public:
  bool needsProbe = false;
  int probes = 0;
  bool needsStartProbe() const override { return needsProbe; }
  // Counts the probe but leaves needsProbe as it is, so the bridge goes on asking for one until
  // the test changes it.
  void probeFocusedControl() override { ++probes; }
};

class ScriptedDictationSettings final : public DictationSettings {
 public:
  bool signedIn = true;
  std::optional<FeatureFlag> flags;
  bool noAutoPunct = false;
  std::optional<UpdateDecisionState> decision;
  bool staging = false;
  std::string currentMode;
  int disableCalls = 0;

  bool hasStoredLogin() const override { return signedIn; }
  std::optional<FeatureFlag> featureFlags() const override { return flags; }
  bool noAutoPunctuation() const override { return noAutoPunct; }
  bool cernerSectionDemo() const override { return false; }
  std::string buildChannel() const override { return "dev"; }
  // When set, the next resolution waits here and then throws.
  ManualGate* throwAfter = nullptr;
  QCoro::Task<SttModeChoice> resolveSessionSttMode(std::optional<FeatureFlag>) override {
    // The pointer is cleared as it is read, so one resolution waits and throws and the next gets
    // the normal answer. The throw comes after the gate opens, which lets a test change other
    // state in between.
    if (ManualGate* gate = std::exchange(throwAfter, nullptr)) {
      auto waiting = gate->wait();
      co_await waiting;
      throw std::runtime_error("settings store closed");
    }
    // The same choice whatever flags are passed in.
    co_return SttModeChoice{.mode = "ASSEMBLY", .fromDebugOverride = false, .authToken = base::Secret("jwt-1")};
  }
  void setCurrentSttMode(const std::string& mode) override { currentMode = mode; }
  QCoro::Task<Outcome<Unit>> disableNoAutoPunctuation() override {
    // Records the request without touching noAutoPunct, so noAutoPunctuation keeps giving the
    // test's own value.
    ++disableCalls;
    co_return Unit{};
  }
  std::optional<UpdateDecisionState> lastUpdateDecision() const override { return decision; }
  bool updateStaging() const override { return staging; }
};

class RecordingTelemetry final : public DictationTelemetry {
 public:
  std::optional<std::string> current;
  std::vector<std::string> events;
  std::vector<std::string> errors;
  std::vector<std::string> snackbars;
  // Each label the cloud log's session was given.
  std::vector<std::optional<std::string>> cloudSessions;

  void startDareduzivSession(const std::string& id) override { current = id; }
  void endDareduzivSession(const std::optional<std::string>& id) override {
    // No id ends whichever session is current. An id that is not the current one changes nothing:
    // ending "a" while "b" runs leaves "b" in place.
    if (!id || id == current) current.reset();
  }
  std::optional<std::string> currentDareduzivSession() const override { return current; }
  void sendEvent(const std::string& type, const base::Json& payload, const std::optional<std::string>&) override {
    // The type and the payload's JSON text form one string; the session id passed along is not
    // kept.
    events.push_back(type + " " + payload.dump());
  }
  std::string machineId() const override { return "m-1"; }
  void trackDareduzivError(const std::string& type) override { errors.push_back(type); }
  void reportCrashMessage(const std::string&) override {}
  // An empty label is stored as well, so clearing the session shows up as its own entry.
  void setCloudLoggingSession(const std::optional<std::string>& id) override { cloudSessions.push_back(id); }
  void showWarningSnackbar(const std::string& message) override { snackbars.push_back(message); }
};

class ScriptedSessionEnd final : public DictationSessionEnd {
 public:
  // Stops and cancels share this list in the order they came, a cancel with "cancel " before its
  // trigger.
  std::vector<std::string> stops;
  // Runs inside each stop (the test moves the state on).
  std::function<void()> duringStop;
  QCoro::Task<Outcome<Unit>> stop(std::string trigger) override {
    // The trigger goes in before the hook runs, so duringStop already finds it at the end of
    // stops.
    stops.push_back(trigger);
    if (duringStop) duringStop();
    co_return Unit{};
  }
  QCoro::Task<Outcome<Unit>> cancel(std::string trigger, std::string) override {
    // A cancel does not run duringStop, and its second argument is not recorded.
    stops.push_back("cancel " + trigger);
    co_return Unit{};
  }
  bool stopDrainPending() const override { return false; }
  void onCommit(const InjectCommitEvent&) override {}
  void onTurnReconcile(const TurnReconcileEvent&) override {}
  void onRecordingSaved(const RecordingSavedEvent&) override {}
  void onRecordingUploaded(const RecordingUploadedEvent&) override {}
  void onAutoStop(const SessionAutoStoppedEvent&) override {}
  void onSttFailed(const SttUpstreamStatusEvent&) override {}
};

// "uuid-1", "uuid-2", ...
class CountingUuids final : public UuidSource {
 public:
  Text newUuid() override { return toText("uuid-" + std::to_string(++n_)); }

 private:
  // Counted for each instance, so ids start again at "uuid-1" with each new source.
  int n_ = 0;
};

}  // namespace app::test

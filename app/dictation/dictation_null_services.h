#pragma once
// The program's forms of the features the dictation controller uses, until
// each feature is built: they do nothing and say so in the log (tag
// "DictationServices"), answer "nothing there" (no overlay shown, no phone,
// no saved microphone) and never fail a dictation.
#include <functional>
#include <string>

#include "app/dictation/dictation_seams.h"
#include "app/dictation/microphone_services.h"
#include "app/store/db/app_logger.h"

namespace app {

class NullDictationOverlay final : public DictationOverlay {
 public:
  explicit NullDictationOverlay(TaggedLogger log) : log_(std::move(log)) {}
  bool isShown() const override { return false; }
  void updateAmplitude(double) override {}
  void setWarningMessage(const std::optional<std::string>& message) override;
  void setRecording(bool) override {}
  void setProcessing(bool, const std::string&) override {}
  void updateTranscript(const std::string&) override {}
  QCoro::Task<bool> showOverlay(bool keepTranscript) override;
  void setError(const std::string& message) override;
  void showRefusal(const std::string& message) override { setError(message); }
  void hideNow() override {}
  void flashSignedOutNotice() override;
  void setFlowState(const std::string&, const std::string&) override {}
  void ensureEngineInitialized() override {}

 private:
  TaggedLogger log_;
};

class NullMeditechBridge final : public MeditechBridge {
 public:
  bool needsStartProbe() const override { return false; }
  void probeFocusedControl() override {}
};

class NullDictationTelemetry final : public DictationTelemetry {
 public:
  explicit NullDictationTelemetry(std::function<void(std::string_view)> debug) : debug_(std::move(debug)) {}
  void startDareduzivSession(const std::string& id) override;
  void endDareduzivSession(const std::optional<std::string>& id) override;
  std::optional<std::string> currentDareduzivSession() const override { return current_; }
  void sendEvent(const std::string& type, const base::Json& payload, const std::optional<std::string>&) override;
  std::string machineId() const override { return "unknown"; }
  void trackDareduzivError(const std::string&) override {}
  void reportCrashMessage(const std::string&) override {}
  void setCloudLoggingSession(const std::optional<std::string>&) override {}
  void showWarningSnackbar(const std::string&) override {}

 private:
  std::function<void(std::string_view)> debug_;
  std::optional<std::string> current_;
};

// Until the stop is built: a stop or cancel asks the engine to stop and
// ends the session at once; the session's end events are logged only.
class NullDictationSessionEnd final : public DictationSessionEnd {
 public:
  NullDictationSessionEnd(TaggedLogger log, std::function<QCoro::Task<>()> endNow)
      : log_(std::move(log)), endNow_(std::move(endNow)) {}
  QCoro::Task<Outcome<Unit>> stop(std::string trigger) override;
  QCoro::Task<Outcome<Unit>> cancel(std::string trigger, std::string reason) override;
  bool stopDrainPending() const override { return false; }
  void onCommit(const InjectCommitEvent&) override {}
  void onTurnReconcile(const TurnReconcileEvent&) override {}
  void onRecordingSaved(const RecordingSavedEvent&) override {}
  void onRecordingUploaded(const RecordingUploadedEvent&) override {}
  void onAutoStop(const SessionAutoStoppedEvent&) override;
  void onSttFailed(const SttUpstreamStatusEvent&) override;

 private:
  TaggedLogger log_;
  std::function<QCoro::Task<>()> endNow_;
};

// No saved microphone and no local devices: the engine opens its default.
class NullAudioSettings final : public AudioSettings {
 public:
  QCoro::Task<MicResolution> loadMicPreference() override { co_return MicResolution(std::nullopt); }
  QCoro::Task<Outcome<std::vector<LocalInputDevice>>> listDevices() override {
    co_return Outcome<std::vector<LocalInputDevice>>(std::vector<LocalInputDevice>());
  }
  QCoro::Task<Outcome<Unit>> saveMicPreference(SelectedMicrophonePreference) override { co_return Unit{}; }
};

class NullRecentlyAddedDevices final : public RecentlyAddedDevices {
 public:
  std::vector<Text> recentlyAddedIds() override { return {}; }
};

}  // namespace app

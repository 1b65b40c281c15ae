#pragma once
// The saved microphone choice in the credential store, the local capture
// devices and the microphone permission, from the app's own recorder.
// Every failure is logged under "AudioSettings" and returned.
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/dictation/microphone_services.h"
#include "uiruntime/plugins/audio_recorder/audio_recorder.h"

namespace app {

class LoggingService;
class SecureStorage;

inline constexpr char kPreferenceKey[] = "selected_microphone_preference_v2";
inline constexpr char kLegacyDeviceKey[] = "selected_audio_device_id";

class LocalAudioSettings final : public AudioSettings {
 public:
  LocalAudioSettings(SecureStorage& storage, const uiruntime::AudioRecorderFactory& recorders,
                     LoggingService& logging);
  ~LocalAudioSettings() override;

  QCoro::Task<Outcome<Unit>> savePreference(SelectedMicrophonePreference preference);
  QCoro::Task<MicResolution> getPreference();
  QCoro::Task<Outcome<std::optional<Text>>> getSelectedDeviceId();
  QCoro::Task<Outcome<Unit>> clearPreference();
  QCoro::Task<Outcome<std::vector<LocalInputDevice>>> listDevices() override;
  QCoro::Task<Outcome<bool>> checkPermission();

  QCoro::Task<MicResolution> loadMicPreference() override { return getPreference(); }
  QCoro::Task<Outcome<Unit>> saveMicPreference(SelectedMicrophonePreference preference) override {
    return savePreference(std::move(preference));
  }

 private:
  // The stored choice, read synchronously; throws what the store throws.
  std::optional<SelectedMicrophonePreference> readPreference();

  SecureStorage& storage_;
  std::unique_ptr<uiruntime::AudioRecorder> recorder_;
  LoggingService& logging_;
};

}  // namespace app

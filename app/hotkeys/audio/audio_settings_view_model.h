#pragma once
// The state behind the Audio Settings screen and the microphone picker: the
// local devices, the one shown as chosen, the level test and the messages.
// The newest load or choice wins (loadGeneration); a picker choice is taken
// only when none is being applied. All on the UI thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/dictation/dictation_seams.h"
#include "app/dictation/mid_session_mic_switch.h"
#include "uiruntime/plugins/audio_recorder/audio_recorder.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class LocalAudioDeviceMonitor;
class LocalAudioSettings;
class MicSelectionCoordinator;
class Scheduler;

struct AudioSettingsState {
  std::vector<LocalInputDevice> devices;
  std::optional<LocalInputDevice> selectedDevice;
  bool isLoading = true;
  bool isTesting = false;
  bool isSwitching = false;
  std::optional<Text> switchingDeviceId;
  double level = 0.0;
  std::optional<std::string> errorMessage;
  bool hasPermission = true;

  // A device is selected and none of the list has its id.
  bool isSelectedMissing() const;
  // The selected device's label, "Unknown Device" when it is empty.
  Text selectedLabel() const;
  bool operator==(const AudioSettingsState&) const = default;
};

// The level bar's share for an amplitude: -60 dBFS and below 0, 0 dBFS 1.
double levelOfAmplitude(double dbfs);

// The screen's level bar colour (ARGB): green up to 0.5, blue above it,
// red above 0.8.
std::uint32_t screenLevelColour(double level);
// The picker's level bar: a gradient of three theme colours.
enum class LevelTone { success, warning, error };
struct PanelLevelGradient {
  LevelTone first = LevelTone::success;
  LevelTone middle = LevelTone::success;
  LevelTone last = LevelTone::success;
  bool operator==(const PanelLevelGradient&) const = default;
};
// The middle turns to warning above 0.9, the last to error above 0.95.
PanelLevelGradient panelLevelGradient(double level);

class AudioSettingsViewModel {
 public:
  static constexpr std::chrono::milliseconds kLevelPeriod{100};

  AudioSettingsViewModel(LocalAudioSettings& settings, LocalAudioDeviceMonitor& monitor,
                         MicSelectionCoordinator& selection, const uiruntime::AudioRecorderFactory& recorders,
                         Scheduler& scheduler);
  ~AudioSettingsViewModel();

  const AudioSettingsState& state() const { return state_; }
  // Heard after every change of the state (the screen's and the picker's
  // models both follow it).
  uiruntime::ListenerId listenToChanges(std::function<void()> listener) { return changes_.add(std::move(listener)); }
  void stopListeningToChanges(uiruntime::ListenerId id) { changes_.remove(id); }

  QCoro::Task<> initialize();
  QCoro::Task<> refreshDevices();
  QCoro::Task<> loadDevices();
  QCoro::Task<> selectDevice(LocalInputDevice device);
  QCoro::Task<> switchDevice(LocalInputDevice device, bool restartTest);
  QCoro::Task<> startTest();
  void stopTest();
  void onDeviceChange(const AudioDeviceChangeEvent& change);
  void clearError();
  void dispose();

 private:
  void update(const std::function<void(AudioSettingsState&)>& edit);
  void armLevelTimer(std::uint64_t testId);

  LocalAudioSettings& settings_;
  LocalAudioDeviceMonitor& monitor_;
  MicSelectionCoordinator& selection_;
  std::unique_ptr<uiruntime::AudioRecorder> recorder_;
  Scheduler& scheduler_;
  AudioSettingsState state_;
  uiruntime::Listeners<> changes_;
  bool disposed_ = false;
  bool initialized_ = false;
  std::int64_t loadGeneration_ = 0;
  // Names the running test; the level timer of an older one stops.
  std::uint64_t testId_ = 0;
  Unsubscribe unsubscribe_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app

#include "app/hotkeys/audio/audio_settings_view_model.h"

#include <algorithm>
#include <exception>

#include "app/core/time/scheduler.h"
#include "app/hotkeys/audio/audio_device_monitor.h"
#include "app/hotkeys/audio/local_audio_settings.h"
#include "app/hotkeys/audio/local_input_devices.h"
#include "app/hotkeys/audio/mic_selection_coordinator.h"
#include "base/failure.h"

namespace app {

namespace {

bool hasId(const std::vector<LocalInputDevice>& devices, const Text& id) {
  return std::any_of(devices.begin(), devices.end(), [&](const LocalInputDevice& d) { return d->id == id; });
}

std::optional<LocalInputDevice> firstOf(const std::vector<LocalInputDevice>& devices) {
  if (devices.empty()) return std::nullopt;
  return devices.front();
}

}  // namespace

bool AudioSettingsState::isSelectedMissing() const {
  return selectedDevice && !hasId(devices, (*selectedDevice)->id);
}

Text AudioSettingsState::selectedLabel() const {
  return selectedDevice ? deviceLabel(*selectedDevice) : Text(U"Unknown Device");
}

std::uint32_t screenLevelColour(double level) {
  if (level > 0.8) return 0xFFBB1411;
  if (level > 0.5) return 0xFF1132EE;
  return 0xFF479E4C;
}

PanelLevelGradient panelLevelGradient(double level) {
  return {.first = LevelTone::success,
          .middle = level > 0.9 ? LevelTone::warning : LevelTone::success,
          .last = level > 0.95 ? LevelTone::error : LevelTone::success};
}

double levelOfAmplitude(double dbfs) { return std::clamp((dbfs + 60.0) / 60.0, 0.0, 1.0); }

AudioSettingsViewModel::AudioSettingsViewModel(LocalAudioSettings& settings, LocalAudioDeviceMonitor& monitor,
                                               MicSelectionCoordinator& selection,
                                               const uiruntime::AudioRecorderFactory& recorders, Scheduler& scheduler)
    : settings_(settings), monitor_(monitor), selection_(selection), recorder_(recorders()), scheduler_(scheduler) {}

AudioSettingsViewModel::~AudioSettingsViewModel() {
  dispose();
  *alive_ = false;
}

void AudioSettingsViewModel::update(const std::function<void(AudioSettingsState&)>& edit) {
  edit(state_);
  changes_.notify();
}

QCoro::Task<> AudioSettingsViewModel::initialize() {
  if (disposed_ || initialized_) co_return;
  initialized_ = true;
  update([](AudioSettingsState& s) {
    s.isLoading = true;
    s.errorMessage.reset();
  });
  unsubscribe_ = monitor_.listen([this](const AudioDeviceChangeEvent& change) { onDeviceChange(change); });
  const std::shared_ptr<bool> alive = alive_;
  const Outcome<bool> permission = co_await settings_.checkPermission();
  if (!*alive || disposed_) co_return;
  if (permission.ok() && permission.value()) {
    co_await loadDevices();
    co_return;
  }
  update([](AudioSettingsState& s) {
    s.isLoading = false;
    s.hasPermission = false;
    s.errorMessage = "Microphone permission denied. Please grant access in system settings.";
  });
}

QCoro::Task<> AudioSettingsViewModel::refreshDevices() {
  update([](AudioSettingsState& s) {
    s.isLoading = true;
    s.errorMessage.reset();
  });
  co_await loadDevices();
}

QCoro::Task<> AudioSettingsViewModel::loadDevices() {
  const std::int64_t g = ++loadGeneration_;
  const std::shared_ptr<bool> alive = alive_;
  const Outcome<std::vector<LocalInputDevice>> listed = co_await settings_.listDevices();
  if (!*alive || disposed_ || loadGeneration_ != g) co_return;
  if (!listed.ok()) {
    const std::string message = toUtf8(listed.failure().message());
    update([&](AudioSettingsState& s) {
      s.isLoading = false;
      s.errorMessage = message;
    });
    co_return;
  }
  const Outcome<std::optional<Text>> saved = co_await settings_.getSelectedDeviceId();
  if (!*alive || disposed_ || loadGeneration_ != g) co_return;
  const std::optional<Text> savedId = saved.ok() ? saved.value() : std::nullopt;
  const std::vector<LocalInputDevice>& devices = listed.value();
  std::optional<LocalInputDevice> chosen;
  std::optional<std::string> message;
  if (!savedId) {
    chosen = firstOf(devices);
  } else if (const auto it = std::find_if(devices.begin(), devices.end(),
                                          [&](const LocalInputDevice& d) { return d->id == *savedId; });
             it != devices.end()) {
    chosen = *it;
  } else if (!devices.empty()) {
    chosen = devices.front();
    message = "Previously selected microphone is not connected. Using fallback.";
  }
  update([&](AudioSettingsState& s) {
    s.devices = devices;
    s.selectedDevice = chosen;
    s.isLoading = false;
    s.hasPermission = true;
    if (message) s.errorMessage = message;
  });
}

void AudioSettingsViewModel::onDeviceChange(const AudioDeviceChangeEvent& change) {
  if (disposed_) return;
  const bool chosenByChange =
      change.origin == AudioDeviceChangeOrigin::autoSwitch || change.origin == AudioDeviceChangeOrigin::manualSelection;
  if (chosenByChange) ++loadGeneration_;
  const std::optional<LocalInputDevice>& current = state_.selectedDevice;
  std::optional<LocalInputDevice> next;
  if (change.selected &&
      (chosenByChange || (change.origin == AudioDeviceChangeOrigin::initialSelection && !current))) {
    next = change.selected;
  } else if (!current) {
    next = firstOf(change.devices);
  } else if (hasId(change.devices, (*current)->id)) {
    next = current;
  } else {
    next = firstOf(change.devices);
  }
  update([&](AudioSettingsState& s) {
    s.devices = change.devices;
    s.selectedDevice = next;
    s.isLoading = false;
    s.errorMessage.reset();
  });
}

QCoro::Task<> AudioSettingsViewModel::selectDevice(LocalInputDevice device) {
  ++loadGeneration_;
  if (state_.isTesting) stopTest();
  const std::optional<LocalInputDevice> previous = state_.selectedDevice;
  update([&](AudioSettingsState& s) {
    s.selectedDevice = device;
    s.isLoading = false;
    s.errorMessage.reset();
  });
  const std::shared_ptr<bool> alive = alive_;
  const Outcome<Unit> saved = co_await selection_.selectDevice(state_.devices, device);
  if (!*alive || saved.ok()) co_return;
  const std::string message = "Failed to save preference: " + toUtf8(saved.failure().message());
  update([&](AudioSettingsState& s) {
    s.errorMessage = message;
    s.selectedDevice = previous;
  });
}

QCoro::Task<> AudioSettingsViewModel::switchDevice(LocalInputDevice device, bool restartTest) {
  if (state_.isSwitching || (state_.selectedDevice && (*state_.selectedDevice)->id == device->id)) co_return;
  ++loadGeneration_;
  update([&](AudioSettingsState& s) {
    s.isSwitching = true;
    s.switchingDeviceId = device->id;
    s.errorMessage.reset();
  });
  const std::shared_ptr<bool> alive = alive_;
  try {
    if (state_.isTesting) stopTest();
    const std::optional<LocalInputDevice> previous = state_.selectedDevice;
    update([&](AudioSettingsState& s) { s.selectedDevice = device; });
    const Outcome<Unit> saved = co_await selection_.selectDevice(state_.devices, device);
    if (!*alive) co_return;
    if (!saved.ok()) {
      const std::string message = "Failed to save preference: " + toUtf8(saved.failure().message());
      update([&](AudioSettingsState& s) {
        s.errorMessage = message;
        s.selectedDevice = previous;
      });
    } else if (restartTest) {
      co_await startTest();
      if (!*alive) co_return;
    }
  } catch (...) {
    if (!*alive) co_return;
    const std::string message = "Failed to switch microphone: " + base::failure_message(std::current_exception());
    update([&](AudioSettingsState& s) { s.errorMessage = message; });
  }
  update([](AudioSettingsState& s) {
    s.isSwitching = false;
    s.switchingDeviceId.reset();
  });
}

QCoro::Task<> AudioSettingsViewModel::startTest() {
  if (disposed_ || state_.isTesting || !state_.selectedDevice) co_return;
  const Text selectedId = (*state_.selectedDevice)->id;
  update([](AudioSettingsState& s) {
    s.isTesting = true;
    s.errorMessage.reset();
  });
  try {
    if (!hasId(localInputDevices(recorder_->list_input_devices()), selectedId)) {
      update([](AudioSettingsState& s) {
        s.errorMessage = "Selected microphone is no longer available.";
        s.isTesting = false;
      });
      co_await refreshDevices();
      co_return;
    }
    const std::uint64_t id = ++testId_;
    const std::weak_ptr<bool> alive = alive_;
    uiruntime::RecordConfig config;
    config.device_id = QString::fromStdU32String(selectedId);
    recorder_->start_stream(
        config, {.on_data = [](const QByteArray&) {},
                 .on_error = [this, alive, id](const QString& error) {
                   const auto a = alive.lock();
                   if (!a || !*a || id != testId_ || !state_.isTesting) return;
                   update([&](AudioSettingsState& s) {
                     s.errorMessage = "Audio stream error: " + error.toStdString();
                     s.isTesting = false;
                   });
                 }});
    armLevelTimer(id);
  } catch (...) {
    const std::string message = "Failed to start audio test: " + base::failure_message(std::current_exception());
    update([&](AudioSettingsState& s) {
      s.errorMessage = message;
      s.isTesting = false;
    });
  }
}

void AudioSettingsViewModel::armLevelTimer(std::uint64_t testId) {
  const std::weak_ptr<bool> alive = alive_;
  scheduler_.after(kLevelPeriod, [this, alive, testId] {
    const auto a = alive.lock();
    if (!a || !*a || disposed_ || testId != testId_ || !state_.isTesting) return;
    try {
      const double level = levelOfAmplitude(recorder_->current_amplitude_dbfs());
      update([&](AudioSettingsState& s) { s.level = level; });
    } catch (...) {
      // One failed reading is skipped; the next one may succeed.
    }
    armLevelTimer(testId);
  });
}

void AudioSettingsViewModel::stopTest() {
  ++testId_;
  try {
    recorder_->stop();
  } catch (...) {
    // The test ends whether or not the recorder agrees.
  }
  update([](AudioSettingsState& s) {
    s.isTesting = false;
    s.level = 0.0;
  });
}

void AudioSettingsViewModel::clearError() {
  update([](AudioSettingsState& s) { s.errorMessage.reset(); });
}

void AudioSettingsViewModel::dispose() {
  if (disposed_) return;
  disposed_ = true;
  ++testId_;
  if (unsubscribe_) std::exchange(unsubscribe_, {})();
  if (recorder_) {
    try {
      recorder_->stop();
    } catch (...) {
      // Released below either way.
    }
    recorder_->dispose();
  }
}

}  // namespace app

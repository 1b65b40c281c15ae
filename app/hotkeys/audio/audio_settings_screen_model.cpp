#include "app/hotkeys/audio/audio_settings_screen_model.h"

#include "app/hotkeys/audio/audio_settings_view_model.h"
#include "app/hotkeys/audio/local_input_devices.h"

namespace app {

AudioSettingsScreenModel::AudioSettingsScreenModel(AudioSettingsViewModel& settings, QObject* parent)
    : QObject(parent), settings_(settings) {
  listener_ = settings_.listenToChanges([this] { emit changed(); });
}

AudioSettingsScreenModel::~AudioSettingsScreenModel() { settings_.stopListeningToChanges(listener_); }

bool AudioSettingsScreenModel::isLoading() const { return settings_.state().isLoading; }
bool AudioSettingsScreenModel::hasPermission() const { return settings_.state().hasPermission; }
bool AudioSettingsScreenModel::isTesting() const { return settings_.state().isTesting; }

QString AudioSettingsScreenModel::errorMessage() const {
  const auto& message = settings_.state().errorMessage;
  return message ? QString::fromStdString(*message) : QString();
}

QStringList AudioSettingsScreenModel::deviceLabels() const {
  QStringList out;
  for (const LocalInputDevice& d : settings_.state().devices) out << QString::fromStdU32String(deviceLabel(d));
  return out;
}

int AudioSettingsScreenModel::selectedIndex() const {
  const AudioSettingsState& s = settings_.state();
  if (!s.selectedDevice) return -1;
  for (std::size_t i = 0; i < s.devices.size(); ++i) {
    if (s.devices[i]->id == (*s.selectedDevice)->id) return static_cast<int>(i);
  }
  return -1;
}

bool AudioSettingsScreenModel::canStartTest() const { return settings_.state().selectedDevice.has_value(); }
double AudioSettingsScreenModel::level() const { return settings_.state().level; }
QColor AudioSettingsScreenModel::levelColour() const {
  return QColor::fromRgba(screenLevelColour(settings_.state().level));
}

void AudioSettingsScreenModel::initialize() {
  tasks_.spawn([this]() -> QCoro::Task<> { co_await settings_.initialize(); });
}

void AudioSettingsScreenModel::selectIndex(int index) {
  const auto& devices = settings_.state().devices;
  if (index < 0 || static_cast<std::size_t>(index) >= devices.size()) return;
  const LocalInputDevice device = devices[static_cast<std::size_t>(index)];
  tasks_.spawn([this, device]() -> QCoro::Task<> { co_await settings_.selectDevice(device); });
}

void AudioSettingsScreenModel::startTest() {
  tasks_.spawn([this]() -> QCoro::Task<> { co_await settings_.startTest(); });
}

void AudioSettingsScreenModel::stopTest() { settings_.stopTest(); }

void AudioSettingsScreenModel::refreshDevices() {
  tasks_.spawn([this]() -> QCoro::Task<> { co_await settings_.refreshDevices(); });
}

void AudioSettingsScreenModel::clearError() { settings_.clearError(); }

}  // namespace app

#include "app/hotkeys/audio/microphone_picker_owner.h"

#include <algorithm>

#include "app/hotkeys/audio/audio_settings_view_model.h"
#include "app/hotkeys/audio/local_input_devices.h"
#include "app/shell/controls/microphone_picker_model.h"

namespace app {

namespace {

std::vector<MicrophoneDeviceEntry> entriesOf(const std::vector<LocalInputDevice>& devices) {
  std::vector<MicrophoneDeviceEntry> out;
  for (const LocalInputDevice& d : devices) {
    out.push_back({QString::fromStdU32String(d->id), QString::fromStdU32String(deviceLabel(d))});
  }
  return out;
}

}  // namespace

MicrophonePickerOwner::MicrophonePickerOwner(AudioSettingsViewModel& settings, MicrophonePickerModel& menu)
    : settings_(settings), menu_(menu) {
  menu_.setSource([this]() -> QCoro::Task<std::vector<MicrophoneDeviceEntry>> {
    co_await settings_.refreshDevices();
    co_return entriesOf(settings_.state().devices);
  });
  choice_ = QObject::connect(&menu_, &MicrophonePickerModel::chooseRequested, [this](const QString& id) {
    const std::vector<LocalInputDevice>& devices = settings_.state().devices;
    const auto it = std::find_if(devices.begin(), devices.end(),
                                 [&](const LocalInputDevice& d) { return QString::fromStdU32String(d->id) == id; });
    if (it == devices.end()) return;
    const LocalInputDevice device = *it;
    tasks_.spawn([this, device]() -> QCoro::Task<> { co_await settings_.switchDevice(device, true); });
  });
  sync();
}

MicrophonePickerOwner::~MicrophonePickerOwner() {
  QObject::disconnect(choice_);
  menu_.setSource({});
}

void MicrophonePickerOwner::sync() {
  const AudioSettingsState& s = settings_.state();
  menu_.setSwitching(s.switchingDeviceId ? QString::fromStdU32String(*s.switchingDeviceId) : QString());
  menu_.setSelected(s.selectedDevice ? QString::fromStdU32String((*s.selectedDevice)->id) : QString());
}

}  // namespace app

#include "app/hotkeys/audio/microphone_picker_owner.h"

#include <algorithm>

#include "app/hotkeys/audio/audio_settings_view_model.h"
#include "app/hotkeys/audio/local_input_devices.h"
#include "app/hotkeys/audio/phone_mic_source.h"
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

MicrophonePickerOwner::MicrophonePickerOwner(AudioSettingsViewModel& settings, MicrophonePickerModel& menu,
                                             PhoneMicSource* phone, std::function<bool()> tourRunning)
    : settings_(settings), menu_(menu), phone_(phone), tourRunning_(std::move(tourRunning)) {
  menu_.setSource([this]() -> QCoro::Task<std::vector<MicrophoneDeviceEntry>> {
    co_await settings_.refreshDevices();
    co_return entriesOf(settings_.state().devices);
  });
  choice_ = QObject::connect(&menu_, &MicrophonePickerModel::chooseRequested,
                             [this](const QString& id) { onChoice(id); });
  shown_ = QObject::connect(&menu_, &MicrophonePickerModel::panelShown, [this](bool shown) {
    if (shown) {
      tasks_.spawn([this]() -> QCoro::Task<> { co_await settings_.startTest(); });
    } else {
      settings_.stopTest();
    }
  });
  settingsListener_ = settings_.listenToChanges([this] { sync(); });
  if (phone_ != nullptr) phoneListener_ = phone_->listenPhoneMicState([this] { sync(); });
  sync();
}

MicrophonePickerOwner::~MicrophonePickerOwner() {
  QObject::disconnect(choice_);
  QObject::disconnect(shown_);
  settings_.stopListeningToChanges(settingsListener_);
  if (phoneListener_) phoneListener_();
  menu_.setSource({});
}

void MicrophonePickerOwner::onChoice(const QString& id) {
  const bool touring = tourRunning_ && tourRunning_();
  if (id == QString::fromUtf16(kRemotePhoneMicId)) {
    if (phone_ != nullptr) phone_->setPhoneMicPreferred(true);
    if (touring) menu_.requestClose();
    return;
  }
  const std::vector<LocalInputDevice>& devices = settings_.state().devices;
  const auto it = std::find_if(devices.begin(), devices.end(),
                               [&](const LocalInputDevice& d) { return QString::fromStdU32String(d->id) == id; });
  if (it == devices.end()) return;
  if (phone_ != nullptr && phone_->phoneMicState().phoneMicPreferred) phone_->setPhoneMicPreferred(false);
  const LocalInputDevice device = *it;
  tasks_.spawn([this, device, touring]() -> QCoro::Task<> { co_await settings_.switchDevice(device, !touring); });
  if (touring) menu_.requestClose();
}

void MicrophonePickerOwner::sync() {
  const AudioSettingsState& s = settings_.state();
  const PhoneMicState phone = phone_ != nullptr ? phone_->phoneMicState() : PhoneMicState{.phoneMicPreferred = false};
  menu_.setDevices(entriesOf(s.devices));
  menu_.setPhone(phone.peerConnected, phone.streaming, phone.phoneMicPreferred);
  menu_.setSwitching(s.switchingDeviceId ? QString::fromStdU32String(*s.switchingDeviceId) : QString());
  menu_.setSelected(s.selectedDevice ? QString::fromStdU32String((*s.selectedDevice)->id) : QString());
  menu_.setPanel({.loading = s.isLoading,
                  .switching = s.isSwitching,
                  .testing = s.isTesting,
                  .level = s.level,
                  .selectedLabel = s.selectedDevice ? std::optional<QString>(QString::fromStdU32String(
                                                          (*s.selectedDevice)->label))
                                                    : std::nullopt});
}

}  // namespace app

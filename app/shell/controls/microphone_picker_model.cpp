#include "app/shell/controls/microphone_picker_model.h"

#include <QVariantMap>

namespace app {

MicrophonePickerModel::MicrophonePickerModel(QObject* parent) : QObject(parent) {}

MicrophonePickerModel::~MicrophonePickerModel() { *alive_ = false; }

void MicrophonePickerModel::setSelected(const QString& id) {
  selected_ = id;
  if (switching_ == id) switching_.clear();
  emit changed();
}

void MicrophonePickerModel::setSwitching(const QString& id) {
  switching_ = id;
  emit changed();
}

void MicrophonePickerModel::setPhone(bool paired, bool streaming) {
  phone_paired_ = paired;
  phone_streaming_ = streaming;
  emit changed();
}

QVariantList MicrophonePickerModel::devices() const {
  QVariantList out;
  auto add = [&](const QString& id, const QString& name, bool isPhone) {
    out.append(QVariantMap{{QStringLiteral("id"), id},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("isPhone"), isPhone},
                           {QStringLiteral("selected"), id == selected_},
                           {QStringLiteral("switching"), !switching_.isEmpty() && id == switching_}});
  };
  for (const MicrophoneDeviceEntry& device : devices_) add(device.id, device.name, false);
  if (phone_paired_) add(QString::fromUtf16(kRemotePhoneMicId), QStringLiteral("Mobile Remote"), true);
  return out;
}

void MicrophonePickerModel::refreshDevices() {
  if (refreshing_ || !source_) return;
  refreshing_ = true;
  emit changed();
  running_.emplace(runRefresh(this));
}

QCoro::Task<> MicrophonePickerModel::runRefresh(MicrophonePickerModel* self) {
  const std::shared_ptr<bool> alive = self->alive_;
  std::vector<MicrophoneDeviceEntry> listed;
  bool ok = true;
  try {
    listed = co_await self->source_();
  } catch (...) {
    ok = false;
  }
  if (!*alive) co_return;
  if (ok) self->devices_ = std::move(listed);
  self->refreshing_ = false;
  emit self->changed();
}

void MicrophonePickerModel::choose(const QString& id) {
  if (!switching_.isEmpty() && switching_ == id) return;
  emit chooseRequested(id);
}

}  // namespace app

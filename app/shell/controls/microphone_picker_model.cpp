/*
 * Combines the owner's device list, selection, phone flags and panel state into the rows and texts
 * the menu shows. Each setter stores its part and ends in notify(), which rebuilds the rows to
 * decide which signals to send. The texts and tones are computed on reading, so they need no
 * updating of their own. A refresh runs as a coroutine that may outlive the model and checks a
 * shared flag before writing back.
 */
#include "app/shell/controls/microphone_picker_model.h"

#include <algorithm>

#include <QVariantMap>

#include "app/hotkeys/audio/audio_settings_view_model.h"

namespace app {

MicrophonePickerModel::MicrophonePickerModel(QObject* parent) : QObject(parent) {}

// A refresh that resumes after this holds its own reference to the flag, reads false and leaves
// the model alone.
MicrophonePickerModel::~MicrophonePickerModel() { *alive_ = false; }

void MicrophonePickerModel::notify() {
  QVariantList now = devices();
  // Compares whole rows, so a new level reading does not announce the list again, while a change
  // of panel_.switching does, because it alters each row's `disabled`.
  if (now != shown_) {
    shown_ = std::move(now);
    emit changed();
  }
  emit panelChanged();
}

void MicrophonePickerModel::setDevices(std::vector<MicrophoneDeviceEntry> devices) {
  devices_ = std::move(devices);
  notify();
}

void MicrophonePickerModel::setSelected(const QString& id) {
  selected_ = id;
  // The switch has reached its target; selecting any other id leaves the running mark in place.
  if (switching_ == id) switching_.clear();
  notify();
}

void MicrophonePickerModel::setSwitching(const QString& id) {
  switching_ = id;
  notify();
}

void MicrophonePickerModel::setPhone(bool paired, bool streaming, bool preferred) {
  phone_paired_ = paired;
  phone_streaming_ = streaming;
  phone_preferred_ = preferred;
  notify();
}

void MicrophonePickerModel::setPanel(const MicrophonePanelState& panel) {
  panel_ = panel;
  notify();
}

QVariantList MicrophonePickerModel::devices() const {
  QVariantList out;
  const bool busy = panel_.switching;
  auto add = [&](const QString& id, const QString& name, bool isPhone, bool selected) {
    out.append(QVariantMap{{QStringLiteral("id"), id},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("isPhone"), isPhone},
                           {QStringLiteral("selected"), selected},
                           {QStringLiteral("switching"), !switching_.isEmpty() && id == switching_},
                           {QStringLiteral("disabled"), busy}});
  };
  const QString phoneId = QString::fromUtf16(kRemotePhoneMicId);
  // The phone's row is also marked when its id is the stored selection. With the phone paired but
  // not preferred, the row is then selected although phoneInUse() is false.
  if (phone_paired_) add(phoneId, QStringLiteral("Mobile Remote"), true, phone_preferred_ || selected_ == phoneId);
  // No device is marked chosen while the phone's microphone is in use.
  for (const MicrophoneDeviceEntry& device : devices_) {
    add(device.id, device.name, false, !phoneInUse() && device.id == selected_);
  }
  return out;
}

QString MicrophonePickerModel::statusKind() const {
  // The order sets the priority: with switching and testing both true the kind is "switching", and
  // a phone in use hides "listening".
  if (panel_.switching) return QStringLiteral("switching");
  if (phoneInUse()) return QStringLiteral("phone");
  if (panel_.testing) return QStringLiteral("listening");
  return QStringLiteral("idle");
}

QString MicrophonePickerModel::statusText() const {
  const QString kind = statusKind();
  if (kind == u"switching") return QStringLiteral("Switching...");
  if (kind == u"phone") return QStringLiteral("Phone Microphone");
  if (kind == u"listening") return QStringLiteral("Listening...");
  return QStringLiteral("Microphone");
}

namespace {

QString toneName(LevelTone tone) {
  switch (tone) {
    case LevelTone::warning:
      return QStringLiteral("warning");
    case LevelTone::error:
      return QStringLiteral("error");
    case LevelTone::success:
      break;
  }
  return QStringLiteral("success");
}

}  // namespace

// Goes through level(), so during a switch the tone is the one for level 0, not for the last
// reading.
QString MicrophonePickerModel::levelMiddleTone() const { return toneName(panelLevelGradient(level()).middle); }

QString MicrophonePickerModel::levelLastTone() const { return toneName(panelLevelGradient(level()).last); }

QString MicrophonePickerModel::chipLabel() const {
  if (panel_.loading) return QStringLiteral("Loading...");
  if (phoneInUse()) return QStringLiteral("Mobile Remote");
  // No label means nothing is chosen, while an empty label means a chosen device without a name,
  // so the two get different texts.
  if (!panel_.selectedLabel) return QStringLiteral("No microphone");
  return panel_.selectedLabel->isEmpty() ? QStringLiteral("Unknown Device") : *panel_.selectedLabel;
}

QString MicrophonePickerModel::initialFocusId() const {
  if (phoneInUse()) return QString::fromUtf16(kRemotePhoneMicId);
  const auto chosen = std::find_if(devices_.begin(), devices_.end(),
                                   [&](const MicrophoneDeviceEntry& d) { return d.id == selected_; });
  // A selection that is no longer listed falls back to the first device.
  if (chosen != devices_.end()) return chosen->id;
  return devices_.empty() ? QString() : devices_.front().id;
}

void MicrophonePickerModel::refreshDevices() {
  if (refreshing_ || !source_) return;
  // Raised before the coroutine starts: a source that finishes at once clears the flag inside the
  // emplace call, and raising it afterwards would block every later refresh.
  refreshing_ = true;
  notify();
  running_.emplace(runRefresh(this));
}

QCoro::Task<> MicrophonePickerModel::runRefresh(MicrophonePickerModel* self) {
  // Copied into the coroutine before the first wait, since `self` may be gone on resuming.
  const std::shared_ptr<bool> alive = self->alive_;
  std::vector<MicrophoneDeviceEntry> listed;
  bool ok = true;
  try {
    listed = co_await self->source_();
  } catch (...) {
    ok = false;
  }
  if (!*alive) co_return;
  // A source that threw keeps the old list, but the flag below still drops so that another refresh
  // can start.
  if (ok) self->devices_ = std::move(listed);
  self->refreshing_ = false;
  self->notify();
}

void MicrophonePickerModel::choose(const QString& id) {
  if (panel_.switching || (!switching_.isEmpty() && switching_ == id)) return;
  emit chooseRequested(id);
}

}  // namespace app

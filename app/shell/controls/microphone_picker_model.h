#pragma once
// The microphone chip's menu: the capture devices (and, while a phone is
// paired, the phone as "Mobile Remote", first), which one is chosen, which
// one a switch is running to, the status line and level bar over them, and
// the refresh of the list, one at a time. The device list and the switch
// belong to their owners: the list comes from the source handed in or is
// set by the owner, a choice and the panel's opening and closing are
// announced for the owner to carry out.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QVariantList>
#include <qcoro/qcorotask.h>

namespace app {

inline constexpr char16_t kRemotePhoneMicId[] = u"__remote_phone_mic__";

struct MicrophoneDeviceEntry {
  QString id;
  QString name;
  bool operator==(const MicrophoneDeviceEntry&) const = default;
};

// What the owner's state shows beside the list.
struct MicrophonePanelState {
  bool loading = false;
  bool switching = false;
  bool testing = false;
  double level = 0.0;
  // The chip's label for the chosen device; none when nothing is chosen.
  std::optional<QString> selectedLabel;
  bool operator==(const MicrophonePanelState&) const = default;
};

class MicrophonePickerModel : public QObject {
  Q_OBJECT
  // Each {id, name, isPhone, selected, switching, disabled}; the phone first.
  Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY panelChanged)
  Q_PROPERTY(bool phoneStreaming READ phoneStreaming NOTIFY panelChanged)
  Q_PROPERTY(bool phoneInUse READ phoneInUse NOTIFY panelChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY panelChanged)
  Q_PROPERTY(bool switching READ switching NOTIFY panelChanged)
  // "switching", "phone", "listening" or "idle", and its text.
  Q_PROPERTY(QString statusKind READ statusKind NOTIFY panelChanged)
  Q_PROPERTY(QString statusText READ statusText NOTIFY panelChanged)
  // 0..1; 0 while switching.
  Q_PROPERTY(double level READ level NOTIFY panelChanged)
  // The level gradient's middle and last colours: "success", "warning" or
  // "error".
  Q_PROPERTY(QString levelMiddleTone READ levelMiddleTone NOTIFY panelChanged)
  Q_PROPERTY(QString levelLastTone READ levelLastTone NOTIFY panelChanged)
  Q_PROPERTY(QString chipLabel READ chipLabel NOTIFY panelChanged)
  // "No microphones found" is shown: no device, no phone, not loading.
  Q_PROPERTY(bool empty READ empty NOTIFY panelChanged)
  // The entry the keyboard focus goes to when the panel opens ("" none).
  Q_PROPERTY(QString initialFocusId READ initialFocusId NOTIFY changed)

 public:
  using Source = std::function<QCoro::Task<std::vector<MicrophoneDeviceEntry>>()>;

  explicit MicrophonePickerModel(QObject* parent = nullptr);
  ~MicrophonePickerModel() override;

  void setSource(Source source) { source_ = std::move(source); }
  void setDevices(std::vector<MicrophoneDeviceEntry> devices);
  void setSelected(const QString& id);
  void setSwitching(const QString& id);
  void setPhone(bool paired, bool streaming, bool preferred = false);
  void setPanel(const MicrophonePanelState& panel);

  QVariantList devices() const;
  bool refreshing() const { return refreshing_; }
  bool phoneStreaming() const { return phone_streaming_; }
  bool phoneInUse() const { return phone_paired_ && phone_preferred_; }
  bool loading() const { return panel_.loading; }
  bool switching() const { return panel_.switching; }
  QString statusKind() const;
  QString statusText() const;
  double level() const { return panel_.switching ? 0.0 : panel_.level; }
  QString levelMiddleTone() const;
  QString levelLastTone() const;
  QString chipLabel() const;
  bool empty() const { return !panel_.loading && devices_.empty() && !phone_paired_; }
  QString initialFocusId() const;

  // Nothing while a refresh runs or without a source.
  Q_INVOKABLE void refreshDevices();
  // Announces the choice unless a switch is running.
  Q_INVOKABLE void choose(const QString& id);
  // The panel was opened or closed (the owner runs the level test while it
  // is open).
  Q_INVOKABLE void panelOpened() { emit panelShown(true); }
  Q_INVOKABLE void panelClosed() { emit panelShown(false); }
  // Asks the panel to close (a choice during a guided tour).
  void requestClose() { emit closeRequested(); }

 signals:
  void changed();
  void panelChanged();
  void chooseRequested(const QString& id);
  void panelShown(bool shown);
  void closeRequested();

 private:
  static QCoro::Task<> runRefresh(MicrophonePickerModel* self);
  // Tells the list's listeners only when the list changed; the rest always.
  void notify();

  Source source_;
  std::vector<MicrophoneDeviceEntry> devices_;
  QString selected_;
  QString switching_;
  bool phone_paired_ = false;
  bool phone_streaming_ = false;
  bool phone_preferred_ = false;
  bool refreshing_ = false;
  MicrophonePanelState panel_;
  QVariantList shown_;
  std::optional<QCoro::Task<>> running_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app

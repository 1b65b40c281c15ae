#pragma once
// The microphone chip's menu: the capture devices (and, while a phone is
// paired, the phone as "Mobile Remote"), which one is chosen, which one a
// switch is running to, and the refresh of the list, one at a time. The
// device list and the switch belong to their owners: the list comes from
// the source handed in, a choice is announced for the owner to carry out.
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
};

class MicrophonePickerModel : public QObject {
  Q_OBJECT
  // Each {id, name, isPhone, selected, switching}.
  Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
  Q_PROPERTY(bool phoneStreaming READ phoneStreaming NOTIFY changed)

 public:
  using Source = std::function<QCoro::Task<std::vector<MicrophoneDeviceEntry>>()>;

  explicit MicrophonePickerModel(QObject* parent = nullptr);
  ~MicrophonePickerModel() override;

  void setSource(Source source) { source_ = std::move(source); }
  void setSelected(const QString& id);
  void setSwitching(const QString& id);
  void setPhone(bool paired, bool streaming);

  QVariantList devices() const;
  bool refreshing() const { return refreshing_; }
  bool phoneStreaming() const { return phone_streaming_; }

  // Nothing while a refresh runs or without a source.
  Q_INVOKABLE void refreshDevices();
  // Announces the choice unless a switch is running to that device.
  Q_INVOKABLE void choose(const QString& id);

 signals:
  void changed();
  void chooseRequested(const QString& id);

 private:
  static QCoro::Task<> runRefresh(MicrophonePickerModel* self);

  Source source_;
  std::vector<MicrophoneDeviceEntry> devices_;
  QString selected_;
  QString switching_;
  bool phone_paired_ = false;
  bool phone_streaming_ = false;
  bool refreshing_ = false;
  std::optional<QCoro::Task<>> running_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app

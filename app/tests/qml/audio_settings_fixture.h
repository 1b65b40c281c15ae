#pragma once
// The microphone screens' world for the Qt Quick tests: the audio services
// as the program builds them over a real credential store, a scripted
// recorder, a fake clock and a phone the test attaches. A fresh world per
// newWorld().
#include <memory>

#include <QObject>
#include <QVariantList>

class AudioSettingsFixture : public QObject {
  Q_OBJECT

 public:
  AudioSettingsFixture();
  ~AudioSettingsFixture() override;

  // Devices as [[id, label], ...]; `savedId` "" for none.
  Q_INVOKABLE void newWorld(const QVariantList& devices, const QString& savedId, bool permission);
  // The Audio Settings screen's model and the chip's menu of this world.
  Q_INVOKABLE QObject* screenModel();
  Q_INVOKABLE QObject* picker();
  // The state's first load, as the screen or the picker starts it.
  Q_INVOKABLE void initialize();
  Q_INVOKABLE void setDevices(const QVariantList& devices);
  Q_INVOKABLE void setAmplitude(double dbfs);
  Q_INVOKABLE void advance(int ms);
  Q_INVOKABLE bool streaming() const;
  Q_INVOKABLE QString streamingDevice() const;
  Q_INVOKABLE void failStream(const QString& error);
  Q_INVOKABLE QString savedId() const;
  Q_INVOKABLE void setPhone(bool attached, bool preferred, bool streaming);
  Q_INVOKABLE bool phonePreferred() const;
  Q_INVOKABLE bool settled();
  // A menu with no owner, held in the state of a switch to `switchingId`
  // among `devices` (for the render of a switch in progress).
  Q_INVOKABLE QObject* switchingPicker(const QVariantList& devices, const QString& selectedId,
                                       const QString& switchingId);

 private:
  struct World;
  std::unique_ptr<World> world_;
  std::unique_ptr<QObject> switching_;
};

#pragma once
// The Audio Settings screen's face of the shared microphone state: the
// properties its QML reads and the calls its controls make, each handed to
// the view model. The view model outlives this object.
#include <QColor>
#include <QObject>
#include <QVariantList>

#include "app/core/time/detached_tasks.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class AudioSettingsViewModel;

class AudioSettingsScreenModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(bool hasPermission READ hasPermission NOTIFY changed)
  Q_PROPERTY(bool isTesting READ isTesting NOTIFY changed)
  // "" when there is no message.
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
  // Each device's label ("Unknown Device" for an empty one), in order.
  Q_PROPERTY(QStringList deviceLabels READ deviceLabels NOTIFY changed)
  // The selected device's place in the list; -1 when none is.
  Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
  Q_PROPERTY(bool canStartTest READ canStartTest NOTIFY changed)
  Q_PROPERTY(double level READ level NOTIFY changed)
  Q_PROPERTY(QColor levelColour READ levelColour NOTIFY changed)

 public:
  explicit AudioSettingsScreenModel(AudioSettingsViewModel& settings, QObject* parent = nullptr);
  ~AudioSettingsScreenModel() override;

  bool isLoading() const;
  bool hasPermission() const;
  bool isTesting() const;
  QString errorMessage() const;
  QStringList deviceLabels() const;
  int selectedIndex() const;
  bool canStartTest() const;
  double level() const;
  QColor levelColour() const;

  // The view model's first load, once.
  Q_INVOKABLE void initialize();
  Q_INVOKABLE void selectIndex(int index);
  Q_INVOKABLE void startTest();
  Q_INVOKABLE void stopTest();
  Q_INVOKABLE void refreshDevices();
  Q_INVOKABLE void clearError();

  DetachedTasks& tasks() { return tasks_; }

 signals:
  void changed();

 private:
  AudioSettingsViewModel& settings_;
  DetachedTasks tasks_;
  uiruntime::ListenerId listener_ = 0;
};

}  // namespace app

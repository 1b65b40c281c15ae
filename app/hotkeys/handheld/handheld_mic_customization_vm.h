#pragma once
// The view models of the handheld-microphone screens: the customisation
// page ("/handheld-microphone", HandheldMicCustomizationVM) over the button
// rows of HandheldMicSettings, and the home dashboard's card
// (HandheldMicrophoneCardVM). While the page is open the hotkey
// orchestrator suppresses the buttons' presses (MicCustomizationActive).
// GUI thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include "app/hotkeys/handheld/handheld_mic_settings.h"

namespace app {

class AudioSettingsViewModel;
class DetachedTasks;
class HandheldMicButtonConfig;
class MicCustomizationActive;
class PreferredLegacyPowerMic;

// The current microphone (the selected one, else the first listed); none
// until the microphone list is known to this screen.
struct CurrentMicrophone {
  std::string name;
  // No microphone is selected, or the selected one is among the listed.
  bool detected = true;
};
using CurrentMicrophoneSource = std::function<std::optional<CurrentMicrophone>()>;

// The current microphone of the list the Audio Settings page and the
// microphone picker share; none without that list.
CurrentMicrophoneSource currentMicrophoneOf(const AudioSettingsViewModel* settings);

struct HandheldMicScreenDeps {
  HandheldMicButtonConfig& config;
  PreferredLegacyPowerMic& preferred;
  MicCustomizationActive& customizing;
  HIDService& hid;
  Scheduler& scheduler;
  DetachedTasks& detached;
  LoggingService& logging;
  CurrentMicrophoneSource currentMicrophone = [] { return std::optional<CurrentMicrophone>(); };
  // Shows a warning notice to the user (the shell's snackbar).
  std::function<void(const std::string& text)> warn;
  // Opens the documentation an action's help link names (contextual
  // editing's) in the browser; none: the link opens nothing.
  std::function<void()> openHelp = {};
};

// The label shown until the user picks one.
std::string derivedModelLabel(const std::optional<CurrentMicrophone>& current,
                              std::optional<HandheldMicDeviceCategory> preferred);

class HandheldMicCustomizationVM : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList modelLabels READ modelLabels CONSTANT)
  Q_PROPERTY(QString shownLabel READ shownLabel NOTIFY changed)
  // The label detected for the current microphone; empty for none.
  Q_PROPERTY(QString detectedLabel READ detectedLabel NOTIFY changed)
  Q_PROPERTY(QString diagram READ diagram NOTIFY changed)
  // {storageIndex, number, button, action, pickerValue, description,
  // hasHelpLink, locked, assigned, highlighted, offers} per row, in row order.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(bool saving READ saving NOTIFY changed)
  // The last warning notice; empty for none.
  Q_PROPERTY(QString notice READ notice NOTIFY changed)

 public:
  static constexpr std::chrono::milliseconds kSavingShownFor{400};

  explicit HandheldMicCustomizationVM(HandheldMicScreenDeps deps, QObject* parent = nullptr);
  ~HandheldMicCustomizationVM() override;

  QStringList modelLabels() const;
  QString shownLabel() const { return QString::fromStdString(shownLabel_); }
  QString detectedLabel() const;
  QString diagram() const { return QString::fromStdString(diagramFor(shownLabel_)); }
  QVariantList rows() const;
  bool saving() const { return saving_; }
  QString notice() const { return QString::fromStdString(notice_); }
  const std::optional<HandheldActionList>& pendingList() const { return pending_; }
  HandheldMicSettings* panel() { return panel_.get(); }

  // After the page's first frame, and when it is left.
  Q_INVOKABLE void opened();
  Q_INVOKABLE void closed();
  Q_INVOKABLE void chooseModel(const QString& label);
  Q_INVOKABLE void setAction(int storageIndex, const QString& label);
  Q_INVOKABLE void resetToDefaults();
  Q_INVOKABLE void cancel();
  Q_INVOKABLE void save();
  // A row's "See documentation".
  Q_INVOKABLE void openHelp();
  QCoro::Task<> runSave();
  // The microphone list changed: a label the user has not picked follows it.
  void microphonesChanged();

 signals:
  void changed();

 private:
  void showNotice(const std::string& text);
  void recordLegacyChoice();

  HandheldMicScreenDeps deps_;
  std::string shownLabel_;
  bool picked_ = false;
  std::unique_ptr<HandheldMicSettings> panel_;
  std::optional<HandheldActionList> pending_;
  std::optional<uiruntime::ListenerId> configListener_;
  bool saving_ = false;
  bool shown_ = false;
  std::string notice_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class HandheldMicrophoneCardVM : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hasHandheld READ hasHandheld NOTIFY changed)
  Q_PROPERTY(QString deviceName READ deviceName NOTIFY changed)
  // "Detected" or "Not detected".
  Q_PROPERTY(QString status READ status NOTIFY changed)

 public:
  explicit HandheldMicrophoneCardVM(CurrentMicrophoneSource current, QObject* parent = nullptr);
  bool hasHandheld() const;
  QString deviceName() const;
  QString status() const;
  // The microphone list changed.
  Q_INVOKABLE void refresh() { emit changed(); }

 signals:
  void changed();

 private:
  CurrentMicrophoneSource current_;
};

}  // namespace app

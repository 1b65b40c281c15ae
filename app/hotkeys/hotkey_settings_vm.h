#pragma once
// The hotkey settings: every binding, recording a new combination for one
// action (the global hotkeys paused meanwhile, so that pressing an existing
// combination starts no dictation), switching bindings on and off, and
// going back to the defaults. Changes go through the registration service,
// which saves and registers again. Also what the home dashboard's hotkeys
// card and the macro editor's placeholder hint show. Every state change
// replaces the whole state record. GUI thread only.
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include "app/core/time/detached_tasks.h"
#include "app/store/records/hotkey_records.h"
#include "uiruntime/keys/key_catalogue.h"

class QKeyEvent;
class QQuickItem;

namespace app {

class AnalyticsService;
class HotkeyRepo;
class HotkeyService;
class LoggingService;

// The text under each action's row.
QString hotkeyActionDescription(HotkeyAction action);

// The field-navigation rules a next- or previous-field candidate must pass;
// the message of the first it breaks, none when it passes.
std::optional<QString> fieldNavigationRefusal(const HotkeyBinding& candidate);

class HotkeySettingsVM : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
  Q_PROPERTY(bool isSaving READ isSaving NOTIFY stateChanged)
  Q_PROPERTY(bool isRecording READ isRecording NOTIFY stateChanged)
  // {action, name, combo, enabled, description, navigation} per binding, in
  // list order.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY stateChanged)
  // {name, combo} per enabled binding: the home card's lines.
  Q_PROPERTY(QVariantList enabledRows READ enabledRows NOTIFY stateChanged)
  // The action being recorded, -1 for none.
  Q_PROPERTY(int recordingAction READ recordingActionIndex NOTIFY stateChanged)
  Q_PROPERTY(QString recordingName READ recordingName NOTIFY stateChanged)
  // The recorded keys joined with " + "; empty when none.
  Q_PROPERTY(QString recordedKeysText READ recordedKeysText NOTIFY stateChanged)
  // An error without action (the banner above the list).
  Q_PROPERTY(QString bannerError READ bannerError NOTIFY stateChanged)
  // The action an error is shown under, -1 for none, and its text.
  Q_PROPERTY(int errorAction READ errorActionIndex NOTIFY stateChanged)
  Q_PROPERTY(QString rowError READ rowError NOTIFY stateChanged)
  Q_PROPERTY(QString successMessage READ successMessageText NOTIFY stateChanged)
  // The placeholder hint's two combinations.
  Q_PROPERTY(QString nextFieldCombo READ nextFieldCombo NOTIFY stateChanged)
  Q_PROPERTY(QString previousFieldCombo READ previousFieldCombo NOTIFY stateChanged)
  // Dictation is connecting, active or stopping: editing is off.
  Q_PROPERTY(bool dictationBusy READ dictationBusy WRITE setDictationBusy NOTIFY dictationBusyChanged)

 public:
  // Starts the load at once.
  HotkeySettingsVM(HotkeyRepo& repo, HotkeyService& service, LoggingService& logging, AnalyticsService& analytics,
                   QObject* parent = nullptr);
  ~HotkeySettingsVM() override;

  const HotkeySettingsState& state() const { return state_; }

  QCoro::Task<> load();
  QCoro::Task<> startRecording(HotkeyAction action);
  // A key-down while recording; identifiers repeat nothing.
  void recordKey(uiruntime::KeyId key);
  // A Qt key event while recording: the key of its key code, keypad state
  // and native keysym. False when the catalogue has no such key.
  bool recordKeyEvent(const QKeyEvent& event);
  // Whether a key-down while recording leaves the recorder instead of
  // joining the combination: Tab or Escape pressed alone once a main key is
  // recorded (a combination holds one), and Tab pressed alone before any
  // key, which moves on to the panel's buttons. Escape alone as the first
  // key, Shift + Tab or Ctrl + Esc are still recorded.
  bool leavesRecorder(const QKeyEvent& event) const;
  QCoro::Task<> cancelRecording();
  QCoro::Task<> saveRecording();
  QCoro::Task<> toggleBinding(HotkeyAction action, bool enabled);
  QCoro::Task<> resetToDefaults();
  void clearError();
  // The screen goes away: its key listener is let go; a recording in
  // progress stays open, with the global hotkeys paused, until the user
  // comes back and cancels or saves it.
  void screenClosed();

  // The screen's side. The key listener takes every key while recording
  // (no shortcut sees it); a focus request asks it to take the focus.
  Q_INVOKABLE void attachKeyListener(QQuickItem* listener);
  Q_INVOKABLE void detachKeyListener();
  Q_INVOKABLE void requestStartRecording(int action);
  Q_INVOKABLE void requestCancelRecording();
  Q_INVOKABLE void requestSaveRecording();
  Q_INVOKABLE void requestToggle(int action, bool enabled);
  Q_INVOKABLE void requestReset();
  Q_INVOKABLE void requestClearError() { clearError(); }
  Q_INVOKABLE void requestScreenClosed();

  bool isLoading() const { return state_->isLoading; }
  bool isSaving() const { return state_->isSaving; }
  bool isRecording() const { return state_->isRecording; }
  QVariantList rows() const;
  QVariantList enabledRows() const;
  int recordingActionIndex() const;
  QString recordingName() const;
  QString recordedKeysText() const;
  QString bannerError() const;
  int errorActionIndex() const;
  QString rowError() const;
  QString successMessageText() const;
  QString nextFieldCombo() const;
  QString previousFieldCombo() const;
  bool dictationBusy() const { return dictationBusy_; }
  void setDictationBusy(bool busy);

  // The tasks the requests started, for callers that wait for the end.
  DetachedTasks& tasks() { return tasks_; }

 signals:
  void stateChanged();
  void dictationBusyChanged();
  void focusRequested();
  // Tab left the recorder for the recording panel's buttons.
  void recorderLeft();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setState(HotkeySettingsStateFields fields);
  // Sets the loading or the saving flag and clears the error and message.
  void startWork(bool loading);
  static void endRecording(HotkeySettingsStateFields& f);
  HotkeySettingsStateFields fields() const { return state_.fields(); }
  QCoro::Task<> resumeHotkeys();
  QString comboOfFirstEnabled(HotkeyAction action) const;

  HotkeyRepo& repo_;
  HotkeyService& service_;
  LoggingService& logging_;
  AnalyticsService& analytics_;
  HotkeySettingsState state_;
  bool dictationBusy_ = false;
  QPointer<QQuickItem> listener_;
  DetachedTasks tasks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app

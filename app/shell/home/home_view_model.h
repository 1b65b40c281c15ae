#pragma once
// What the home shell, its top bar, the dashboard and the dictation panel
// show, for QML: the values of the later features (history, profile,
// impersonation, hotkeys, remote session, tour and card flags) are set
// here by their owners; the texts and arrangements come from the tested
// functions beside this file.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "app/dictation/dareduziv_state_core.h"
#include "app/dictation/home_dareduziv_panel_model.h"
#include "app/shell/controls/microphone_picker_model.h"
#include "app/shell/home/dareduziv_state.h"
#include "app/shell/home/home_preload.h"
#include "app/shell/home/home_startup.h"
#include "app/shell/home/panel_models.h"
#include "app/shell/home/welcome_texts.h"

namespace app {

class LoggingService;
class Scheduler;

class HomeViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool preloadDone READ preloadDone NOTIFY preloadChanged)
  Q_PROPERTY(QString welcomeTitle READ welcomeTitle NOTIFY welcomeChanged)
  Q_PROPERTY(QString welcomeSubtitle READ welcomeSubtitle NOTIFY welcomeChanged)
  Q_PROPERTY(bool showTourButton READ showTourButton NOTIFY welcomeChanged)
  // The guides section has a place on the page (`dashboard` then lays it out).
  Q_PROPERTY(bool showGuidesCard READ showGuidesCard NOTIFY welcomeChanged)
  Q_PROPERTY(QString initials READ initials NOTIFY accountChanged)
  Q_PROPERTY(bool showImpersonationBanner READ showImpersonationBanner NOTIFY accountChanged)
  Q_PROPERTY(QString impersonatedEmail READ impersonatedEmail NOTIFY accountChanged)
  Q_PROPERTY(bool recording READ recording NOTIFY dictationChanged)
  // A dictation is connecting, active or stopping.
  Q_PROPERTY(bool dictationInProgress READ dictationInProgress NOTIFY dictationChanged)
  Q_PROPERTY(bool onAccent READ onAccent NOTIFY dictationChanged)
  Q_PROPERTY(QString toggleLabel READ toggleLabel NOTIFY dictationChanged)
  Q_PROPERTY(QString previewText READ previewText NOTIFY dictationChanged)
  Q_PROPERTY(bool showPreview READ recording NOTIFY dictationChanged)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY dictationChanged)
  Q_PROPERTY(QString noticeMessage READ noticeMessage NOTIFY dictationChanged)
  Q_PROPERTY(bool stripsVisible READ stripsVisible NOTIFY dictationChanged)
  Q_PROPERTY(bool errorStripVisible READ errorStripVisible NOTIFY dictationChanged)
  Q_PROPERTY(QString hotkeyChipLabel READ hotkeyChipLabel NOTIFY chipsChanged)
  Q_PROPERTY(QString modeChipLabel READ modeChipLabel NOTIFY chipsChanged)
  Q_PROPERTY(QString modeChipLeading READ modeChipLeading NOTIFY chipsChanged)
  Q_PROPERTY(QString modeChipSemantics READ modeChipSemantics NOTIFY chipsChanged)
  Q_PROPERTY(QVariantList modeOptions READ modeOptions NOTIFY chipsChanged)
  Q_PROPERTY(bool startedUp READ startedUp NOTIFY startedUpChanged)
  // The dictation panel's and the engine start-up page's view model, fed
  // from the controller's state and the engine process's status.
  Q_PROPERTY(QObject* dareduzivPanel READ dareduzivPanel CONSTANT)
  // The microphone chip's menu; its owner (the audio services) attaches
  // when the program has them.
  Q_PROPERTY(QObject* microphonePicker READ microphonePicker CONSTANT)

 public:
  HomeViewModel(DareduzivController& controller, HomeStartServices& startServices, Scheduler& scheduler,
                LoggingService& log, QObject* parent = nullptr);

  // Runs the home preload; the workspace shows once it completes.
  void startPreload(std::vector<HomePreloadTask> tasks);

  void setHistory(const HistoryState& history);
  void setFirstName(std::optional<std::string> firstName);
  void setWelcomeTour(bool offered, bool tourActive);
  void setInitials(const std::string& initials);
  void setImpersonation(bool uiEnabled, bool impersonating, const std::string& email);
  // The hotkey orchestrator's dictation hotkey label.
  void setHotkeyLabel(std::string label);
  void setRemoteSession(const RemoteSessionState& state);
  void setCardFlags(bool onboardingEnabled, bool showGuidesCard);

  bool preloadDone() const { return preloadDone_; }
  QString welcomeTitle() const;
  // Rich text: the emphasised runs in bold italic.
  QString welcomeSubtitle() const;
  bool showTourButton() const { return tourOffered_ && !tourActive_; }
  bool showGuidesCard() const { return showGuidesCard_; }
  QString initials() const { return QString::fromStdString(initials_); }
  bool showImpersonationBanner() const;
  QString impersonatedEmail() const { return QString::fromStdString(impersonatedEmail_); }
  bool recording() const { return isRecording(controller_.state().status); }
  bool dictationInProgress() const { return DareduzivStateCore::isInProgress(controller_.state().status); }
  bool onAccent() const { return panelOnAccent(controller_.state()); }
  QString toggleLabel() const;
  QString previewText() const { return QString::fromStdString(livePreviewText(controller_.state().transcript)); }
  QString errorMessage() const;
  QString noticeMessage() const;
  bool stripsVisible() const;
  bool errorStripVisible() const;
  QString hotkeyChipLabel() const { return QString::fromStdString(app::hotkeyChipLabel(hotkey_)); }
  QString modeChipLabel() const { return QString::fromStdString(modeChip(remote_).label); }
  QString modeChipLeading() const { return QString::fromStdString(modeChip(remote_).leading); }
  QString modeChipSemantics() const { return QString::fromStdString(modeChip(remote_).semanticLabel); }
  // Each option: title, subtitle, selected, loading, disabled, autofocus,
  // interactive.
  QVariantList modeOptions() const;
  bool startedUp() const { return startUp_.startedUp(); }
  QObject* dareduzivPanel() { return &panel_; }
  HomeDareduzivPanelModel& dareduzivPanelModel() { return panel_; }
  QObject* microphonePicker() { return &microphonePicker_; }
  MicrophonePickerModel& microphonePickerModel() { return microphonePicker_; }

  // {wide, sideMargin, contentWidth, main: [card names], side: [...]},
  // "gap" between cards.
  Q_INVOKABLE QVariantMap dashboard(double availableWidth) const;
  Q_INVOKABLE QString cardTitle(const QString& cardName) const;
  // {height, narrow, chipGap}.
  Q_INVOKABLE QVariantMap panel(double width) const;
  // The button's fill; `recording` is the `recording` property, which the
  // screen's binding reads so that the fill follows the status.
  Q_INVOKABLE QColor toggleFill(bool recording, bool pressed, bool hovered, bool focused) const;
  Q_INVOKABLE void activateToggle();
  Q_INVOKABLE void chooseMode(int optionIndex);
  Q_INVOKABLE void clearError();
  Q_INVOKABLE void clearNotice();
  Q_INVOKABLE bool modeMenuAlignsRight(double windowWidth) const { return app::modeMenuAlignsRight(windowWidth); }
  // After the home page's first frame: the start-up and the watcher's
  // first look at the start-blocked event.
  Q_INVOKABLE void homeFirstFrame();
  Q_INVOKABLE void windowFocused() { startUp_.onWindowFocus(); }
  // The header's "Show me how": the welcome tour.
  Q_INVOKABLE void startWelcomeTour() {
    if (welcomeTourStarter_) welcomeTourStarter_();
  }

  const HomeBannerDismissals& bannerDismissals() const { return dismissals_; }
  // The update banner's dismissals are made here too.
  HomeBannerDismissals& bannerDismissals() { return dismissals_; }
  // The remote-session controller's connect and disconnect, started
  // without waiting.
  void setModeHandler(std::function<void(ModeAction)> handler) { modeHandler_ = std::move(handler); }
  // What "Show me how" runs: the account's tour controller starts the
  // welcome tour.
  void setWelcomeTourStarter(std::function<void()> start) { welcomeTourStarter_ = std::move(start); }

 signals:
  void preloadChanged();
  void welcomeChanged();
  void accountChanged();
  void dictationChanged();
  void chipsChanged();
  void startedUpChanged();
  // A refused start brought a dismissed banner back: the banner works
  // itself out again.
  void bannerDismissalsChanged();

 private:
  void dictationUpdated();

  DareduzivController& controller_;
  HomeStartUp startUp_;
  HomeDareduzivPanelModel panel_;
  MicrophonePickerModel microphonePicker_;
  Scheduler& scheduler_;
  LoggingService& log_;
  bool preloadDone_ = false;
  HistoryState history_;
  std::optional<std::string> firstName_;
  int tipIndex_ = 0;
  bool tourOffered_ = false;
  bool tourActive_ = false;
  std::string initials_;
  bool impersonationUi_ = false;
  bool impersonating_ = false;
  std::string impersonatedEmail_;
  std::string hotkey_;
  RemoteSessionState remote_;
  bool onboardingEnabled_ = false;
  bool showGuidesCard_ = false;
  HomeBannerDismissals dismissals_;
  std::function<void(ModeAction)> modeHandler_;
  std::function<void()> welcomeTourStarter_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app

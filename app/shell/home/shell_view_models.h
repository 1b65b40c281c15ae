#pragma once
// The main window's view models for its QML: the router and the values
// derived from it, the snackbars, the home screens' model, the pages'
// search shortcuts and the developer screen's opener. Built once
// per main engine by the boot and handed to the screens as the context
// object "shell".
#include <memory>

#include <QObject>

#include "app/shell/controls/app_snackbar.h"
#include "app/shell/controls/toast_presenter_model.h"
#include "app/shell/home/home_view_model.h"
#include "app/shell/routing/app_router.h"
#include "app/shell/routing/route_states.h"
#include "app/shell/search/search_shortcut_handlers.h"

namespace app {

class ShellViewModels : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* router READ router CONSTANT)
  Q_PROPERTY(QObject* shellTabIndex READ shellTabIndex CONSTANT)
  Q_PROPERTY(QObject* diagnosticsRouteActive READ diagnosticsRouteActive CONSTANT)
  Q_PROPERTY(QObject* toasts READ toasts CONSTANT)
  Q_PROPERTY(QObject* home READ home CONSTANT)
  // The sign-in pages' view models (SignInScreens); null until the account
  // services are there.
  Q_PROPERTY(QObject* signIn READ signIn NOTIFY signInChanged)
  Q_PROPERTY(QObject* search READ search CONSTANT)
  // Opens the text automation test screen (TextAutomationTestScreens);
  // null where the program gives none, and the route shows a placeholder.
  Q_PROPERTY(QObject* textAutomationTest READ textAutomationTest NOTIFY textAutomationTestChanged)
  // The hotkey settings' model once the signed-in user's bindings are
  // there; null before.
  Q_PROPERTY(QObject* hotkeySettings READ hotkeySettings NOTIFY hotkeySettingsChanged)
  // The handheld-microphone page's and home card's models once signed in;
  // null before.
  Q_PROPERTY(QObject* handheldMic READ handheldMic NOTIFY handheldMicChanged)
  Q_PROPERTY(QObject* handheldMicCard READ handheldMicCard NOTIFY handheldMicChanged)
  // The Audio Settings screen's model where the program has the audio
  // services; null before (the route shows a placeholder).
  Q_PROPERTY(QObject* audioSettings READ audioSettings NOTIFY audioSettingsChanged)
  // The signed-in user's dictionary screens' model; null before sign-in.
  Q_PROPERTY(QObject* dictionary READ dictionary NOTIFY dictionaryChanged)
  // The history page's model; none before sign-in.
  Q_PROPERTY(QObject* history READ history NOTIFY historyChanged)
  // The macro library and editor screens (MacroScreens); null where the
  // program has no macro services (the routes show a placeholder).
  Q_PROPERTY(QObject* macros READ macros NOTIFY macrosChanged)
  // The signed-in account's guided tours (TourHost); null while nobody is
  // signed in (the tour layer draws nothing).
  Q_PROPERTY(QObject* tours READ tours NOTIFY toursChanged)
  // The home screen's guides section (HomeGuidesModel) of those tours;
  // null with them.
  Q_PROPERTY(QObject* homeGuides READ homeGuides NOTIFY toursChanged)
  // Their system check card on the home screen (OnboardingHealthCard);
  // null with them or without a health check.
  Q_PROPERTY(QObject* healthCard READ healthCard NOTIFY toursChanged)
  // The connectivity strip's model (ConnectivityBannerModel); null where
  // the program does not watch the network.
  Q_PROPERTY(QObject* connectivity READ connectivity NOTIFY connectivityChanged)
  // The outage banner's model (OutageBannerModel); null where the program
  // does not watch for outages.
  Q_PROPERTY(QObject* outageBanner READ outageBanner NOTIFY outageBannerChanged)
  // The remote-session banners' model (RemoteSessionBannersModel); null
  // where the program has no EHR targets.
  Q_PROPERTY(QObject* remoteSessionBanners READ remoteSessionBanners NOTIFY remoteSessionBannersChanged)
  // The home page's update banner (HomeUpdateBanner); null where the
  // program has no update client.
  Q_PROPERTY(QObject* updateBanner READ updateBanner NOTIFY updateBannerChanged)
  // The update dialogs open over the home shell (UpdateDialogs); null
  // where the program has no update client.
  Q_PROPERTY(QObject* updateDialogs READ updateDialogs NOTIFY updateDialogsChanged)
  // The account page's "Check for updates" (UpdateManualCheck); null
  // where the program has no update client.
  Q_PROPERTY(QObject* updateCheck READ updateCheck NOTIFY updateDialogsChanged)
  // The system check page's model (SystemCheckPageModel); null until the
  // signed-in user's check is there (the route shows a placeholder).
  Q_PROPERTY(QObject* systemCheck READ systemCheck NOTIFY systemCheckChanged)
  // The signed-in account's page actions (AccountScreen, its profile view
  // model as `profile`); null while nobody is signed in.
  Q_PROPERTY(QObject* account READ account NOTIFY accountChanged)
  // The Support dialog's contacts (SupportContacts); null where the
  // program cannot open links.
  Q_PROPERTY(QObject* support READ support NOTIFY supportChanged)
  // The assistant panel's model (AssistantPanelModel); null in a program
  // without the assistant's services.
  Q_PROPERTY(QObject* assistant READ assistant NOTIFY assistantChanged)

 public:
  ShellViewModels(StoredLogin& login, LoggingService& log, Scheduler& scheduler, DareduzivController& controller,
                  HomeStartServices& startServices, QObject* parent = nullptr)
      : QObject(parent),
        router_(login, log),
        diagnostics_(router_),
        toasts_(scheduler),
        snackbar_(toasts_, log),
        home_(controller, startServices, scheduler, log),
        search_(router_) {}

  AppRouter& appRouter() { return router_; }
  AppSnackbar& snackbar() { return snackbar_; }
  HomeViewModel& homeModel() { return home_; }
  SearchShortcutHandlers& searchHandlers() { return search_; }

  QObject* router() { return &router_; }
  QObject* shellTabIndex() { return &tabIndex_; }
  QObject* diagnosticsRouteActive() { return &diagnostics_; }
  DiagnosticsRouteActive& diagnosticsRoute() { return diagnostics_; }
  QObject* toasts() { return &toasts_; }
  QObject* home() { return &home_; }
  QObject* signIn() { return signIn_; }
  QObject* search() { return &search_; }
  QObject* textAutomationTest() { return textAutomationTest_; }
  // Not owned; it outlives the screens that show it.
  void setSignIn(QObject* signIn) {
    signIn_ = signIn;
    emit signInChanged();
  }
  // Not owned; it outlives the screens that show it.
  void setTextAutomationTest(QObject* screens) {
    textAutomationTest_ = screens;
    emit textAutomationTestChanged();
  }

  QObject* hotkeySettings() { return hotkeySettings_; }
  // Not owned; it outlives the screens that show it.
  void setHotkeySettings(QObject* settings) {
    hotkeySettings_ = settings;
    emit hotkeySettingsChanged();
  }

  QObject* handheldMic() { return handheldMic_; }
  QObject* handheldMicCard() { return handheldMicCard_; }
  // Not owned; they outlive the screens that show them.
  void setHandheldMic(QObject* page, QObject* card) {
    handheldMic_ = page;
    handheldMicCard_ = card;
    emit handheldMicChanged();
  }

  QObject* audioSettings() { return audioSettings_; }
  // Not owned; it outlives the screens that show it.
  void setAudioSettings(QObject* settings) {
    audioSettings_ = settings;
    emit audioSettingsChanged();
  }

  QObject* dictionary() { return dictionary_; }
  // Not owned; it outlives the screens that show it.
  void setDictionary(QObject* dictionary) {
    dictionary_ = dictionary;
    emit dictionaryChanged();
  }
  QObject* history() { return history_; }
  // Not owned; it outlives the screens that show it.
  void setHistory(QObject* history) {
    history_ = history;
    emit historyChanged();
  }
  QObject* connectivity() { return connectivity_; }
  // Not owned; it outlives the screens that show it.
  void setConnectivity(QObject* connectivity) {
    connectivity_ = connectivity;
    emit connectivityChanged();
  }
  QObject* outageBanner() { return outage_banner_; }
  // Not owned; it outlives the screens that show it.
  void setOutageBanner(QObject* banner) {
    outage_banner_ = banner;
    emit outageBannerChanged();
  }
  QObject* remoteSessionBanners() { return remote_session_banners_; }
  // Not owned; it outlives the screens that show it.
  void setRemoteSessionBanners(QObject* banners) {
    remote_session_banners_ = banners;
    emit remoteSessionBannersChanged();
  }
  QObject* updateBanner() { return update_banner_; }
  // Not owned; it outlives the screens that show it.
  void setUpdateBanner(QObject* banner) {
    update_banner_ = banner;
    emit updateBannerChanged();
  }
  QObject* updateDialogs() { return update_dialogs_; }
  QObject* updateCheck() { return update_check_; }
  // Not owned; they outlive the screens that show them.
  void setUpdateDialogs(QObject* dialogs, QObject* check) {
    update_dialogs_ = dialogs;
    update_check_ = check;
    emit updateDialogsChanged();
  }
  QObject* tours() { return tours_; }
  QObject* homeGuides() { return home_guides_; }
  QObject* healthCard() { return health_card_; }
  // Not owned; they outlive the screens that show them.
  void setTours(QObject* tours, QObject* homeGuides = nullptr, QObject* healthCard = nullptr) {
    tours_ = tours;
    home_guides_ = homeGuides;
    health_card_ = healthCard;
    emit toursChanged();
  }

  QObject* macros() { return macros_; }
  // Not owned; it outlives the screens that show it.
  void setMacros(QObject* macros) {
    macros_ = macros;
    emit macrosChanged();
  }

  QObject* systemCheck() { return systemCheck_; }
  // Not owned; it outlives the screens that show it.
  void setSystemCheck(QObject* systemCheck) {
    systemCheck_ = systemCheck;
    emit systemCheckChanged();
  }

  QObject* account() { return account_; }
  // Not owned; it outlives the screens that show it.
  void setAccount(QObject* account) {
    account_ = account;
    emit accountChanged();
  }

  QObject* support() { return support_; }
  // Not owned; it outlives the screens that show it.
  void setSupport(QObject* support) {
    support_ = support;
    emit supportChanged();
  }

  QObject* assistant() { return assistant_; }
  // Not owned; it outlives the screens that show it.
  void setAssistant(QObject* assistant) {
    assistant_ = assistant;
    emit assistantChanged();
  }

  // Snackbars from QML (the alert type's name: danger, warning, success,
  // info).
  Q_INVOKABLE void showSnackbar(const QString& type, const QString& title, const QString& message);

 signals:
  void signInChanged();
  void textAutomationTestChanged();
  void hotkeySettingsChanged();
  void handheldMicChanged();
  void audioSettingsChanged();
  void dictionaryChanged();
  void connectivityChanged();
  void outageBannerChanged();
  void remoteSessionBannersChanged();
  void updateBannerChanged();
  void updateDialogsChanged();
  void historyChanged();
  void macrosChanged();
  void toursChanged();
  void systemCheckChanged();
  void accountChanged();
  void supportChanged();
  void assistantChanged();

 private:
  AppRouter router_;
  ShellTabIndex tabIndex_;
  DiagnosticsRouteActive diagnostics_;
  ToastPresenterModel toasts_;
  AppSnackbar snackbar_;
  HomeViewModel home_;
  SearchShortcutHandlers search_;
  QObject* signIn_ = nullptr;
  QObject* textAutomationTest_ = nullptr;
  QObject* hotkeySettings_ = nullptr;
  QObject* handheldMic_ = nullptr;
  QObject* handheldMicCard_ = nullptr;
  QObject* audioSettings_ = nullptr;
  QObject* dictionary_ = nullptr;
  QObject* history_ = nullptr;
  QObject* macros_ = nullptr;
  QObject* tours_ = nullptr;
  QObject* home_guides_ = nullptr;
  QObject* health_card_ = nullptr;
  QObject* connectivity_ = nullptr;
  QObject* outage_banner_ = nullptr;
  QObject* remote_session_banners_ = nullptr;
  QObject* update_banner_ = nullptr;
  QObject* update_dialogs_ = nullptr;
  QObject* update_check_ = nullptr;
  QObject* systemCheck_ = nullptr;
  QObject* account_ = nullptr;
  QObject* support_ = nullptr;
  QObject* assistant_ = nullptr;
};

}  // namespace app

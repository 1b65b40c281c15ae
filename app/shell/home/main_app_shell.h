#pragma once
// What the main application's screen stands on, built by the boot once the
// credential store is ready: the stored-login check the router asks, the
// dictation state the panel shows, the home start-up's services, the
// permission-status service and the window's view models. Lives in the
// engine's world until its end, after the screen that shows it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QObject>

#include "app/account/support_contacts.h"
#include "app/shell/home/dareduziv_state.h"
#include "app/shell/home/home_startup.h"
#include "app/macros/dictionary/dictionary_controller_feeds.h"
#include "app/shell/home/main_sign_in.h"
#include "app/shell/home/shell_view_models.h"
#include "app/shell/permissions/permission_status.h"
#include "app/shell/routing/route_guards.h"
#include "app/core/failures/failures.h"
#include "app/store/enums/telemetry_enums.h"
#include "app/store/records/clock.h"
#include "app/store/records/uuid_source.h"
#include "app/updates/process_starter.h"
#include "app/updates/relaunch_clocks.h"
#include "app/updates/update_window_hooks.h"

namespace uiruntime {
class FileSelector;
class Connectivity;
class GlobalHotkeys;
}

namespace app {

class AccountScreen;
class AccountViewModel;
class AppWindowService;
class AppEnvironment;
class DetachedTasks;
class LoggingService;
class UpdateResolveRepository;

// The update client's sources a run answers itself (none: the real ones).
struct UpdateSourceOverrides {
  UpdateResolveRepository* resolver = nullptr;
  IdleTimeSource* idleTime = nullptr;
  LastDictationTimeSource* sinceDictation = nullptr;
};
class Scheduler;
class SecureStorage;
class HistoryScreenModel;
class PageSearchDialogs;
class ConnectivityWorld;
class ServiceOutageWorld;
using OutageTrigger = std::function<std::function<void()>(std::function<void()> onEvent)>;
class SessionRatingDialogs;
class ServiceRegistry;
class HomeUpdateBanner;
class UpdateDialogs;
class UpdateManualCheck;
class UpdateWorld;

// The home start-up's services: the hotkey orchestrator's initialisation,
// the engine link's connect and, once the shell has an update client, its
// restoration, relaunch scheduler and home check (nothing without one).
class MainAppStartServices final : public HomeStartServices {
 public:
  explicit MainAppStartServices(std::function<void()> connectEngine) : connect_engine_(std::move(connectEngine)) {}
  void setInitializeHotkeys(std::function<void()> initialize) { initialize_hotkeys_ = std::move(initialize); }
  void initializeHotkeys() override {
    if (initialize_hotkeys_) initialize_hotkeys_();
  }
  void connectEngine() override {
    if (connect_engine_) connect_engine_();
  }
  void setUpdates(UpdateWorld* updates) { updates_ = updates; }
  void reportIncompleteInstall() override;
  void startRelaunchScheduler() override;
  void checkForUpdatesFromHome(std::string trigger, int minimumIntervalMinutes) override;

 private:
  std::function<void()> connect_engine_;
  std::function<void()> initialize_hotkeys_;
  UpdateWorld* updates_ = nullptr;
};


class AudioSettingsViewModel;
class DareduzivSessionGate;
class EhrAppWindowControl;
class EhrWindowSwitcher;
class RegistryReader;
class DictationWorld;
class DictionaryControllerRelay;
class DictionaryWorld;
class FieldNavKeys;
class HandheldMicCustomizationVM;
class HandheldMicrophoneCardVM;
class HotkeyOrchestrator;
class HotkeySettingsVM;
class MicrophoneScreens;
class MacroScreens;
class LocalTextFieldNavSink;
class MeditechTextFieldNavSink;
class RemoteSessionBannersModel;
class SyncedHotkeyRepo;
class SystemCheckPageRegistration;
class HotkeyOrchestratorWorld;
class EngineProcess;
class TestScreenPlaceholders;
class TextAutomation;
class TextAutomationTestScreens;
class TourWorld;
class TourPracticeClaim;
class PassiveLearningWorld;
class EditObservability;
class EditObservabilityProvider;
class WallClock;
class LockedKeyringSignIn;
class BackendLoadRetry;

class MainAppShell {
 public:
  // `dictation` builds the dictation controller's world over the stored
  // login; without it (no engine link) the panel shows the idle state.
  // The dictionary feeds carry the signed-in user's personal dictionary.
  using DictationFactory =
      std::function<std::unique_ptr<DictationWorld>(StoredLogin& login, DictionaryControllerFeeds dictionary)>;
  // `permissions` calls on the host's permissions channel (the service the
  // screens' permission checks ask).
  MainAppShell(SecureStorage& storage, LoggingService& log, Scheduler& scheduler,
               std::function<void()> connectEngine, DictationFactory dictation = {}, ChannelInvoke permissions = {});
  ~MainAppShell();
  MainAppShell(const MainAppShell&) = delete;
  MainAppShell& operator=(const MainAppShell&) = delete;

  ShellViewModels& models() { return *models_; }
  // The sign-in pages from now on, over the registry's account services.
  void showSignIn(ServiceRegistry& registry, DetachedTasks& tasks, const AppEnvironment& environment,
                  std::string orbiskWebAppAddress);
  const PermissionStatusService& permissionStatus() const { return permissions_; }
  // The dictation's gate; none without a dictation controller.
  DareduzivSessionGate* sessionGate();
  // The dictation controller's world; none without one.
  DictationWorld* dictation() const { return dictation_.get(); }
  // The engine start-up page and the panel's status text follow this
  // engine process from now on, when the module starts it.
  void followEngineProcess(EngineProcess& process);
  // The route "/dev/text-automation" shows the text automation test screen
  // from now on, over this automation and these hotkeys, with no
  // placeholder service behind it yet. Given once; later calls change
  // nothing.
  void showTextAutomationTest(const TextAutomation& automation, std::shared_ptr<uiruntime::GlobalHotkeys> hotkeys,
                              Scheduler& scheduler);
  // The user-scoped provider "hotkeyOrchestrator" from now on, over the
  // registry's hotkey services and these global hotkeys: built on first
  // use, initialised by the home start-up, its label on the hotkey chip.
  // Nothing without a dictation controller. Given once.
  void provideHotkeyOrchestrator(ServiceRegistry& registry, std::shared_ptr<uiruntime::GlobalHotkeys> hotkeys,
                                 Scheduler& scheduler, DetachedTasks& tasks);
  // The orchestrator, built when it is not (none without one to build).
  HotkeyOrchestrator* hotkeyOrchestrator();
  // From now on, over the registry's hotkey services: a failed server sync
  // of the bindings shows the "Hotkey sync failed" snackbar; each sign-in
  // (the shell entered with a stored login, or the home start-up) builds
  // the hotkey settings' model for the user and starts the field-navigation
  // keys towards the local text target. Given once.
  void provideHotkeySettings(ServiceRegistry& registry, DetachedTasks& tasks);
  // From now on, over the registry's audio services: the Audio Settings
  // page's model and the home chip's menu over the shared microphone state
  // (nothing where the program has no audio services). Given once.
  void provideMicrophoneScreens(ServiceRegistry& registry);
  // From now on, over the registry's dictionary services: each sign-in
  // builds the user's personal dictionary, whose list loads and reaches
  // the engine before any dictionary page opens. Given once.
  // The import picks files with `files` (none: the pick fails).
  void provideDictionary(ServiceRegistry& registry, DetachedTasks& tasks,
                         std::shared_ptr<uiruntime::FileSelector> files = nullptr);
  // The signed-in user's dictionary; none before sign-in and after
  // sign-out.
  DictionaryWorld* dictionary() const { return dictionaryWorld_.get(); }
  // From now on, over the registry's macro list: the macro library and
  // editor screens, the list loaded at each sign-in and dropped at
  // sign-out. `helpUrl` is the macro help page (a setting). Given once, at
  // the start: the macro cache of every account is cleared first, so that
  // the first load of a run goes to the server (a failing clear is logged
  // and the start goes on).
  void provideMacroScreens(ServiceRegistry& registry, DetachedTasks& tasks, std::string helpUrl);
  // The Support dialog's contacts (installation settings), over the
  // registry's link launcher; nothing without one. Given once.
  void provideSupport(ServiceRegistry& registry, SupportSettings settings);
  // The assistant panel over the registry's chat controller, for the whole
  // process; the end of an account empties it. Given once.
  void provideAssistant(ServiceRegistry& registry, DetachedTasks& tasks);
  // From now on, over the registry's tour status store, milestones and
  // event service: each sign-in builds the account's guided tours (their
  // controller over this shell's dictation, the macro screens' offers and
  // signals); sign-out drops them. The EHR tour's "Try in your EHR"
  // brings the user's EHR window forward through the registry's local text
  // automation and, when no window can be found, `minimizeMainWindow`.
  // A request of the EHR tours' cards brings the main window forward
  // (`bringMainWindowForward`) and opens what it asks for over it. The EHR
  // try-it flow notes each return of the main window's focus
  // (`listenWindowFocus`: listens, answers the cancel). Given once.
  void provideTours(ServiceRegistry& registry, DetachedTasks& tasks, std::function<void()> minimizeMainWindow = {},
                    std::function<void()> bringMainWindowForward = {},
                    std::function<std::function<void()>(std::function<void()>)> listenWindowFocus = {});
  // The companion browser extension's store page (an installation
  // setting): the system check's MEDITECH row and the EHR tour's start
  // dialog open it; empty: neither can. Before `provideTours`.
  void setExtensionStorePage(std::string url);
  // The athena web sign-in page (an installation setting, an https
  // address): the EHR tour opens it for a site that runs athena alone when
  // no EHR window is open; anything else than an https address: none.
  // Before `provideTours`.
  void setAthenaSignInAddress(const std::string& address);
  // The documentation page on contextual editing (an installation
  // setting), which the handheld microphone page's "See documentation"
  // opens; empty: it opens nothing.
  void setContextualEditHelpAddress(std::string address) { contextualEditHelp_ = std::move(address); }
  // The signed-in account's tours; none before sign-in and after sign-out.
  TourWorld* tours() const { return tours_.get(); }
  // From now on, over the registry's classify client, dictionary, event
  // service, text automation and overlay: while signed in with the
  // account's passive-learning flag on (at the sign-in, or once the flag
  // arrives), the account's passive learning, attached to this shell's
  // dictation; sign-out and session expiry drop it. Nothing without a
  // dictation. Given once.
  void providePassiveLearning(ServiceRegistry& registry, DetachedTasks& tasks, Scheduler& scheduler);
  // The signed-in account's passive learning; none while off.
  PassiveLearningWorld* passiveLearning() const { return learning_.get(); }
  // From now on, over the registry's edit-observation client and text
  // automation: while signed in with the account's edit-observation flag
  // on, the account's edit observation over this shell's dictation, fed
  // the passive learning's field reads when that runs first. Switching the
  // flag off drops it unsent; so do sign-out and session expiry (its reset
  // token). Nothing without a dictation. Given once.
  void provideEditObservability(ServiceRegistry& registry, DetachedTasks& tasks);
  // The signed-in account's edit observation; none while off.
  EditObservability* editObservability() const;
  // The quit: the edit observation ends and its last batch is sent, awaited
  // at most kLastObservationBound.
  static constexpr std::chrono::milliseconds kLastObservationBound{1500};
  QCoro::Task<> endEditObservationForQuit(Scheduler& scheduler);
  // From now on, over the registry's history view model: the history page's
  // model, made at the first sign-in (the view model loads from then on)
  // and kept. Given once.
  void provideHistoryScreen(ServiceRegistry& registry, DetachedTasks& tasks);
  // The connectivity strip over the host's connectivity plug-in; nothing
  // without one.
  void provideConnectivity(ServiceRegistry& registry, std::shared_ptr<uiruntime::Connectivity> facility,
                           Scheduler& scheduler);
  // The connectivity strip's status; unknown without the strip.
  ConnectivityStatus connectivityStatus() const;
  // The service-outage watch, mirrored into the overlay; nothing without
  // an overlay.
  void provideServiceOutage(ServiceRegistry& registry, DetachedTasks& tasks, Scheduler& scheduler,
                            std::string appVersion, std::vector<OutageTrigger> triggers);
  // The home screen's remote-session banners and the dictation panel's
  // mode chip over the registry's EHR targets; nothing without them. Given
  // once.
  void provideRemoteSessionBanners(ServiceRegistry& registry, DetachedTasks& tasks);
  // The signed-in user's hotkey settings; none before sign-in and after
  // sign-out.
  HotkeySettingsVM* hotkeySettings() const { return hotkeySettings_.get(); }
  // From now on, over the registry's update service and resolver: the
  // update flow, its policy coordinator and the relaunch scheduler, which
  // the home start-up starts. Nothing where the registry has no resolver.
  // Given once.
  // `sources`: what a test-mode run answers in place of the registry's
  // resolve and the relaunch scheduler's readings of the user's rest.
  void provideUpdates(ServiceRegistry& registry, DetachedTasks& tasks, Scheduler& scheduler, UpdateWindowHooks window,
                      UpdateSourceOverrides sources = {});
  // The update client; none before `provideUpdates` or without one.
  UpdateWorld* updates() const { return updates_.get(); }
  // The home page's update banner; none without an update client.
  HomeUpdateBanner* updateBanner() const { return updateBanner_.get(); }
  // The update dialogs; none without an update client.
  UpdateDialogs* updateDialogs() const { return updateDialogs_.get(); }
  // From now on, over the registry's account services: each sign-in builds
  // the account page's profile view model and actions, dropped with the
  // account's profile. `clearEngineToken` tells the speech engine to drop
  // the user's token (the logout does not wait for it). Given once.
  void provideAccountPage(ServiceRegistry& registry, DetachedTasks& tasks, std::function<void()> clearEngineToken);
  // From now on, over the main window's close requests: the close of a
  // quit is the home screen's, which switches the dictation's native
  // placeholder navigation off once (`isQuitting` tells a quit from a
  // close to the tray). Nothing without a dictation. Given once.
  void provideHomeScreenTeardown(AppWindowService& window, std::function<bool()> isQuitting, DetachedTasks& tasks);
  // The reset at a change of the signed-in account (sign-out, session
  // expiry, an impersonation starting, ending or rejected), synchronous:
  // the macro cache of every account is cleared ("Cleared all macro cache
  // (all users)"), then every provider with per-account state is
  // invalidated in its order. A failing clear is logged ("Failed to clear
  // all macro cache") and rethrown once every provider has been
  // invalidated all the same, so that the next account never finds the
  // last one's state.
  void invalidateUserScopedProviders();
  // The account changed: the named provider's per-account state goes (the
  // hotkey orchestrator is disposed and the hotkey settings dropped; the
  // next sign-in builds them anew; a dictation still there is dropped and
  // the scratchpad emptied and closed).
  void invalidateUserScoped(std::string_view provider);
  // Before the signed-in account changes: the running dictation ends as
  // its stop ends it and its end (drain, reports, history save) is waited
  // for, at most kDictationEndBound; after that the change goes on and the
  // reset drops what is left. Each step of an end has a bound of its own
  // (a commit's typing, the history save's request), so this one only
  // stops an end that hangs: on a slow machine an end that is still
  // typing and saving must not be cut, as what it cuts is patient text.
  static constexpr std::chrono::milliseconds kDictationEndBound{60000};
  QCoro::Task<> endDictationForAccountChange(std::string trigger);

 private:
  SecureStorageLogin login_;
  LoggingService& log_;
  Scheduler& scheduler_;
  IdleDareduzivController idle_;
  // Outlives the dictation controller, which listens to it.
  std::unique_ptr<DictionaryControllerRelay> dictionaryRelay_;
  std::unique_ptr<DictationWorld> dictation_;
  MainAppStartServices start_services_;
  PermissionStatusService permissions_;
  // Outlives the view models, which show it.
  std::unique_ptr<MainSignIn> sign_in_;
  std::shared_ptr<uiruntime::GlobalHotkeys> hotkeys_;
  std::unique_ptr<TestScreenPlaceholders> testPlaceholders_;
  std::unique_ptr<TextAutomationTestScreens> testScreens_;
  std::unique_ptr<ShellViewModels> models_;
  // Over the sign-in pages and the router: goes before both.
  std::unique_ptr<LockedKeyringSignIn> lockedKeyring_;
  // The check page's model over the dictation world's system check; goes
  // before the view models it is shown through.
  std::unique_ptr<SystemCheckPageRegistration> systemCheckPage_;
  // The tours' claim of the mode hotkeys, which the orchestrator asks; it
  // reads the account's tours when asked, so it outlives both.
  std::unique_ptr<TourPracticeClaim> practiceClaim_;
  std::function<std::unique_ptr<HotkeyOrchestratorWorld>()> buildHotkeys_;
  DetachedTasks* hotkeyTasks_ = nullptr;
  // Before the view models' end, which it updates.
  std::unique_ptr<HotkeyOrchestratorWorld> hotkeyWorld_;
  EngineProcess* process_ = nullptr;
  // Before the view models' end: it shows the chip's menu of the home model.
  std::unique_ptr<MicrophoneScreens> microphones_;
  std::uint64_t processListener_ = 0;

  // The user-scoped hotkey objects of a sign-in: the orchestrator's
  // initialisation and the settings' model.
  void signedIn();
  // This sign-in's orchestrator is initialising or initialised.
  bool hotkeyInitialized_ = false;
  // The home workspace waits for the sign-in's first loads: once per
  // sign-in, again after the user-scoped reset.
  // False when this sign-in's preload runs already.
  bool startHomePreload();
  bool preloadStarted_ = false;
  // Ends the preload's waits for first values with it.
  std::unique_ptr<QObject> preloadScope_;
  ServiceRegistry* hotkeyRegistry_ = nullptr;
  SyncedHotkeyRepo* syncedRepo_ = nullptr;
  FieldNavKeys* fieldNavKeys_ = nullptr;
  std::unique_ptr<LocalTextFieldNavSink> fieldNavSink_;
  std::unique_ptr<MeditechTextFieldNavSink> meditechNavSink_;
  std::shared_ptr<HotkeySettingsVM> hotkeySettings_;
  // The handheld-microphone screens' models, made at the first sign-in.
  Scheduler* handheldScheduler_ = nullptr;
  std::unique_ptr<HandheldMicCustomizationVM> handheldMic_;
  std::unique_ptr<HandheldMicrophoneCardVM> handheldMicCard_;
  // The microphone list both follow, while they are there.
  AudioSettingsViewModel* handheldAudio_ = nullptr;
  uiruntime::ListenerId handheldAudioListener_ = 0;
  void provideHandheldMic();
  // The user's dictionary of this sign-in, over these services.
  ServiceRegistry* dictionaryRegistry_ = nullptr;
  DetachedTasks* dictionaryTasks_ = nullptr;
  std::shared_ptr<uiruntime::FileSelector> dictionaryFiles_;
  std::unique_ptr<DictionaryWorld> dictionaryWorld_;
  void provideDictionaryWorld();
  void dropDictionaryWorld();
  // Every account's cached macros removed, "Cleared all macro cache (all
  // users)"; a failure is logged ("Failed to clear all macro cache") and
  // rethrown. Nothing without a macro store.
  void clearMacroCache();
  // The macro screens; the view model they show is the registry's.
  std::unique_ptr<MacroScreens> macroScreens_;
  // Where the reset finds the macro cache; none: nothing is cached.
  ServiceRegistry* macroRegistry_ = nullptr;
  // The account's tours over the registry's services; the macro screens
  // reach them through this shell, so either may come first.
  ServiceRegistry* tourRegistry_ = nullptr;
  DetachedTasks* tourTasks_ = nullptr;
  std::unique_ptr<WallClock> tourClock_;
  std::function<void()> tourBringsWindowForward_;
  std::function<std::function<void()>(std::function<void()>)> tourWindowFocus_;
  std::unique_ptr<TourWorld> tours_;
  // The EHR window switcher of the EHR tour's start, for the whole
  // process (a run may outlast an account's tours); none without the
  // registry's local text automation, link opener or dictation log.
  std::unique_ptr<EhrAppWindowControl> ehrWindows_;
  std::unique_ptr<RegistryReader> ehrDefaultBrowser_;
  std::unique_ptr<EhrWindowSwitcher> ehrSwitcher_;
  std::string extensionStorePage_;
  std::string athenaSignInAddress_;
  std::string contextualEditHelp_;
  std::optional<uiruntime::ListenerId> tourFlagsListener_;
  // The user-info reply's profile names the site's EHR.
  std::optional<uiruntime::ListenerId> tourProfileListener_;
  // The tour world's wait for the engine link, on the dictation's client.
  std::optional<uiruntime::ListenerId> tourEngineListener_;
  std::optional<uiruntime::ListenerId> tourMacrosListener_;
  void provideTourWorld();
  void dropTourWorld();
  void placeHomeCards();
  void showWelcomeTourOffer();
  // The account's passive learning over the registry's services.
  ServiceRegistry* learningRegistry_ = nullptr;
  DetachedTasks* learningTasks_ = nullptr;
  Scheduler* learningScheduler_ = nullptr;
  std::optional<uiruntime::ListenerId> learningFlagsListener_;
  std::unique_ptr<PassiveLearningWorld> learning_;
  QMetaObject::Connection learningDiagnostics_;
  void providePassiveLearningWorld();
  void dropPassiveLearning();
  // The account's edit observation; after the passive learning, whose
  // reads it hears.
  ServiceRegistry* observabilityRegistry_ = nullptr;
  DetachedTasks* observabilityTasks_ = nullptr;
  std::shared_ptr<UuidSource> observabilityUuids_;
  std::unique_ptr<EditObservabilityProvider> observability_;
  std::optional<uiruntime::ListenerId> observabilityFlagsListener_;
  void readEditObservability();
  // The history page's model over the registry's view model.
  ServiceRegistry* historyRegistry_ = nullptr;
  DetachedTasks* historyTasks_ = nullptr;
  Scheduler* historyScheduler_ = nullptr;
  // Before the page's model, which offers it.
  std::unique_ptr<SessionRatingDialogs> ratingDialogs_;
  std::unique_ptr<HistoryScreenModel> historyScreen_;
  // The search shortcuts' dialogs: the history page's and the personal
  // dictionary's, while their models are there.
  std::shared_ptr<PageSearchDialogs> searchDialogs_;
  std::shared_ptr<uiruntime::Connectivity> connectivityFacility_;
  std::unique_ptr<ConnectivityWorld> connectivity_;
  std::unique_ptr<RemoteSessionBannersModel> remoteSessionBanners_;
  // The target's state listener that refreshes the banners.
  std::function<void()> remoteSessionBannersCancel_;
  std::unique_ptr<ServiceOutageWorld> outage_;
  // The dictation state's listener that triggers the outage watch; removed
  // before the watch goes.
  std::optional<uiruntime::ListenerId> outageStatusListener_;
  void openHistoryScreen();
  // At sign-out: the account's history forgotten, and loaded again at the
  // next sign-in.
  void dropHistory();
  bool historyCleared_ = false;
  // The update client and what it stands on; the dictation's end listener
  // is removed before it goes.
  std::unique_ptr<WallClock> updateClock_;
  std::unique_ptr<UuidSource> updateUuids_;
  std::unique_ptr<ProcessStarter> updateStarter_;
  std::unique_ptr<UpdateWorld> updates_;
  std::optional<uiruntime::ListenerId> updateStatusListener_;
  // The home page's update banner over the client; goes before it.
  std::unique_ptr<HomeUpdateBanner> updateBanner_;
  // The update dialogs the banner and the home check open; over the
  // client's flow, so they go before it too.
  std::unique_ptr<UpdateDialogs> updateDialogs_;
  // The account page's check; over the dialogs, so it goes first.
  std::unique_ptr<UpdateManualCheck> updateCheck_;
  void provideUpdateBanner(std::function<Outcome<Unit>()> requestQuit);
  // The account page's view model and actions of this sign-in, over these
  // services.
  ServiceRegistry* accountRegistry_ = nullptr;
  DetachedTasks* accountTasks_ = nullptr;
  std::function<void()> clearEngineToken_;
  // False once the shell goes: an account action that ends after it (its
  // task outlives the shell) resets nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<AccountViewModel> accountProfile_;
  std::unique_ptr<AccountScreen> accountScreen_;
  std::unique_ptr<SupportContacts> support_;
  struct AssistantScreens;
  std::unique_ptr<AssistantScreens> assistant_;
  void provideAccountWorld();
  AppWindowService* teardownWindow_ = nullptr;
  std::optional<uiruntime::ListenerId> teardownListener_;
  bool homeScreenClosed_ = false;
  // A drop from inside one of the page's own actions (a logout resets
  // every provider) leaves the objects to the event loop's next turn.
  enum class AccountDrop { now, later };
  void dropAccountWorld(AccountDrop when);
  // The sign-in's loads that failed (the dictionary, the user info), asked
  // for again; made at the first sign-in, and gone before what it asks.
  std::unique_ptr<BackendLoadRetry> loadRetry_;
  // The dictation's state listener that asks it at a start; removed before
  // the retry goes.
  std::optional<uiruntime::ListenerId> loadRetryStartListener_;
  void provideLoadRetry();
};

}  // namespace app

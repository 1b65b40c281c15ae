#include "app/account/assistant/assistant_panel_model.h"
#include "app/connectivity/connectivity_world.h"
#include "app/connectivity/service_outage_world.h"
#include "app/core/failures/api_runner.h"
#include "app/overlay/overlay_engine.h"
#include "app/shell/controls/url_launcher_service.h"
#include "app/core/http/dio_client.h"
#include "app/history/history_screen_model.h"
#include "app/history/history_repo.h"
#include "app/engine_link/one_shot.h"
#include "app/history/history_view_model.h"
#include "app/ratings/session_rating_dialogs.h"
#include "app/shell/home/main_app_shell.h"

#include <QTimer>
#include <QUrl>

#include <exception>
#include <set>
#include <unistd.h>

#include <utility>

#include "app/core/environment/environment.h"
#include "app/shell/controls/app_snackbar.h"
#include "app/shell/home/backend_load_retry.h"
#include "app/shell/home/locked_keyring_sign_in.h"
#include "app/shell/home/user_scoped_reset.h"
#include "app/shell/search/page_search_dialogs.h"
#include "app/telemetry/dareduziv_event_service.h"
#include "app/updates/update_banners.h"
#include "app/updates/update_dialogs.h"
#include "app/updates/update_manual_check.h"
#include "app/updates/update_world.h"

#include "app/dictation/dictation_world.h"
#include "app/targets/ehr_target_world.h"
#include "app/targets/ehr_windows/ehr_window_switcher.h"
#include "app/targets/ehr_windows/site_ehr_profile.h"
#include "app/targets/remote_session_banners.h"
#include "app/targets/system_check/system_check_page_registration.h"
#include "app/core/failures/api_runner.h"
#include "app/core/http/dio_client.h"
#include "app/injection/orchestrator/injection_world.h"
#include "app/macros/dictionary/dictionary_controller_relay.h"
#include "app/macros/dictionary/dictionary_search_dialogs.h"
#include "app/macros/dictionary/dictionary_world.h"
#include "app/placeholders/placeholder_service.h"
#include "app/placeholders/test_screen_placeholders.h"
#include "app/shell/window/app_window_service.h"
#include "app/store/db/dictionary_enrichment_store_provider.h"
#include "app/account/account_screen.h"
#include "app/account/account_view_model.h"
#include "app/account/support_contacts.h"
#include "app/account/auth/auth_repository.h"
#include "app/account/auth/track_logout.h"
#include "app/account/auth/user_profile_local_ds.h"
#include "app/account/settings/dareduziv_setting_toggles.h"
#include "app/account/settings/medical_field_settings.h"
#include "app/account/settings/preferences_local_data_source.h"
#include "app/account/settings/mic_start_triggers_setting.h"
#include "app/core/logging/logging_service.h"
#include "app/core/time/bounded_wait.h"
#include "app/core/time/detached_tasks.h"
#include "app/engine_link/corvane_client.h"
#include "app/engine_link/engine_process.h"
#include "app/hotkeys/field_nav_keys.h"
#include "app/hotkeys/handheld/handheld_mic_button_config.h"
#include "app/hotkeys/handheld/handheld_mic_customization_vm.h"
#include "app/hotkeys/handheld/hid_service.h"
#include "app/hotkeys/hotkey_orchestrator_world.h"
#include "app/hotkeys/hotkey_repo.h"
#include "app/hotkeys/hotkey_service.h"
#include "app/hotkeys/hotkey_settings_vm.h"
#include "app/hotkeys/audio/audio_settings_view_model.h"
#include "app/hotkeys/audio/microphone_screens.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/injection/in_app_text_target.h"
#include "app/shell/registration/pending_services.h"
#include "app/core/services/service_registry.h"
#include "app/injection/devscreen/text_automation_test_screens.h"
#include "uiruntime/plugins/file_selector/file_selector.h"
#include "app/macros/macro_local_ds.h"
#include "app/macros/macro_screens.h"
#include "app/hotkeys/audio/local_audio_settings.h"
#include "app/macros/macro_view_model.h"
#include "app/macros/tour_demo_macro.h"
#include "app/onboarding/milestone_counts.h"
#include "app/onboarding/onboarding_milestone_store.h"
#include "app/onboarding/tour_progress_store.h"
#include "app/onboarding/tour_app_seams.h"
#include "app/onboarding/tour_host.h"
#include "app/onboarding/tour_layer_view.h"
#include "app/onboarding/tour_practice_claim.h"
#include "app/onboarding/tour_world.h"
#include "app/account/auth/user_profile_local_ds.h"
#include "app/macros/dictionary/personal_dictionary_repository.h"
#include "app/postedit/learning/passive_learning_hooks.h"
#include "app/postedit/learning/passive_learning_world.h"
#include "app/overlay/overlay_ctrl.h"
#include "app/dictation/dareduziv_work_queue.h"
#include "app/postedit/edit_observability.h"
#include "app/postedit/observability/edit_observability_world.h"
#include "app/postedit/observability/edit_observation_api.h"
#include "app/scratchpad/scratchpad_controller.h"
#include "app/scratchpad/scratchpad_tip_store.h"
#include "app/store/db/secure_storage.h"
#include "app/store/records/clock.h"
#include "app/shell/controls/url_launcher_service.h"
#include "uiruntime/plugins/hotkeys/global_hotkeys.h"

namespace app {
namespace {

// The window's quit, for the update screens that only ask for it.
std::function<void()> quitRequest(std::function<Outcome<Unit>()> requestQuit) {
  return [requestQuit = std::move(requestQuit)] {
    if (requestQuit) requestQuit();
  };
}

// The pending update's install that the banner and the manual check run.
std::function<QCoro::Task<bool>()> pendingInstall(UpdateWorld* updates) {
  return [updates]() -> QCoro::Task<bool> {
    QCoro::Task<bool> installing = updates->flow().installPendingUpdate();
    const bool started = co_await installing;
    co_return started;
  };
}

// The registry's instance, built when it is not; none where the program
// has no such service.
template <class Service>
Service* registeredOrNone(ServiceRegistry& registry) {
  return registry.isRegistered<Service>() ? &registry.get<Service>() : nullptr;
}

// Whether the signed-in user's site EHR takes the EHR tours; not before the
// account's profile has loaded.
bool siteEhrAllowsTours(ServiceRegistry& registry) {
  const AuthRepository* auth = registeredOrNone<AuthRepository>(registry);
  return auth != nullptr && SiteEhrProfile::fromUserProfile(auth->currentProfile()).allowsEhrTours();
}

// Passive learning's reads of the program. Coroutine functions, not
// lambdas: their parameters live in their frames.

// The focused field with the default window; a failed read is no read.
QCoro::Task<std::optional<FocusedTextInfo>> readFocusedForLearning(const TextAutomation* automation) {
  if (automation == nullptr) co_return std::nullopt;
  const TextTask<std::optional<FocusedTextInfo>> read = automation->getFocusedTextInfo();
  const Outcome<std::optional<FocusedTextInfo>> outcome = co_await read.run();
  if (!outcome.ok()) co_return std::nullopt;
  std::optional<FocusedTextInfo> info = outcome.value();
  co_return info;
}

// Throws where the overlay cannot show it, so that the toast does.
QCoro::Task<> learnNoticeInOverlay(DesktopOverlayEngine* overlay, std::string message, std::int64_t durationMs) {
  if (overlay == nullptr) throw std::runtime_error("No overlay in this program");
  QCoro::Task<> showing = overlay->showLearnNotice(std::move(message), durationMs);
  co_await std::move(showing);
}

// The MEDITECH field among `controls` the bridge reports focused, read
// through the bridge; none when it reports none of them.
QCoro::Task<std::optional<FocusedTextInfo>> readFocusedMeditechControl(meditech::MeditechBridgeBase* bridge,
                                                                      std::set<std::string> controls) {
  const std::optional<std::string> focused = bridge->controlFocused() ? bridge->controlId() : std::nullopt;
  if (!focused || !controls.contains(*focused)) co_return std::nullopt;
  QCoro::Task<std::optional<FocusedTextInfo>> reading = meditech::readFocusedTextInfo(*bridge, *focused);
  co_return co_await std::move(reading);
}

// Ends once the dictionary's view has a list or its load failed; at once
// without a view.
QCoro::Task<> settledDictionary(DictionaryWorld* world) {
  if (world == nullptr) co_return;
  QCoro::Task<> loading = world->dictionary().ensureLoaded();
  co_await std::move(loading);
}

}  // namespace

void MainAppStartServices::reportIncompleteInstall() {
  if (updates_ != nullptr) updates_->reportIncompleteInstall();
}

void MainAppStartServices::startRelaunchScheduler() {
  if (updates_ != nullptr) updates_->startRelaunchScheduler();
}

void MainAppStartServices::checkForUpdatesFromHome(std::string trigger, int minimumIntervalMinutes) {
  if (updates_ != nullptr) updates_->checkForUpdatesFromHome(std::move(trigger), minimumIntervalMinutes);
}

void MainAppShell::provideUpdates(ServiceRegistry& registry, DetachedTasks& tasks, Scheduler& scheduler,
                                  UpdateWindowHooks window, UpdateSourceOverrides sources) {
  if (updates_ || !registry.isRegistered<UpdateResolveRepository>() || !registry.isRegistered<UpdateService>()) return;
  updateClock_ = std::make_unique<SystemWallClock>();
  updateUuids_ = std::make_unique<RandomUuidSource>();
  updateStarter_ = std::make_unique<SystemProcessStarter>();
  DareduzivSessionController* controller = dictation_ ? &dictation_->controller() : nullptr;
  std::function<Outcome<Unit>()> requestQuit = window.requestQuit;
  DareduzivEventService* events =
      registry.isRegistered<DareduzivEventService>() ? &registry.get<DareduzivEventService>() : nullptr;
  std::function<void(std::string_view, const base::Json&)> trackEvent;
  if (events != nullptr) {
    trackEvent = [events](std::string_view action, const base::Json& payload) { events->track(action, payload); };
  }
  updates_ = std::make_unique<UpdateWorld>(UpdateWorldDeps{
      .service = registry.get<UpdateService>(),
      .resolver = sources.resolver != nullptr ? *sources.resolver : registry.get<UpdateResolveRepository>(),
      .preferences = registry.get<LocalPreferences>(),
      .scheduler = scheduler,
      .tasks = tasks,
      .logging = registry.get<LoggingService>(),
      .clock = *updateClock_,
      .uuids = *updateUuids_,
      .starter = *updateStarter_,
      .buildChannel = app::buildChannel(builtEnvironmentSettings()),
      .processId = static_cast<int>(::getpid()),
      .dictating = [controller] { return controller != nullptr && controller->core().dareduzivBusy(); },
      .window = std::move(window),
      .showUpdateDialog =
          [this](const UpdateInfo& info) {
            if (updateDialogs_) updateDialogs_->openUpdateDialog(info);
          },
      .trackEvent = std::move(trackEvent),
      .idleTime = sources.idleTime,
      .sinceDictation = sources.sinceDictation,
  });
  start_services_.setUpdates(updates_.get());
  updateDialogs_ = std::make_unique<UpdateDialogs>(UpdateDialogDeps{
      .flow = updates_->flow(),
      .scheduler = scheduler,
      .requestQuit = quitRequest(requestQuit),
  });
  UpdateWorld* updates = updates_.get();
  AppSnackbar* snackbar = &models_->snackbar();
  updateCheck_ = std::make_unique<UpdateManualCheck>(UpdateManualCheckDeps{
      .check = [updates]() -> QCoro::Task<ManualUpdateCheckOutcome> {
        QCoro::Task<ManualUpdateCheckOutcome> checking = updates->coordinator().runManualCheck();
        ManualUpdateCheckOutcome outcome = co_await checking;
        co_return outcome;
      },
      .dialogs = *updateDialogs_,
      .installPending = pendingInstall(updates),
      .relaunch = [updates] { return updates->relaunch().relaunchToUpdate(); },
      .requestQuit = quitRequest(requestQuit),
      .notify =
          [snackbar](const std::string& title, const std::optional<std::string>& detail, UpdateNoticeKind kind) {
            switch (kind) {
              case UpdateNoticeKind::info:
                snackbar->show(title, detail, AlertType::info);
                break;
              case UpdateNoticeKind::success:
                snackbar->showSuccess(title, detail);
                break;
              case UpdateNoticeKind::error:
                snackbar->showError(title, detail);
                break;
            }
          },
      .installedVersion = registry.get<UpdateService>().currentVersion(),
      .checkAllowed =
          [updates, service = &registry.get<UpdateService>()] {
            return manualUpdateCheckAllowed(service->supported(), updates->policy().read());
          },
  });
  models_->setUpdateDialogs(updateDialogs_.get(), updateCheck_.get());
  provideUpdateBanner(std::move(requestQuit));
  if (controller == nullptr) return;
  // A staged version may relaunch as soon as a dictation ends, not only at
  // the scheduler's next poll.
  auto wasBusy = std::make_shared<bool>(controller->core().dareduzivBusy());
  updateStatusListener_ = controller->core().addListener([this, controller, wasBusy] {
    const bool busy = controller->core().dareduzivBusy();
    const bool ended = *wasBusy && !busy;
    *wasBusy = busy;
    if (ended && updates_) updates_->relaunch().onDictationEnded();
  });
}

void MainAppShell::provideUpdateBanner(std::function<Outcome<Unit>()> requestQuit) {
  UpdateWorld* updates = updates_.get();
  AppSnackbar* snackbar = &models_->snackbar();
  updateBanner_ = std::make_unique<HomeUpdateBanner>(HomeUpdateBannerDeps{
      .flow = updates->flow(),
      .decision = [updates] { return updates->lastUpdateDecision(); },
      .isEnterpriseInstall = [updates] { return updates->policy().readOrDefault()->isEnterpriseInstall; },
      .dismissals = models_->homeModel().bannerDismissals(),
      .stalledRelaunches = [updates] { return updates->relaunch().activity()->stalledRelaunches; },
      .openUpdateDialog =
          [this](const UpdateInfo& info) {
            if (updateDialogs_) updateDialogs_->openUpdateDialog(info);
          },
      .retry = [updates]() -> QCoro::Task<> {
        QCoro::Task<> retrying = updates->flow().retry(updates->updaterClient());
        co_await retrying;
      },
      .installPending = pendingInstall(updates),
      .requestQuit = quitRequest(std::move(requestQuit)),
      .relaunch = [updates] { return updates->relaunch().relaunchToUpdate(); },
      .notify =
          [snackbar](const std::string& message, bool error) {
            if (error) {
              snackbar->showError(message, std::nullopt, std::chrono::milliseconds(5000));
            } else {
              snackbar->show(message, std::nullopt, AlertType::info);
            }
          },
  });
  HomeUpdateBanner* banner = updateBanner_.get();
  updates->relaunch().setActivityListener([banner] { banner->refresh(); });
  QObject::connect(&models_->homeModel(), &HomeViewModel::bannerDismissalsChanged, banner,
                   &HomeUpdateBanner::refresh);
  models_->setUpdateBanner(banner);
}

MainAppShell::MainAppShell(SecureStorage& storage, LoggingService& log, Scheduler& scheduler,
                           std::function<void()> connectEngine, DictationFactory dictation,
                           ChannelInvoke permissions)
    : login_(storage),
      log_(log),
      scheduler_(scheduler),
      dictionaryRelay_(std::make_unique<DictionaryControllerRelay>(log)),
      start_services_(std::move(connectEngine)),
      permissions_(std::move(permissions)), historyScheduler_(&scheduler) {
  if (dictation) dictation_ = dictation(login_, dictionaryRelay_->feeds());
  DareduzivController& controller = dictation_ ? static_cast<DareduzivController&>(dictation_->controller())
                                               : static_cast<DareduzivController&>(idle_);
  models_ = std::make_unique<ShellViewModels>(login_, log, scheduler, controller, start_services_);
  // The search shortcuts and the history page's search control show the
  // dialogs of the pages there.
  searchDialogs_ = std::make_shared<PageSearchDialogs>();
  models_->searchHandlers().setDialogs(searchDialogs_);
  // The system check watches and writes its state only while its page is
  // the current route.
  if (dictation_) {
    dictation_->followDiagnosticsRoute(models_->diagnosticsRoute());
    systemCheckPage_ = std::make_unique<SystemCheckPageRegistration>(*models_, dictation_->systemCheckController(),
                                                                     dictation_->systemCheckConfig());
  }
  // Signed in: the home start-up runs once per process, so a later sign-in
  // is seen where the router enters the shell with a stored login.
  start_services_.setInitializeHotkeys([this] { signedIn(); });
  AppRouter* router = &models_->appRouter();
  QObject::connect(router, &AppRouter::routeChanged, models_.get(), [this, router] {
    if (router->inShell() && login_.hasStoredLogin()) signedIn();
  });
  // The home preload runs at each sign-in (`signedIn`).
}

ConnectivityStatus MainAppShell::connectivityStatus() const {
  return connectivity_ ? connectivity_->status().state() : ConnectivityStatus::unknown;
}

void MainAppShell::showSignIn(ServiceRegistry& registry, DetachedTasks& tasks, const AppEnvironment& environment,
                              std::string orbiskWebAppAddress) {
  models_->setSignIn(nullptr);
  lockedKeyring_.reset();
  sign_in_ = std::make_unique<MainSignIn>(registry, tasks, environment, models_->snackbar(),
                                          std::move(orbiskWebAppAddress));
  models_->setSignIn(&sign_in_->screens());
  lockedKeyring_ = std::make_unique<LockedKeyringSignIn>(registry.get<SecureStorage>(), login_, sign_in_->screens(),
                                                         models_->appRouter());
}

DareduzivSessionGate* MainAppShell::sessionGate() { return dictation_ ? &dictation_->controller().gate() : nullptr; }

void MainAppShell::followEngineProcess(EngineProcess& process) {
  if (process_ != nullptr) process_->cancelStateListener(processListener_);
  process_ = nullptr;
  // An engine started outside the module has no start-up to show.
  if (!process.launchesEngine()) return;
  process_ = &process;
  HomeDareduzivPanelModel& panel = models_->homeModel().dareduzivPanelModel();
  panel.showEngineStatus(process.state()->status);
  processListener_ = process.listenState([&panel](const EngineProcessState& state) { panel.showEngineStatus(state->status); });
}

void MainAppShell::showTextAutomationTest(const TextAutomation& automation,
                                          std::shared_ptr<uiruntime::GlobalHotkeys> hotkeys, Scheduler& scheduler) {
  // Open screens keep what they were opened over: it is given once.
  if (testScreens_) return;
  hotkeys_ = std::move(hotkeys);
  // The dictation's own placeholder service, the one Tab and dictation use.
  if (dictation_) {
    testPlaceholders_ = std::make_unique<ServiceTestScreenPlaceholders>(dictation_->injection().placeholders());
  } else {
    testPlaceholders_ = std::make_unique<NullTestScreenPlaceholders>();
  }
  testScreens_ = std::make_unique<TextAutomationTestScreens>(TextAutomationTestScreenDeps{
      .automation = automation, .placeholders = *testPlaceholders_, .hotkeys = *hotkeys_, .scheduler = scheduler});
  models_->setTextAutomationTest(testScreens_.get());
}

void MainAppShell::provideHotkeyOrchestrator(ServiceRegistry& registry,
                                             std::shared_ptr<uiruntime::GlobalHotkeys> hotkeys, Scheduler& scheduler,
                                             DetachedTasks& tasks) {
  if (buildHotkeys_ || !dictation_) return;
  ServiceRegistry* r = &registry;
  Scheduler* timers = &scheduler;
  practiceClaim_ =
      std::make_unique<TourPracticeClaim>([this]() -> TourHost* { return tours_ ? &tours_->host() : nullptr; });
  buildHotkeys_ = [this, r, hotkeys = std::move(hotkeys), timers, &tasks] {
    return std::make_unique<HotkeyOrchestratorWorld>(HotkeyOrchestratorWorldDeps{
        .dictation = *dictation_,
        .repo = r->get<HotkeyRepo>(),
        .service = r->get<HotkeyService>(),
        .automation = r->get<TextAutomation>(),
        .local = r->get<LocalTextDatasource>(),
        .auth = r->get<AuthRepository>(),
        .globalHotkeys = hotkeys,
        .remote = [r]() -> RemoteControlServer* {
          return r->isRegistered<RemoteControlServer>() ? &r->get<RemoteControlServer>() : nullptr;
        },
        .scheduler = *timers,
        .detached = tasks,
        .logging = r->get<LoggingService>(),
        .hidService = r->isRegistered<HIDService>() ? &r->get<HIDService>() : nullptr,
        .handheldConfig = r->isRegistered<HandheldMicButtonConfig>() ? &r->get<HandheldMicButtonConfig>() : nullptr,
        .preferredLegacy = r->isRegistered<PreferredLegacyPowerMic>() ? &r->get<PreferredLegacyPowerMic>() : nullptr,
        .micCustomization = r->isRegistered<MicCustomizationActive>() ? &r->get<MicCustomizationActive>() : nullptr,
        .ehr = r->isRegistered<EhrTargetWorld>() ? &r->get<EhrTargetWorld>() : nullptr,
        .micStartTriggers =
            r->isRegistered<MicStartTriggersSetting>() ? &r->get<MicStartTriggersSetting>() : nullptr,
        .demoSwitch =
            r->isRegistered<CernerScratchpadDemoSetting>() ? &r->get<CernerScratchpadDemoSetting>() : nullptr,
        .overlay = registeredOrNone<DesktopOverlayCtrl>(*r),
        .tipStore = registeredOrNone<ScratchpadTipStore>(*r),
        .practice = practiceClaim_.get(),
    });
  };
  hotkeyTasks_ = &tasks;
  handheldScheduler_ = &scheduler;
}

void MainAppShell::provideHandheldMic() {
  ServiceRegistry* r = hotkeyRegistry_;
  if (handheldMic_ || r == nullptr || handheldScheduler_ == nullptr || hotkeyTasks_ == nullptr ||
      !r->isRegistered<HIDService>() || !r->isRegistered<HandheldMicButtonConfig>()) {
    return;
  }
  // The microphone list the Audio Settings page shows; the registry builds
  // it on first use.
  AudioSettingsViewModel* audio = registeredOrNone<AudioSettingsViewModel>(*r);
  handheldMic_ = std::make_unique<HandheldMicCustomizationVM>(HandheldMicScreenDeps{
      .config = r->get<HandheldMicButtonConfig>(),
      .preferred = r->get<PreferredLegacyPowerMic>(),
      .customizing = r->get<MicCustomizationActive>(),
      .hid = r->get<HIDService>(),
      .scheduler = *handheldScheduler_,
      .detached = *hotkeyTasks_,
      .logging = r->get<LoggingService>(),
      .currentMicrophone = currentMicrophoneOf(audio),
      .warn = [&snackbar = models_->snackbar()](const std::string& text) {
        snackbar.show(text, std::nullopt, AlertType::warning);
      },
      // The address as set when the link is pressed.
      .openHelp =
          [this, links = registeredOrNone<UrlLauncherService>(*r)] {
            if (const std::function<void()> open = externalLinkOpener(links, contextualEditHelp_)) open();
          }});
  handheldMicCard_ = std::make_unique<HandheldMicrophoneCardVM>(currentMicrophoneOf(audio));
  models_->setHandheldMic(handheldMic_.get(), handheldMicCard_.get());
  // Both follow the list as it changes.
  if (audio != nullptr) {
    handheldAudio_ = audio;
    handheldAudioListener_ = audio->listenToChanges([this] {
      if (handheldMicCard_) handheldMicCard_->refresh();
      if (handheldMic_) handheldMic_->microphonesChanged();
    });
  }
}

void MainAppShell::provideHotkeySettings(ServiceRegistry& registry, DetachedTasks& tasks) {
  if (hotkeyRegistry_ != nullptr) return;
  hotkeyRegistry_ = &registry;
  hotkeyTasks_ = &tasks;
  syncedRepo_ = dynamic_cast<SyncedHotkeyRepo*>(&registry.get<HotkeyRepo>());
  if (syncedRepo_ != nullptr) {
    syncedRepo_->setSyncFailedHandler([&snackbar = models_->snackbar()](const std::string& message) {
      snackbar.show("Hotkey sync failed", message, AlertType::warning);
    });
  }
  if (registry.isRegistered<FieldNavKeys>() && registry.isRegistered<LocalTextDatasource>()) {
    fieldNavKeys_ = &registry.get<FieldNavKeys>();
    fieldNavSink_ = std::make_unique<LocalTextFieldNavSink>(registry.get<LocalTextDatasource>());
    fieldNavKeys_->addSink(*fieldNavSink_);
    if (registry.isRegistered<EhrTargetWorld>()) {
      meditechNavSink_ = std::make_unique<MeditechTextFieldNavSink>(registry.get<EhrTargetWorld>().meditechText());
      fieldNavKeys_->addSink(*meditechNavSink_);
    }
  }
  // Already in the shell: the sign-in came first.
  if (models_->appRouter().inShell() && login_.hasStoredLogin()) signedIn();
}

void MainAppShell::provideMicrophoneScreens(ServiceRegistry& registry) {
  if (microphones_) return;
  microphones_ = MicrophoneScreens::build(registry, models_->homeModel().microphonePickerModel(),
                                          [this] { return tours_ && tours_->tourRunning(); });
  if (microphones_) models_->setAudioSettings(&microphones_->screen());
}

void MainAppShell::provideDictionary(ServiceRegistry& registry, DetachedTasks& tasks,
                                     std::shared_ptr<uiruntime::FileSelector> files) {
  if (dictionaryRegistry_ != nullptr) return;
  dictionaryRegistry_ = &registry;
  dictionaryTasks_ = &tasks;
  dictionaryFiles_ = std::move(files);
  // Already in the shell: the sign-in came first.
  if (models_->appRouter().inShell() && login_.hasStoredLogin()) signedIn();
}

void MainAppShell::provideDictionaryWorld() {
  ServiceRegistry* r = dictionaryRegistry_;
  if (dictionaryWorld_ || r == nullptr) return;
  dictionaryWorld_ = std::make_unique<DictionaryWorld>(DictionaryWorldDeps{
      .repository = r->get<PersonalDictionaryRepository>(),
      .boxes = r->get<DictionaryEnrichmentStoreProvider>(),
      .client = r->get<DioClient>().client(),
      .runner = r->get<ApiRunner>(),
      .detached = *dictionaryTasks_,
      .logging = r->get<LoggingService>(),
      .auth = r->isRegistered<AuthRepository>() ? &r->get<AuthRepository>() : nullptr,
      .files = dictionaryFiles_.get(),
  });
  dictionaryRelay_->attach(&dictionaryWorld_->dictionary(), &dictionaryWorld_->enriched());
  models_->setDictionary(&dictionaryWorld_->page());
  // Ctrl+F on the dictionary page: its quick search, whose choice the page
  // reveals.
  searchDialogs_->setDictionary(
      [page = &dictionaryWorld_->page()] { return showDictionaryQuickSearch(*page); });
  models_->searchHandlers().setDictionarySelection([this](const std::string&, DictionarySearchChoice choice) {
    if (dictionaryWorld_) dictionaryWorld_->revealRequest().request({choice.entry, choice.flag});
  });
}

void MainAppShell::dropDictionaryWorld() {
  if (!dictionaryWorld_) return;
  dictionaryRelay_->attach(nullptr, nullptr);
  models_->setDictionary(nullptr);
  searchDialogs_->setDictionary({});
  models_->searchHandlers().setDictionarySelection({});
  dictionaryWorld_.reset();
  // The next account's enrichments come from its own box.
  dictionaryRegistry_->get<DictionaryEnrichmentStoreProvider>().reset();
}

void MainAppShell::provideMacroScreens(ServiceRegistry& registry, DetachedTasks& tasks, std::string helpUrl) {
  if (macroRegistry_ == nullptr && registry.isRegistered<MacroLocalDS>()) macroRegistry_ = &registry;
  if (macroScreens_ || !registry.isRegistered<MacroViewModel>() || !registry.isRegistered<UrlLauncherService>()) return;
  // The cache serves within a run only: the last run's macros never show
  // before the server's.
  try {
    clearMacroCache();
  } catch (...) {
    // Logged by the clear; the list then comes from whatever the cache holds.
  }
  // The account's tours, when it has some by the time a screen asks.
  macroScreens_ = std::make_unique<MacroScreens>(MacroScreenDeps{
      .viewModel = registry.get<MacroViewModel>(),
      .snackbar = models_->snackbar(),
      .launcher = registry.get<UrlLauncherService>(),
      .logging = registry.get<LoggingService>(),
      .tasks = tasks,
      .tourSignal =
          [this](AdvanceSignal signal) {
            if (tours_) tours_->macroScreenSignal(signal);
          },
      .offerTour =
          [this](MacroTourSurface surface) {
            if (tours_) tours_->macroScreenOpened(surface);
          },
      .helpUrl = QString::fromStdString(helpUrl),
      .tourRunning = [this] { return tours_ && tours_->tourRunning(); },
      .signedIn = [this] { return login_.hasStoredLogin(); },
  });
  models_->setMacros(macroScreens_.get());
  if (models_->appRouter().inShell() && login_.hasStoredLogin()) macroScreens_->ensureLoaded();
}

void MainAppShell::provideTours(ServiceRegistry& registry, DetachedTasks& tasks,
                                std::function<void()> minimizeMainWindow,
                                std::function<void()> bringMainWindowForward,
                                std::function<std::function<void()>(std::function<void()>)> listenWindowFocus) {
  if (tourRegistry_ != nullptr || !registry.isRegistered<TourProgressStore>() ||
      !registry.isRegistered<OnboardingMilestoneStore>() || !registry.isRegistered<DareduzivEventService>()) {
    return;
  }
  tourRegistry_ = &registry;
  tourTasks_ = &tasks;
  tourClock_ = std::make_unique<SystemWallClock>();
  tourBringsWindowForward_ = std::move(bringMainWindowForward);
  tourWindowFocus_ = std::move(listenWindowFocus);
  if (dictation_ && registry.isRegistered<LocalTextDatasource>() && registry.isRegistered<UrlLauncherService>()) {
    ehrWindows_ = std::make_unique<EhrAppWindowControl>(registry.get<LocalTextDatasource>(),
                                                        registry.get<UrlLauncherService>(), std::move(minimizeMainWindow));
    ehrDefaultBrowser_ = std::make_unique<RegistryReader>(true, [] { return defaultBrowserProgram(); });
    ehrSwitcher_ = std::make_unique<EhrWindowSwitcher>(*ehrWindows_, *ehrDefaultBrowser_, dictation_->logger());
  }
  // The welcome header's "Show me how".
  models_->homeModel().setWelcomeTourStarter([this] {
    if (tours_) tours_->controller().startTour(U"welcome");
  });
  // The user-info reply usually publishes the flags after the sign-in: the
  // welcome tour may open then.
  if (AuthRepository* auth = registeredOrNone<AuthRepository>(registry)) {
    // With the flag off the home page's onboarding cards go.
    tourFlagsListener_ = auth->listenToFlags([this](const FeatureFlag&) {
      if (!tours_) return;
      tours_->accountMayHaveChanged();
      placeHomeCards();
      showWelcomeTourOffer();
    });
    // The profile names the site's EHR, which lets the EHR tour open.
    tourProfileListener_ = auth->listenToProfile([this] {
      if (!tours_) return;
      tours_->accountMayHaveChanged();
      showWelcomeTourOffer();
    });
  }
  if (models_->appRouter().inShell() && login_.hasStoredLogin()) provideTourWorld();
}

void MainAppShell::setAthenaSignInAddress(const std::string& address) {
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  athenaSignInAddress_ = url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty() ? address : "";
}

void MainAppShell::setExtensionStorePage(std::string url) {
  extensionStorePage_ = std::move(url);
  if (systemCheckPage_) systemCheckPage_->model().setExtensionStoreUrl(QUrl(QString::fromStdString(extensionStorePage_)));
}

void MainAppShell::provideTourWorld() {
  if (tours_ || tourRegistry_ == nullptr) return;
  ServiceRegistry* r = tourRegistry_;
  // The dictation's counts are the new account's from now on.
  MilestoneCounts* counts = registeredOrNone<MilestoneCounts>(*r);
  if (counts != nullptr) counts->reloadForUser();
  DesktopOverlayEngine* overlayEngine = registeredOrNone<DesktopOverlayEngine>(*r);
  AppSnackbar* snackbar = &models_->snackbar();
  DareduzivEventService* events = &r->get<DareduzivEventService>();
  CorvaneClient* engine = dictation_ ? &dictation_->engineClient() : nullptr;
  tours_ = std::make_unique<TourWorld>(TourWorldDeps{
      .progress = r->get<TourProgressStore>(),
      .milestones = r->get<OnboardingMilestoneStore>(),
      .clock = *tourClock_,
      .logging = r->get<LoggingService>(),
      .tasks = *tourTasks_,
      .session = dictation_ ? &dictation_->controller() : nullptr,
      .overlay = registeredOrNone<DesktopOverlayCtrl>(*r),
      .audio = registeredOrNone<LocalAudioSettings>(*r),
      .inAppTarget = registeredOrNone<InAppTextTargetRegistry>(*r),
      .scheduler = historyScheduler_,
      .demoMacro = registeredOrNone<TourDemoMacro>(*r),
      .track = [events](std::string_view action, const base::Json& payload) { events->track(action, payload); },
      .showError = [snackbar](const std::string& message) { snackbar->showError(message); },
      .offerFacts =
          [this, r] {
            MacroTourOfferFacts facts;
            // Guided onboarding is on while someone is signed in and the
            // account's flag says so.
            const AuthRepository* auth = registeredOrNone<AuthRepository>(*r);
            facts.onboardingEnabled =
                login_.hasStoredLogin() && auth != nullptr && auth->currentFlags()->guidedOnboardingEnabled;
            facts.signedInUserId = r->get<SecureStorage>().accountId();
            if (const MacroViewModel* macros = registeredOrNone<MacroViewModel>(*r)) facts.macros = macros->state().macros;
            return facts;
          },
      .siteEhrSupportsTours = [r] { return siteEhrAllowsTours(*r); },
      // The onboarding health check over the system check's probes; the
      // tours opened on their own run it once the engine link is up (at a
      // sign-in the engine child is still connecting), or past the wait's
      // bound.
      .healthProbes = dictation_ ? std::function<QCoro::Task<List<DiagnosticCheckResult>>()>(
                                       [this] { return runOnboardingProbes(dictation_->systemCheckSeams()); })
                                 : std::function<QCoro::Task<List<DiagnosticCheckResult>>()>(),
      .connectivity = [this] { return connectivityStatus(); },
      .listenConnectivity = [this](std::function<void(ConnectivityStatus)> listener) -> std::function<void()> {
        if (!connectivity_) return {};
        ConnectivityStatusNotifier* status = &connectivity_->status();
        const uiruntime::ListenerId id = status->listen(std::move(listener));
        return [status, id] { status->unlisten(id); };
      },
      .engineReady = [engine] { return engine == nullptr || engine->state()->connection == EngineConnectionState::connected; },
      .flowMapper = dictation_ ? dictation_->editModes().flowMapper() : nullptr,
      .logger = dictation_ ? &dictation_->logger() : nullptr,
      .ehrCards = dictation_ ? programEhrCardSources(ProgramEhrCardParts{
                                   .session = dictation_->controller(),
                                   .placeholders = dictation_->injection().placeholders(),
                                   .scratchpad = dictation_->scratchpad(),
                                   .counts = counts,
                                   .target = r->isRegistered<EhrTargetWorld>() ? &r->get<EhrTargetWorld>().target()
                                                                               : nullptr,
                                   .tasks = *tourTasks_,
                                   .logging = r->get<LoggingService>(),
                               })
                             : EhrTourCardsSources{},
      .cardWindow = overlayEngine != nullptr ? std::optional<TourCardWindowHost>(tourCardWindowHost(*overlayEngine))
                                             : std::nullopt,
      // Carried out after the card's action that asked, while the shell
      // and the account's tours are still there.
      .navigate =
          [this](EhrTourNavigation navigation) {
            QTimer::singleShot(0, models_.get(), [this, navigation] {
              AppRouter* router = &models_->appRouter();
              carryOutTourNavigation(
                  navigation, MainWindowTourRequests{
                                  .bringForward = tourBringsWindowForward_,
                                  .openVoiceCommands =
                                      [this] {
                                        if (tours_) tours_->host().openVoiceCommands();
                                      },
                                  .navigate = [router](std::string_view route) { router->go(route); },
                              });
            });
          },
      .ehrTarget = programEhrTargetSources(ProgramEhrTargetParts{
          .auth = registeredOrNone<AuthRepository>(*r),
          .targets = registeredOrNone<EhrTargetWorld>(*r),
          .local = r->isRegistered<LocalTextDatasource>() ? r->shared<LocalTextDatasource>() : nullptr,
          .logging = r->get<LoggingService>(),
          .athenaSignInAddress = athenaSignInAddress_,
      }),
      .bringEhrForward = ehrSwitcher_ ? programBringEhrForward(*ehrSwitcher_, registeredOrNone<AuthRepository>(*r),
                                                               *tourTasks_, athenaSignInAddress_)
                                      : std::function<void()>(),
      .openExtensionStore = externalLinkOpener(registeredOrNone<UrlLauncherService>(*r), extensionStorePage_),
      .goTo = [this](TextView route) { models_->appRouter().go(toUtf8(route)); },
      .microphones = programMicrophoneSelection(registeredOrNone<AudioSettingsViewModel>(*r)),
      .listenWindowFocus = tourWindowFocus_,
  });
  HomeGuidesModel* guides = &tours_->homeGuides();
  models_->setTours(&tours_->host(), guides, tours_->healthCard());
  QObject::connect(guides, &HomeGuidesModel::changed, models_.get(), [this] { placeHomeCards(); });
  placeHomeCards();
  // The header hides its offer while a tour runs.
  QObject::connect(&tours_->host().layerView(), &TourLayerView::changed, models_.get(),
                   [this] { showWelcomeTourOffer(); });
  showWelcomeTourOffer();
  // The health card lists the macros that share a spoken name as the list
  // changes.
  if (MacroViewModel* macros = registeredOrNone<MacroViewModel>(*r); macros != nullptr && tours_->healthCheck()) {
    tourMacrosListener_ = macros->listen([this] {
      if (tours_ && tours_->healthCheck()) tours_->healthCheck()->onMacrosChanged();
    });
  }
  // The offer the dictation raises after a macro of several fields.
  if (counts != nullptr) {
    counts->listen([this] {
      if (tours_) tours_->autofillOfferChanged();
    });
  }
  if (engine != nullptr) {
    tourEngineListener_ = engine->listenState([this](const CorvaneState&) {
      if (tours_) tours_->engineReadinessChanged();
    });
  }
}

// The health card's place while guided onboarding is on; the guides
// section's while it shows.
void MainAppShell::placeHomeCards() {
  if (!tours_) return;
  models_->homeModel().setCardFlags(tours_->onboardingEnabled() && tours_->healthCard() != nullptr,
                                    tours_->homeGuides().shown());
}

// The welcome header offers the welcome tour once the account's profile
// has loaded with guided onboarding on, while no tour runs.
void MainAppShell::showWelcomeTourOffer() {
  if (!tours_) return;
  const AuthRepository* auth = tourRegistry_ != nullptr ? registeredOrNone<AuthRepository>(*tourRegistry_) : nullptr;
  const bool offered = login_.hasStoredLogin() && auth != nullptr && auth->currentProfile().has_value() &&
                       auth->currentFlags()->guidedOnboardingEnabled;
  models_->homeModel().setWelcomeTour(offered, tours_->tourRunning());
}

// The tour layer lets go of the host first.
void MainAppShell::dropTourWorld() {
  if (tourEngineListener_ && dictation_) dictation_->engineClient().cancelStateListener(*tourEngineListener_);
  tourEngineListener_.reset();
  models_->setTours(nullptr);
  models_->homeModel().setCardFlags(false, false);
  models_->homeModel().setWelcomeTour(false, false);
  if (tourRegistry_ != nullptr && tourMacrosListener_) {
    if (MacroViewModel* macros = registeredOrNone<MacroViewModel>(*tourRegistry_)) macros->unlisten(*tourMacrosListener_);
  }
  tourMacrosListener_.reset();
  if (tourRegistry_ != nullptr) {
    if (MilestoneCounts* counts = registeredOrNone<MilestoneCounts>(*tourRegistry_)) counts->listen({});
  }
  tours_.reset();
}

void MainAppShell::providePassiveLearning(ServiceRegistry& registry, DetachedTasks& tasks, Scheduler& scheduler) {
  if (learningRegistry_ != nullptr || !dictation_ || !registry.isRegistered<AuthRepository>() ||
      !registry.isRegistered<DioClient>() || !registry.isRegistered<PersonalDictionaryRepository>() ||
      !registry.isRegistered<DareduzivEventService>()) {
    return;
  }
  learningRegistry_ = &registry;
  learningTasks_ = &tasks;
  learningScheduler_ = &scheduler;
  // The user-info reply usually publishes the flags after the sign-in.
  learningFlagsListener_ = registry.get<AuthRepository>().listenToFlags([this](const FeatureFlag& flags) {
    if (flags->passiveLearningEnabled && models_->appRouter().inShell() && login_.hasStoredLogin()) {
      providePassiveLearningWorld();
    }
  });
  // Opening the system check drops what is being observed.
  learningDiagnostics_ = QObject::connect(&models_->diagnosticsRoute(), &DiagnosticsRouteActive::valueChanged,
                                          models_.get(), [this] {
                                            if (learning_ && models_->diagnosticsRoute().value()) {
                                              learning_->learning().suspend("diagnostics_session");
                                            }
                                          });
  if (models_->appRouter().inShell() && login_.hasStoredLogin()) providePassiveLearningWorld();
}

void MainAppShell::providePassiveLearningWorld() {
  if (learning_ || learningRegistry_ == nullptr || !dictation_) return;
  ServiceRegistry* r = learningRegistry_;
  AuthRepository* auth = &r->get<AuthRepository>();
  if (!auth->currentFlags()->passiveLearningEnabled) return;
  LoggingService* logging = &r->get<LoggingService>();
  SecureStorage* secure = &r->get<SecureStorage>();
  DareduzivEventService* events = &r->get<DareduzivEventService>();
  const TextAutomation* automation = registeredOrNone<TextAutomation>(*r);
  DesktopOverlayEngine* overlay = registeredOrNone<DesktopOverlayEngine>(*r);
  UserProfileLocalDS* profiles = registeredOrNone<UserProfileLocalDS>(*r);
  const DiagnosticsRouteActive* diagnostics = &models_->diagnosticsRoute();
  AppSnackbar* snackbar = &models_->snackbar();
  DetachedTasks* tasks = learningTasks_;
  Scheduler* scheduler = learningScheduler_;
  const VoiceOwnedRanges* owned = &dictation_->backgroundPostEdit().voiceOwned();
  BufferTextDatasource* pad = &dictation_->padBuffer();
  EhrTargetWorld* targets = registeredOrNone<EhrTargetWorld>(*r);
  BackgroundPostEditService* postEdit = &dictation_->backgroundPostEdit();
  const auto localNow = [] { return SystemWallClock().now(); };
  learning_ = std::make_unique<PassiveLearningWorld>(PassiveLearningWorldDeps{
      .logging = *logging,
      .scheduler = *scheduler,
      .hooks = dictation_->passiveLearning(),
      .remote = std::make_shared<HttpClassifyEditRemote>(r->get<DioClient>().client()),
      .dictionary = r->get<PersonalDictionaryRepository>(),
      .localNow = localNow,
      .undoSlot = overlay != nullptr ? &overlay->handlerSlots().onUndoPassiveLearn : nullptr,
      .listenPadChanges =
          [pad](std::function<void(const PadTextChange&)> listener) -> Unsubscribe {
        const uiruntime::ListenerId id = pad->listenTextChanges(std::move(listener));
        return [pad, id] { pad->stopListeningTextChanges(id); };
      },
      .listenAppliedPairs =
          [postEdit](std::function<void(const PostEditCorrections&)> listener) {
            return postEdit->listenCorrections(std::move(listener));
          },
      .assemble =
          [=, this](ClassifyEditClient& client, LearnedEntryWriter& writer) {
            return PassiveLearningDeps{
                .logging = *logging,
                .scheduler = *scheduler,
                .tasks = *tasks,
                .classifier = client,
                .writer = writer,
                .ownedRanges = *owned,
                .now =
                    [] {
                      return std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch());
                    },
                .localNow = localNow,
                .enabled = [auth] { return auth->currentFlags()->passiveLearningEnabled; },
                .diagnosticsShowing = [diagnostics] { return diagnostics->value(); },
                .accountId = [secure] { return secure->accountId(); },
                .track = [events](std::string_view action, const base::Json& payload) { events->track(action, payload); },
                .sessionUuid = [events] { return events->currentDareduzivSession(); },
                .providerName = [profiles, logging] { return cachedProviderName(profiles, logging); },
                // The list the dictionary page holds, reloaded after a learn;
                // none while it loads or after a failed load.
                .dictionaryEntries =
                    [this]() -> std::optional<std::vector<PersonalDictionaryEntry>> {
                      if (!dictionaryWorld_ || !dictionaryWorld_->dictionary().state().loaded()) return std::nullopt;
                      return dictionaryWorld_->dictionary().entries();
                    },
                .refreshDictionary =
                    [this] {
                      if (dictionaryWorld_) dictionaryWorld_->dictionary().refresh();
                    },
                .settleDictionary = [this] { return settledDictionary(dictionaryWorld_.get()); },
                .readFocused = [automation] { return readFocusedForLearning(automation); },
                .readMeditech = targets != nullptr
                                    ? std::function<QCoro::Task<std::optional<FocusedTextInfo>>(
                                          std::set<std::string>)>([targets](std::set<std::string> controls) {
                                        return readFocusedMeditechControl(&targets->meditechBridgeForTarget(),
                                                                          std::move(controls));
                                      })
                                    : nullptr,
                .showLearnNotice =
                    [overlay](std::string message, std::int64_t durationMs) {
                      return learnNoticeInOverlay(overlay, std::move(message), durationMs);
                    },
                .snackbar = snackbar,
            };
          },
  });
}

void MainAppShell::dropPassiveLearning() { learning_.reset(); }

namespace {

// The work queue's activity on the clock edit observation reads.
WorkQueueActivity workQueueActivity(const DareduzivWorkQueue& queue, const EngineClock& clock) {
  WorkQueueActivity activity{.pendingJobs = queue.pendingJobs()};
  if (const auto at = queue.lastJobAt()) {
    const auto ago = std::chrono::steady_clock::now() - *at;
    const auto wall = clock.wallNow() - ago;
    activity.lastJobAt =
        TimePoint::utc(std::chrono::duration_cast<std::chrono::microseconds>(wall.time_since_epoch()).count());
  }
  return activity;
}

}  // namespace

void MainAppShell::provideEditObservability(ServiceRegistry& registry, DetachedTasks& tasks) {
  if (observabilityRegistry_ != nullptr || !dictation_ || !registry.isRegistered<AuthRepository>() ||
      !registry.isRegistered<EditObservationApi>()) {
    return;
  }
  observabilityRegistry_ = &registry;
  observabilityTasks_ = &tasks;
  observabilityUuids_ = std::make_shared<RandomUuidSource>();
  ServiceRegistry* r = &registry;
  AuthRepository* auth = &r->get<AuthRepository>();
  observability_ = std::make_unique<EditObservabilityProvider>(
      [this, auth]() -> std::optional<FeatureFlag> {
        if (!models_->appRouter().inShell() || !login_.hasStoredLogin()) return std::nullopt;
        return auth->currentFlags();
      },
      [this, r]() -> std::shared_ptr<EditObservability> {
        DictationWorld* dictation = dictation_.get();
        EngineClock* clock = &dictation->clock();
        const DiagnosticsRouteActive* diagnostics = &models_->diagnosticsRoute();
        const DareduzivEventService* events = registeredOrNone<DareduzivEventService>(*r);
        ScratchpadController* scratchpad = &dictation->scratchpad();
        DareduzivWorkQueue* queue = &dictation->controller().queue();
        const CorvaneClient* engine = &dictation->engineClient();
        EhrTargetWorld* targets = registeredOrNone<EhrTargetWorld>(*r);
        auto world = std::make_shared<EditObservabilityWorld>(EditObservabilityWorldDeps{
            .controller =
                EditObservabilityDeps{
                    .uploader = r->get<EditObservationApi>(),
                    .clock = *clock,
                    .uuids = *observabilityUuids_,
                    .logging = r->get<LoggingService>(),
                    .automation = registeredOrNone<TextAutomation>(*r),
                    .isRemoteSessionTarget =
                        [targets] {
                          return targets != nullptr && targets->target().state()->mode == TextAutomationMode::citrix;
                        },
                    .connectedSttProvider = [engine]() -> std::optional<Text> {
                      const std::optional<SttUpstreamStatusEvent>& status = engine->lastSttStatus();
                      if (!status || (*status)->state != SttUpstreamState::connected) return std::nullopt;
                      return (*status)->reason;
                    },
                    .eventsAppSessionId = [events] { return events != nullptr ? toText(events->appSessionId()) : Text(); },
                    .workQueue = [queue, clock] { return workQueueActivity(*queue, *clock); },
                    .isDiagnosticsScreenShowing = [diagnostics] { return diagnostics->value(); },
                    .completedTransfers = [scratchpad] { return scratchpad->state()->completedTransfers; },
                },
            .commits = dictation->engineClient().commits,
            .windows = dictation->injection().ledger().windowStream(),
            .pad = dictation->padBuffer(),
            .listenFlushing =
                [scratchpad](std::function<void(bool)> listener) -> std::function<void()> {
              const auto flushing = [](const ScratchpadState& state) {
                return state->phase == ScratchpadPhase::flushing;
              };
              listener(flushing(scratchpad->state()));
              const uiruntime::ListenerId id = scratchpad->listen(
                  [listener, flushing](const ScratchpadState& state) { listener(flushing(state)); });
              return [scratchpad, id] { scratchpad->stopListening(id); };
            },
            .passiveReads = learning_ ? learning_->shared() : nullptr,
            .tasks = *observabilityTasks_,
            .keepAlive = observabilityUuids_,
        });
        return std::shared_ptr<EditObservability>(world, &world->controller());
      });
  // The user-info reply usually publishes the flags after the sign-in.
  observabilityFlagsListener_ = auth->listenToFlags([this](const FeatureFlag&) { readEditObservability(); });
  readEditObservability();
}

void MainAppShell::readEditObservability() {
  if (observability_) observability_->read();
}

QCoro::Task<> MainAppShell::endEditObservationForQuit(Scheduler& scheduler) {
  if (observability_) co_await observability_->endForQuit(scheduler, kLastObservationBound);
}

EditObservability* MainAppShell::editObservability() const {
  return observability_ ? observability_->current() : nullptr;
}

void MainAppShell::provideHistoryScreen(ServiceRegistry& registry, DetachedTasks& tasks) {
  if (historyRegistry_ != nullptr) return;
  historyRegistry_ = &registry;
  historyTasks_ = &tasks;
  if (models_->appRouter().inShell() && login_.hasStoredLogin()) openHistoryScreen();
}

void MainAppShell::provideConnectivity(ServiceRegistry& registry, std::shared_ptr<uiruntime::Connectivity> facility,
                                       Scheduler& scheduler) {
  if (connectivity_ || !facility || !registry.isRegistered<DioClient>()) return;
  connectivityFacility_ = std::move(facility);
  connectivity_ = std::make_unique<ConnectivityWorld>(*connectivityFacility_, registry.get<DioClient>().client(),
                                                      scheduler, registry.get<LoggingService>());
  models_->setConnectivity(&connectivity_->bannerModel());
}

void MainAppShell::provideRemoteSessionBanners(ServiceRegistry& registry, DetachedTasks& tasks) {
  if (remoteSessionBanners_ || !registry.isRegistered<EhrTargetWorld>()) return;
  DareduzivTarget* target = &registry.get<EhrTargetWorld>().target();
  remoteSessionBanners_ = std::make_unique<RemoteSessionBannersModel>(RemoteSessionBannerHooks{
      .state = [target] { return target->state(); },
      .replaceState = [target](TextAutomationModeState next) { target->putState(std::move(next)); },
      .connectRemoteSession =
          [target, &tasks] {
            tasks.spawn([target]() -> QCoro::Task<> {
              QCoro::Task<bool> connecting = target->connectRemoteSession();
              [[maybe_unused]] const bool linked = co_await std::move(connecting);
            });
          },
  });
  RemoteSessionBannersModel* banners = remoteSessionBanners_.get();
  // The dictation panel's mode chip and its menu show the target's remote
  // session; a choice in the menu connects or disconnects it, not waited
  // for.
  HomeViewModel* home = &models_->homeModel();
  const auto showMode = [home](const TextAutomationModeState& state) {
    home->setRemoteSession({.connectionState = state->connectionState, .citrixAvailable = state->citrixAvailable});
  };
  home->setModeHandler([target, &tasks](ModeAction action) {
    tasks.spawn([target, action]() -> QCoro::Task<> {
      if (action == ModeAction::connect) {
        QCoro::Task<bool> connecting = target->connectRemoteSession();
        [[maybe_unused]] const bool linked = co_await std::move(connecting);
      } else if (action == ModeAction::disconnect) {
        QCoro::Task<> disconnecting = target->disconnectRemoteSession();
        co_await std::move(disconnecting);
      }
    });
  });
  const uiruntime::ListenerId id = target->listenState([banners, showMode](const TextAutomationModeState& state) {
    banners->refresh();
    showMode(state);
  });
  remoteSessionBannersCancel_ = [target, id, home] {
    target->cancelState(id);
    home->setModeHandler({});
  };
  showMode(target->state());
  models_->setRemoteSessionBanners(banners);
}

void MainAppShell::provideServiceOutage(ServiceRegistry& registry, DetachedTasks& tasks, Scheduler& scheduler,
                                        std::string appVersion, std::vector<OutageTrigger> triggers) {
  if (outage_ || !registry.isRegistered<DesktopOverlayEngine>() || !registry.isRegistered<DioClient>()) return;
  UrlLauncherService* links = registry.isRegistered<UrlLauncherService>() ? &registry.get<UrlLauncherService>() : nullptr;
  outage_ = std::make_unique<ServiceOutageWorld>(
      registry.get<DioClient>().client(), registry.get<ApiRunner>(), std::move(appVersion),
      registry.get<DesktopOverlayEngine>(),
      [links](const QUrl& page) -> std::optional<std::string> {
        if (links == nullptr) return "no browser to open it in";
        const UrlLaunchResult launched = links->launch(page.toString());
        if (const auto* failed = std::get_if<UrlLaunchFailed>(&launched)) return failed->message;
        return std::nullopt;
      },
      [snackbar = &models_->snackbar()](const std::string& message) { snackbar->showError(message, ""); },
      scheduler, tasks, registry.get<LoggingService>(), std::move(triggers));
  models_->setOutageBanner(&outage_->bannerModel());
  if (!dictation_) return;
  // The dictation turning to connecting or to an error is trouble too. A
  // listener of the state itself: the controller's own listener is the
  // shell's.
  DareduzivSessionController* controller = &dictation_->controller();
  auto last = std::make_shared<DareduzivStatus>(controller->state().status);
  outageStatusListener_ = controller->core().addListener([this, controller, last] {
    const DareduzivStatus now = controller->state().status;
    const bool trouble = now != *last && (now == DareduzivStatus::connecting || now == DareduzivStatus::error);
    *last = now;
    if (trouble && outage_) outage_->monitor().trigger();
  });
}

void MainAppShell::openHistoryScreen() {
  if (historyScreen_ || historyRegistry_ == nullptr || !historyRegistry_->isRegistered<HistoryViewModel>()) return;
  AppSnackbar* snackbar = &models_->snackbar();
  // The device's clock, for the page's "Just now" and today's tiles.
  static const SystemWallClock clock;
  historyScreen_ = std::make_unique<HistoryScreenModel>(
      historyRegistry_->get<HistoryViewModel>(), clock, *historyTasks_,
      [snackbar](const std::string& title, const std::string& message) { snackbar->showError(title, message); });
  ServiceRegistry& registry = *historyRegistry_;
  AppRouter* router = &models_->appRouter();
  HistoryScreenServices services{
      .scheduler = historyScheduler_,
      .logging = &registry.get<LoggingService>(),
      .snackbar = snackbar,
      .push = [router](const std::string& location, std::any extra) { router->push(location, std::move(extra)); },
      // The session page's session and query come with its navigation.
      .routeSession = [router]() -> std::optional<HistorySearchHit> {
        const RouteMatch* match = router->currentMatch();
        if (match == nullptr || !match->session) return std::nullopt;
        return HistorySearchHit({.session = *match->session, .query = match->highlightQuery.value_or(Text())});
      },
      .openSearch = [search = &models_->searchHandlers()] { search->openHistorySearch(); },
  };
  if (registry.isRegistered<DareduzivRatingLookup>() && registry.isRegistered<RateDareduzivViewModel>()) {
    services.lookup = &registry.get<DareduzivRatingLookup>();
    ratingDialogs_ = std::make_unique<SessionRatingDialogs>(registry.get<DareduzivRatingLookup>(),
                                                            registry.get<SessionRatingsNotifier>(),
                                                            registry.get<RateDareduzivViewModel>(), *snackbar,
                                                            registry.get<LoggingService>(), *historyTasks_);
    services.ratingDialogs = ratingDialogs_.get();
  }
  historyScreen_->attach(std::move(services));
  searchDialogs_->setHistory([screen = historyScreen_.get()] { return screen->showSearch(); });
  models_->setHistory(historyScreen_.get());
  // The welcome header greets and counts by the loaded history.
  HistoryViewModel* history = &registry.get<HistoryViewModel>();
  HomeViewModel* home = &models_->homeModel();
  QObject::connect(history, &HistoryViewModel::stateChanged, models_.get(),
                   [home, history] { home->setHistory(history->state()); });
  home->setHistory(history->state());
}

void MainAppShell::dropHistory() {
  if (ratingDialogs_) ratingDialogs_->dismiss();
  HistoryViewModel* history = historyRegistry_ != nullptr ? historyRegistry_->tryGet<HistoryViewModel>() : nullptr;
  if (history == nullptr) return;
  history->clear();
  historyCleared_ = true;
}

void MainAppShell::signedIn() {
  // The upload addresses for the account's first dictation: the link's own
  // prefetch ran while nobody was signed in (and was refused) or for the
  // account before, and a start never waits for them.
  if (dictation_) dictation_->controller().signedUrls().prefetchSignedUrls();
  provideDictionaryWorld();
  provideTourWorld();
  providePassiveLearningWorld();
  readEditObservability();
  provideAccountWorld();
  openHistoryScreen();
  // The history the last account's sign-out forgot loads for this one.
  if (std::exchange(historyCleared_, false)) historyRegistry_->get<HistoryViewModel>().refresh();
  const bool preloading = startHomePreload();
  provideLoadRetry();
  // The list voice matching and the screens read; a first load that failed
  // is asked again.
  if (macroScreens_) macroScreens_->ensureLoaded();
  // Set up by the preload; an orchestrator made again after this sign-in's
  // preload (its provider was reset alone) is set up here.
  HotkeyOrchestrator* orchestrator = preloading || hotkeyInitialized_ ? nullptr : hotkeyOrchestrator();
  if (orchestrator != nullptr) {
    hotkeyInitialized_ = true;
    hotkeyTasks_->spawn([orchestrator]() -> QCoro::Task<> { co_await orchestrator->initialize(); });
  }
  provideHandheldMic();
  if (hotkeyRegistry_ == nullptr || hotkeySettings_) return;
  // It loads the user's bindings from its creation on, before the settings
  // page or the home card first shows them.
  hotkeySettings_ = hotkeyRegistry_->shared<HotkeySettingsVM>();
  models_->setHotkeySettings(hotkeySettings_.get());
  if (fieldNavKeys_ != nullptr) {
    FieldNavKeys* keys = fieldNavKeys_;
    hotkeyTasks_->spawn([keys]() -> QCoro::Task<> { co_await keys->start(); });
  }
}

namespace {

// The first value of a view model that loads on its own: a task that ends
// once `ready` holds, checked at each `changed`, or once the model or the
// preload's scope goes.
template <class Model, class Signal>
QCoro::Task<> firstValueOf(Model* model, Signal changed, QObject* scope, std::function<bool()> ready) {
  if (ready()) co_return;
  const OneShot<bool> arrived;
  QObject::connect(model, changed, scope, [arrived, ready] {
    if (ready()) arrived.set(true);
  });
  QObject::connect(model, &QObject::destroyed, scope, [arrived] { arrived.set(false); });
  QObject::connect(scope, &QObject::destroyed, [arrived] { arrived.set(false); });
  auto waiting = arrived.wait();
  co_await waiting;
}

}  // namespace

bool MainAppShell::startHomePreload() {
  if (preloadStarted_) return false;
  preloadStarted_ = true;
  // The workspace shows once the sign-in's profile, dictation history and
  // macro list have loaded (or failed, or after the preload's time limit)
  // and the hotkeys are set up, so that the header, the cards, voice
  // matching and the dictation hotkey start with the account's own. The
  // home cards' flags and the account's feature flags come with the
  // profile's reply.
  preloadScope_ = std::make_unique<QObject>();
  QObject* scope = preloadScope_.get();
  std::vector<HomePreloadTask> tasks;
  if (AccountViewModel* profile = accountProfile_.get()) {
    tasks.push_back({.label = "AccountViewModel", .task = [profile, scope] {
                       return firstValueOf(profile, &AccountViewModel::stateChanged, scope, [profile] {
                         return profile->state().kind != AccountProfileState::Kind::loading;
                       });
                     }});
  }
  if (historyRegistry_ != nullptr) {
    if (HistoryViewModel* history = historyRegistry_->tryGet<HistoryViewModel>()) {
      tasks.push_back({.label = "HistoryViewModel", .task = [history, scope] {
                         return firstValueOf(history, &HistoryViewModel::stateChanged, scope,
                                             [history] { return !history->state()->isLoading; });
                       }});
    }
  }
  if (macroScreens_) {
    MacroScreens* screens = macroScreens_.get();
    tasks.push_back({.label = "MacroViewModel", .task = [screens] { return screens->firstLoad(); }});
  }
  if (HotkeyOrchestrator* orchestrator = hotkeyInitialized_ ? nullptr : hotkeyOrchestrator()) {
    hotkeyInitialized_ = true;
    tasks.push_back({.label = "HotkeyOrchestrator", .task = [orchestrator] { return orchestrator->initialize(); }});
  }
  // The specialty section's load, once per sign-in; not waited for.
  if (hotkeyRegistry_ != nullptr && hotkeyTasks_ != nullptr &&
      hotkeyRegistry_->isRegistered<SpecialtySettingsViewModel>()) {
    SpecialtySettingsViewModel* specialties = &hotkeyRegistry_->get<SpecialtySettingsViewModel>();
    HomePreload::start({.label = "SpecialtySettingsViewModel", .task = [specialties] { return specialties->preload(); }},
                       *hotkeyTasks_, log_);
  }
  models_->homeModel().startPreload(std::move(tasks));
  return true;
}

HotkeyOrchestrator* MainAppShell::hotkeyOrchestrator() {
  if (!hotkeyWorld_ && buildHotkeys_) {
    hotkeyWorld_ = buildHotkeys_();
    HomeViewModel& home = models_->homeModel();
    hotkeyWorld_->orchestrator().listen(
        [&home](const HotkeyOrchestratorState& state) { home.setHotkeyLabel(state.dareduzivHotkeyLabel); });
  }
  return hotkeyWorld_ ? &hotkeyWorld_->orchestrator() : nullptr;
}

void MainAppShell::provideAccountPage(ServiceRegistry& registry, DetachedTasks& tasks,
                                      std::function<void()> clearEngineToken) {
  if (accountRegistry_ != nullptr || !registry.isRegistered<AuthRepository>()) return;
  accountRegistry_ = &registry;
  accountTasks_ = &tasks;
  clearEngineToken_ = std::move(clearEngineToken);
  if (models_->appRouter().inShell() && login_.hasStoredLogin()) {
    provideAccountWorld();
    provideLoadRetry();
  }
}

void MainAppShell::provideSupport(ServiceRegistry& registry, SupportSettings settings) {
  if (support_ || !registry.isRegistered<UrlLauncherService>()) return;
  support_ = std::make_unique<SupportContacts>(std::move(settings), registry.get<UrlLauncherService>(),
                                               models_->snackbar());
  models_->setSupport(support_.get());
}

// What the panel's model reads and changes beside the chat controller.
struct MainAppShell::AssistantScreens {
  AssistantScreens(AssistantOrchestrator& orchestrator, AssistantRepository& repository, AppSnackbar& snackbar,
                   DetachedTasks& tasks, UrlLauncherService* links)
      : actions(orchestrator, repository, view),
        model(AssistantPanelDeps{.actions = actions,
                                 .view = view,
                                 .snackbar = snackbar,
                                 .tasks = tasks,
                                 .clock = clock,
                                 .links = links}) {}

  SystemWallClock clock;
  AssistantViewState view;
  AssistantChatActions actions;
  AssistantPanelModel model;
};

void MainAppShell::provideAssistant(ServiceRegistry& registry, DetachedTasks& tasks) {
  if (assistant_ || !registry.isRegistered<AssistantOrchestrator>()) return;
  assistant_ = std::make_unique<AssistantScreens>(registry.get<AssistantOrchestrator>(),
                                                  registry.get<AssistantRepository>(), models_->snackbar(), tasks,
                                                  registeredOrNone<UrlLauncherService>(registry));
  models_->setAssistant(&assistant_->model);
}

void MainAppShell::provideAccountWorld() {
  ServiceRegistry* r = accountRegistry_;
  if (accountProfile_ || r == nullptr) return;
  SecureStorage* secure = &r->get<SecureStorage>();
  UserProfileLocalDS* profiles = &r->get<UserProfileLocalDS>();
  DareduzivEventService* events = registeredOrNone<DareduzivEventService>(*r);
  const std::function<bool()> impersonating = [secure] { return secure->read("impersonate_jwt_token").has_value(); };
  const std::function<std::string()> impersonatedEmail = [secure] {
    return secure->read("impersonate_email").value_or(std::string());
  };
  accountProfile_ = std::make_unique<AccountViewModel>(AccountViewModelDeps{
      .auth = r->get<AuthRepository>(),
      .relay = r->get<RemoteControlServer>(),
      .cleaner = r->get<UserDataCleaner>(),
      .logging = r->get<LoggingService>(),
      .tasks = *accountTasks_,
      .cachedProfile = [profiles] { return profiles->getCachedProfile(); },
      .impersonating = impersonating,
      .recordManualLogout = [secure] { secure->recordManualLogout(); },
      .clearEngineToken = clearEngineToken_,
      .trackLogout =
          [events](std::string_view reason) {
            if (events != nullptr) trackLogout(*events, reason);
          },
      .endDictation = [this](std::string trigger) { return endDictationForAccountChange(std::move(trigger)); },
  });
  AppRouter* router = &models_->appRouter();
  accountScreen_ = std::make_unique<AccountScreen>(AccountScreenDeps{
      .account = *accountProfile_,
      .auth = r->get<AuthRepository>(),
      .snackbar = models_->snackbar(),
      .tasks = *accountTasks_,
      .specialty = registeredOrNone<SpecialtySettingsViewModel>(*r),
      .punctuation = registeredOrNone<NoAutoPunctuation>(*r),
      .cleanUp = registeredOrNone<BackgroundEditEnabled>(*r),
      .scratchpad = registeredOrNone<ScratchpadEnabled>(*r),
      .micTriggers = registeredOrNone<MicStartTriggersSetting>(*r),
      .alwaysOn = registeredOrNone<ScratchpadAlwaysOn>(*r),
      .preferences = registeredOrNone<PreferencesLocalDataSource>(*r),
      .logging = &r->get<LoggingService>(),
      .demo = registeredOrNone<CernerScratchpadDemoSetting>(*r),
      .impersonating = impersonating,
      .impersonatedEmail = impersonatedEmail,
      .resetUserScoped =
          [this, alive = alive_] {
            if (*alive) invalidateUserScopedProviders();
          },
      .endDictation = [this](std::string trigger) { return endDictationForAccountChange(std::move(trigger)); },
      .unsent = registeredOrNone<UnsentDictations>(*r),
      .navigate = [router](std::string_view route) { router->go(route); },
      .replayGuide =
          [this, router](DareduzivGuide guide) {
            if (tours_) tours_->startGuide(guide, [router](TextView route) { router->go(toUtf8(route)); });
          },
      .siteEhrSupportsTours = [r] { return siteEhrAllowsTours(*r); },
  });
  // The page's section follows the route's tab: "/account?tab=setup"
  // shows the guides.
  AccountScreen* screen = accountScreen_.get();
  const auto followTab = [router, screen] {
    const RouteMatch* match = router->currentMatch();
    screen->followRouteTab(match != nullptr && match->page == RoutePage::account
                               ? std::optional<std::string_view>(memberName(match->tab))
                               : std::nullopt);
  };
  QObject::connect(router, &AppRouter::routeChanged, screen, followTab);
  followTab();
  models_->setAccount(accountScreen_.get());
  // The home shell's impersonation banner follows the identity the world
  // is built for: every change of identity builds it again.
  const bool asAnother = impersonating();
  models_->homeModel().setImpersonation(supportToolsVisible(asAnother, r->get<AuthRepository>().currentFlags()),
                                        asAnother, impersonatedEmail());
  AccountViewModel* profile = accountProfile_.get();
  // The top bar's avatar and the welcome header name whoever the profile
  // says is signed in, as it loads and as the server's refresh lands.
  const auto showWhoIsSignedIn = [this, profile] {
    const AccountProfileState& state = profile->state();
    std::optional<std::string> firstName;
    if (state.kind == AccountProfileState::Kind::data && state.profile && (*state.profile)->providerFirstName) {
      firstName = toUtf8(*(*state.profile)->providerFirstName);
    }
    models_->homeModel().setFirstName(std::move(firstName));
    models_->homeModel().setInitials(accountInitial(state));
  };
  QObject::connect(profile, &AccountViewModel::stateChanged, screen, showWhoIsSignedIn);
  showWhoIsSignedIn();
  accountTasks_->spawn([profile] { return profile->build(); });
}

void MainAppShell::dropAccountWorld(AccountDrop when) {
  if (!accountProfile_) return;
  models_->setAccount(nullptr);
  models_->homeModel().setImpersonation(false, false, {});
  models_->homeModel().setFirstName(std::nullopt);
  models_->homeModel().setInitials("");
  accountScreen_->leave();
  accountProfile_->dispose();
  if (when == AccountDrop::now) {
    accountScreen_.reset();
    accountProfile_.reset();
    return;
  }
  accountScreen_.release()->deleteLater();
  accountProfile_.release()->deleteLater();
}

void MainAppShell::clearMacroCache() {
  if (macroRegistry_ == nullptr) return;
  try {
    // Looked up here: a store that cannot be opened fails the clearing.
    macroRegistry_->get<MacroLocalDS>().clearAll();
    log_.info("Cleared all macro cache (all users)", "MacroLocalDS");
  } catch (...) {
    LogDetails details;
    details.code = "macro_save_failed";
    details.context = {{"source", "local"}, {"operation", "clear_all"}};
    details.error = std::current_exception();
    log_.error("Failed to clear all macro cache", "MacroLocalDS", std::move(details));
    throw;
  }
}

void MainAppShell::invalidateUserScopedProviders() {
  // A failed clearing still resets every provider before it is raised:
  // left as they are, the account signed in next would be shown the last
  // one's history, dictionary and profile.
  std::exception_ptr failure;
  try {
    clearMacroCache();
  } catch (...) {
    failure = std::current_exception();
  }
  for (const std::string_view provider : kUserScopedProviders) invalidateUserScoped(provider);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> MainAppShell::endDictationForAccountChange(std::string trigger) {
  if (!dictation_) co_return;
  DareduzivSessionController* controller = &dictation_->controller();
  LoggingService& log = log_;
  std::function<QCoro::Task<>()> ending = [controller, trigger] { return controller->endForAccountChange(trigger); };
  QCoro::Task<BoundedResult> bounded = awaitWithin(std::move(ending), scheduler_, kDictationEndBound);
  const BoundedResult ended = co_await std::move(bounded);
  if (ended.timedOut) {
    log.warning("The dictation did not end within " + std::to_string(kDictationEndBound.count() / 1000) +
                    " s before the account change; what is left of it is dropped",
                "Dareduziv", {});
  }
}

void MainAppShell::invalidateUserScoped(std::string_view provider) {
  if (provider == "userProfile") {
    dropAccountWorld(AccountDrop::later);
    if (assistant_) assistant_->model.accountEnded();
  }
  if (provider == "personalDictionary") {
    dropDictionaryWorld();
    dictionaryRelay_->forgetDictionary();
  }
  if (provider == "dareduzivHistory") dropHistory();
  if (provider == "historySearch" && historyScreen_) historyScreen_->closeDialogs();
  if (provider == "sessionRatings" && historyRegistry_ != nullptr) {
    if (SessionRatingsNotifier* ratings = historyRegistry_->tryGet<SessionRatingsNotifier>()) ratings->clear();
  }
  // A banner the last account dismissed shows for the next.
  if (provider == "homeBannerDismissals") {
    models_->homeModel().bannerDismissals() = HomeBannerDismissals();
    if (updateBanner_) updateBanner_->refresh();
  }
  if (provider == "tourController") dropTourWorld();
  // It follows the account's flags: their reset is the account's end.
  if (provider == "featureFlags") {
    dropPassiveLearning();
    // The account's edit observation follows its flags as well.
    if (observability_) observability_->endAccount();
  }
  // Whatever of a dictation the last account left goes, with the pad.
  if (provider == "dareduzivController" && dictation_) dictation_->dropForAccountChange();
  if (provider == "dareduzivState") {
    if (dictation_) {
      dictation_->controller().resetPublishedState();
    } else {
      idle_.updateState([](const DareduzivState&) { return DareduzivState(); });
    }
  }
  if (provider == "macroViewModel" && macroScreens_) macroScreens_->reset();
  if (provider == "homePreload") {
    preloadStarted_ = false;
    preloadScope_.reset();
  }
  if (provider == "specialtySettings" && hotkeyRegistry_ != nullptr) {
    // The next sign-in's preload asks the server again.
    if (SpecialtySettingsViewModel* specialties = hotkeyRegistry_->tryGet<SpecialtySettingsViewModel>()) {
      specialties->reset();
    }
  }
  if (provider != "hotkeyOrchestrator") return;
  if (hotkeySettings_) {
    // The screens let go of it first; a recording it had open gives the
    // global hotkeys back before it goes (no screen will come back to it).
    std::shared_ptr<HotkeySettingsVM> settings = std::move(hotkeySettings_);
    models_->setHotkeySettings(nullptr);
    if (settings->isRecording()) {
      hotkeyTasks_->spawn([settings]() mutable -> QCoro::Task<> {
        QCoro::Task<> cancelling = settings->cancelRecording();
        co_await std::move(cancelling);
        settings.reset();
      });
    }
  }
  hotkeyInitialized_ = false;
  if (!hotkeyWorld_) return;
  hotkeyWorld_.reset();
  models_->homeModel().setHotkeyLabel({});
}

void MainAppShell::provideHomeScreenTeardown(AppWindowService& window, std::function<bool()> isQuitting,
                                             DetachedTasks& tasks) {
  if (teardownWindow_ != nullptr || !dictation_) return;
  teardownWindow_ = &window;
  teardownListener_ = window.listenToCloseRequests([this, isQuitting = std::move(isQuitting), &tasks] {
    if (homeScreenClosed_ || !isQuitting || !isQuitting() || !dictation_) return;
    homeScreenClosed_ = true;
    tasks.spawn([this] { return dictation_->injection().placeholders().deactivateForHomeScreenClose(); });
  });
}

// The view models read the controller until their end.
MainAppShell::~MainAppShell() {
  *alive_ = false;
  if (teardownListener_) teardownWindow_->stopListening(*teardownListener_);
  dropAccountWorld(AccountDrop::now);
  models_->setAssistant(nullptr);
  assistant_.reset();
  // Before the dictation it listens to.
  dropTourWorld();
  if (tourFlagsListener_) tourRegistry_->get<AuthRepository>().stopListeningToFlags(*tourFlagsListener_);
  if (tourProfileListener_) tourRegistry_->get<AuthRepository>().stopListeningToProfile(*tourProfileListener_);
  if (observabilityFlagsListener_) {
    observabilityRegistry_->get<AuthRepository>().stopListeningToFlags(*observabilityFlagsListener_);
  }
  observability_.reset();
  dropPassiveLearning();
  QObject::disconnect(learningDiagnostics_);
  if (learningFlagsListener_) learningRegistry_->get<AuthRepository>().stopListeningToFlags(*learningFlagsListener_);
  systemCheckPage_.reset();
  dropDictionaryWorld();
  models_->setHistory(nullptr);
  searchDialogs_->setHistory({});
  historyScreen_.reset();
  models_->setConnectivity(nullptr);
  connectivity_.reset();
  models_->setRemoteSessionBanners(nullptr);
  if (remoteSessionBannersCancel_) remoteSessionBannersCancel_();
  remoteSessionBanners_.reset();
  if (outageStatusListener_ && dictation_) dictation_->controller().core().removeListener(*outageStatusListener_);
  if (loadRetryStartListener_ && dictation_) dictation_->controller().core().removeListener(*loadRetryStartListener_);
  if (updateStatusListener_ && dictation_) dictation_->controller().core().removeListener(*updateStatusListener_);
  start_services_.setUpdates(nullptr);
  models_->setUpdateBanner(nullptr);
  models_->setUpdateDialogs(nullptr, nullptr);
  if (updates_) updates_->relaunch().setActivityListener({});
  updateBanner_.reset();
  updateCheck_.reset();
  updateDialogs_.reset();
  updates_.reset();
  models_->setOutageBanner(nullptr);
  outage_.reset();
  if (process_ != nullptr) process_->cancelStateListener(processListener_);
  if (syncedRepo_ != nullptr) syncedRepo_->setSyncFailedHandler({});
  if (fieldNavKeys_ != nullptr) {
    fieldNavKeys_->stop();
    fieldNavKeys_->removeSink(*fieldNavSink_);
    if (meditechNavSink_) fieldNavKeys_->removeSink(*meditechNavSink_);
  }
  models_->setHotkeySettings(nullptr);
  models_->setHandheldMic(nullptr, nullptr);
  if (handheldAudio_ != nullptr) handheldAudio_->stopListeningToChanges(handheldAudioListener_);
  handheldMic_.reset();
  handheldMicCard_.reset();
  hotkeySettings_.reset();
  hotkeyWorld_.reset();
  models_->setAudioSettings(nullptr);
  microphones_.reset();
  models_->setMacros(nullptr);
  macroScreens_.reset();
  models_.reset();
}

}  // namespace app

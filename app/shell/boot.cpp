#include "app/shell/boot.h"

#include <QPointer>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <utility>

#include <QCoreApplication>
#include <QQuickItem>
#include <QSysInfo>

#include "app/account/auth/auth_repository.h"
#include "app/account/auth/feature_flag_feed.h"
#include "app/account/crash_report_identity.h"
#include "app/account/settings/preferences_local_data_source.h"
#include "app/account/settings/dareduziv_setting_toggles.h"
#include "app/telemetry/dareduziv_event_service.h"
#include "app/shell/registration/pending_services.h"
#include "app/telemetry/analytics.h"
#include "app/core/config/runtime_config_loader.h"
#include "app/core/environment/environment.h"
#include "app/core/logging/cloud_logging.h"
#include "app/core/logging/gcp_logging.h"
#include "app/core/logging/logging_service.h"
#include "app/engine_link/engine_environment.h"
#include "app/engine_link/engine_link_world.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/scratchpad/scratchpad_native_bridge.h"
#include "app/scratchpad/scratchpad_tip_store.h"
#include "app/targets/bridge_call.h"
#include "app/shell/registration/engine_link_start.h"
#include "app/hotkeys/hotkey_service.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/in_app_target_sync.h"
#include "app/injection/in_app_text_editor.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/store/db/secure_storage.h"
#include "app/store/db/world_end.h"
#include "base/failure.h"
#include "app/injection/in_app_text_target.h"
#include "app/onboarding/milestone_counts.h"
#include "app/onboarding/tour_offers.h"
#include "app/onboarding/tour_world.h"
#include "app/overlay/overlay_app.h"
#include "app/overlay/overlay_ctrl.h"
#include "app/overlay/signed_out_notice.h"
#include "app/history/history_session_records.h"
#include "app/connectivity/service_outage_world.h"
#include "app/telemetry/dictation_telemetry.h"
#include "app/telemetry/perf_monitor.h"
#include "app/history/history_view_model.h"
#include "app/ratings/rating_nudge.h"
#include "app/shell/boot/trusted_roots.h"
#include "app/shell/crash/crash_reports.h"
#include "app/shell/home/main_app_screen.h"
#include "app/shell/home/main_app_shell.h"
#include "app/shell/home/shell_session_expiry.h"
#include "app/shell/quit/app_shutdown_handler.h"
#include "app/shell/window/app_exit.h"
#include "app/targets/ehr_target_world.h"
#include "app/targets/system_check/connection_probes.h"
#include "app/updates/update_service.h"
#include "app/updates/update_world.h"
#include "app/core/http/dio_client.h"
#include "app/core/http/requests_in_flight.h"
#include "app/dictation/dictation_world.h"
#include "app/placeholders/field_navigation.h"
#include "app/shell/registration/init_service_locator.h"
#include "platform/data_protection/secret_service_key_vault.h"
#include "platform/env/environment.h"
#include "platform/process/current_process.h"
#include "app/hotkeys/audio/audio_device_monitor.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/plugins/audio_recorder/audio_recorder.h"
#include "uiruntime/plugins/connectivity/connectivity.h"
#include "uiruntime/plugins/crash_reporting/crash_reporting.h"
#include "uiruntime/plugins/file_selector/file_selector.h"
#include "uiruntime/plugins/hotkeys/null_global_hotkeys.h"
#include "uiruntime/plugins/object_database/object_database.h"
#include "uiruntime/plugins/plugin_names.h"
#include "uiruntime/plugins/tray/tray_icon.h"
#include "app/core/failures/api_runner.h"
#include "app/shell/registration/recording_upload_links.h"
#include "uiruntime/plugins/url_launcher/url_launcher.h"
#include "uiruntime/plugins/user_idle/xcb_user_idle.h"
#include "uiruntime/plugins/window_manager/window_manager.h"
#include "app/shell/main_world.h"
#include "app/shell/screens.h"
#include "uiruntime/engine/engine.h"

namespace app {

namespace {

const QSize kMainWindowMinimumSize(768, 700);
// How long the quit lets the requests still in flight end before it aborts
// them.
constexpr std::chrono::milliseconds kRequestsInFlightBound{2000};
// The sibling product's web-app address, an installation setting.
constexpr std::string_view kOrbiskWebAppKey = "ORBISK_WEB_APP_URL";
// The macro help page ("Learn more" in the macro editor), an installation
// setting.
constexpr std::string_view kMacroHelpUrlKey = "MACRO_HELP_URL";
// The Support dialog's contacts and help centre, installation settings.
constexpr std::string_view kSupportEmailKey = "SUPPORT_EMAIL";
constexpr std::string_view kSupportPhoneDisplayKey = "SUPPORT_PHONE_DISPLAY";
constexpr std::string_view kSupportPhoneTelKey = "SUPPORT_PHONE_TEL";
constexpr std::string_view kHelpCenterUrlKey = "HELP_CENTER_URL";
// The companion browser extension's store page, which the system check's
// MEDITECH row and the EHR tour's start dialog offer; an installation
// setting.
constexpr std::string_view kExtensionStorePageKey = "MEDITECH_EXTENSION_STORE_URL";
// The athena web sign-in page the EHR tour opens for a site that runs athena
// alone, an installation setting; none unless the installation names one, as
// each site signs in at its own address.
constexpr std::string_view kAthenaSignInKey = "ATHENA_SIGN_IN_URL";
// The documentation page on contextual editing, which the handheld
// microphone page's "See documentation" opens; an installation setting.
constexpr std::string_view kContextualEditHelpKey = "CONTEXTUAL_EDIT_HELP_URL";

std::string flagText(std::string_view text) { return flagOn(text) ? "true" : "false"; }

std::string argumentList(const std::vector<std::string>& arguments) {
  std::string text = "[";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i != 0) text += ", ";
    text += arguments[i];
  }
  return text + "]";
}

QCoro::Task<> markQuitting(uiruntime::Messenger* messenger) {
  uiruntime::MethodChannel channel(*messenger, uiruntime::MessengerSide::Engine, "com.ovelin/single_instance");
  co_await channel.invoke("markQuitting");
}

// The quit's step for the edit observation's last batch, over the home
// shell when it was made.
QCoro::Task<> sendLastEditObservation(MainWorld& world) {
  if (MainAppShell* shell = world.mainApp().get()) co_await shell->endEditObservationForQuit(world.scheduler());
}

// While the shell says the program quits: an abandoned quit no longer
// does, a started shutdown does for good.
std::function<bool()> quittingTest(MainWorld& world) {
  return [&world] { return world.shell() && world.shell()->quitting(); };
}

// Starts the link to the engine, not awaited.
std::function<void()> engineConnect(MainWorld& world) {
  return [&world] {
    ServiceRegistry& registry = world.registry();
    if (!registry.isRegistered<EngineLinkWorld>()) return;
    CorvaneClient* client = &registry.get<EngineLinkWorld>().client();
    world.tasks().spawn([client]() -> QCoro::Task<> { co_await client->connect(); });
  };
}

// The end of each dictation kept in the history; the copies the server did
// not take in an earlier run are posted again now.
std::shared_ptr<SessionRecords> historySessionRecords(MainWorld& world) {
  ServiceRegistry* registry = &world.registry();
  auto* repo = dynamic_cast<BackendHistoryRepo*>(&registry->get<HistoryRepo>());
  if (repo != nullptr) {
    // What a resend posted shows on the list's next page.
    repo->setResentListener([registry](int) { registry->get<HistoryViewModel>().refresh(); });
    world.tasks().spawn([repo]() -> QCoro::Task<> { co_await repo->resendUnsent(); });
  }
  return std::make_shared<HistorySessionRecords>(
      registry->get<HistoryRepo>(), [registry] { registry->get<HistoryViewModel>().refresh(); },
      std::shared_ptr<SessionRatingNudge>(std::shared_ptr<void>(), &registry->get<RatingNudge>()),
      std::make_shared<DareduzivSessionEvents>(
          registry->get<DareduzivEventService>(), registry->get<AnalyticsService>(),
          [registry]() -> std::optional<MeditechExtensionIdentity> {
            EhrTargetWorld* targets = registry->tryGet<EhrTargetWorld>();
            return targets != nullptr ? targets->connectedMeditechIdentity() : std::nullopt;
          }));
}

// The dictation's tracking events and analytics; its warnings in the main
// window's snackbar.
std::shared_ptr<DictationTelemetry> dictationTelemetry(MainWorld& world) {
  ServiceRegistry& registry = world.registry();
  return std::make_shared<EventDictationTelemetry>(DictationTelemetryDeps{
      .events = registry.get<DareduzivEventService>(),
      .analytics = registry.get<AnalyticsService>(),
      .machineId = [] { return computeDeviceId(); },
      .showWarning =
          [&world](const std::string& message) {
            if (world.mainApp()) world.mainApp()->models().snackbar().show(message, std::nullopt, AlertType::warning);
          },
      .cloudLogSession =
          [&registry](const std::optional<std::string>& id) {
            if (CloudLogging* sink = registry.tryGet<CloudLogging>()) sink->setDictationSession(id);
          },
  });
}

// What makes the outage watch look again before its next round: the main
// window regaining the focus, recognition reconnecting or failing.
std::vector<OutageTrigger> outageTriggers(MainWorld& world) {
  std::vector<OutageTrigger> triggers;
  if (world.shell() && world.shell()->window) {
    WindowEventSignals* window = world.shell()->window.get();
    triggers.push_back([window](std::function<void()> onEvent) -> std::function<void()> {
      const ListenerId id = window->listenToFocus(std::move(onEvent));
      return [window, id] { window->stopListening(id); };
    });
  }
  ServiceRegistry& registry = world.registry();
  if (registry.isRegistered<EngineLinkWorld>()) {
    CorvaneClient* client = &registry.get<EngineLinkWorld>().client();
    triggers.push_back([client](std::function<void()> onEvent) -> std::function<void()> {
      const uiruntime::ListenerId id = client->sttStatus.listen([onEvent](const SttUpstreamStatusEvent& event) {
        if (event->state == SttUpstreamState::reconnecting || event->state == SttUpstreamState::failed) onEvent();
      });
      return [client, id] { client->sttStatus.cancel(id); };
    });
  }
  return triggers;
}

// What the system check reads of the program: the connectivity strip's
// status, the engine link's port probe and process, the recognition
// socket the engine is told of, the build's version, the foreground
// application the local datasource anchors on, the tracking events, the
// EHR targets and,
// where the program resolves updates, one resolve through the shell's
// update client.
SystemCheckProgram systemCheckProgram(MainWorld& world, EngineLinkWorld& link) {
  ServiceRegistry& registry = world.registry();
  const AppEnvironment* environment = &world.environment();
  EngineProcess* process = &link.process();
  LocalTextDatasource* local =
      registry.isRegistered<LocalTextDatasource>() ? &registry.get<LocalTextDatasource>() : nullptr;
  SystemCheckProgram program{
      .connectivity =
          [&world] { return world.mainApp() ? world.mainApp()->connectivityStatus() : ConnectivityStatus::unknown; },
      .enginePort = &link.probe(),
      .engineState = [process] { return process->state(); },
      .speechSocketAddress =
          [environment] {
            EngineEnvironmentInputs inputs;
            inputs.appEnv = [](std::string_view name) { return platform::env::get(name); };
            inputs.sttSocketBaseUrl = sttSocketBaseUrl(*environment);
            return sttSocketUrl(inputs);
          },
      .buildVersion = [environment] { return environment->settings().version; },
      .events = &registry.get<DareduzivEventService>(),
  };
  if (local != nullptr) {
    program.foregroundExecutable = [local] { return local->resolveAnchoredForegroundAppExe(); };
  }
  if (registry.isRegistered<EhrTargetWorld>()) program.targets = &registry.get<EhrTargetWorld>();
  if (registry.isRegistered<UpdateResolveRepository>()) {
    program.resolveUpdate = [&world]() -> QCoro::Task<Outcome<UpdateProbeDecision>> {
      UpdateWorld* updates = world.mainApp() ? world.mainApp()->updates() : nullptr;
      if (updates == nullptr) co_return makeFailure<UnknownFailure>("the update client has not started");
      QCoro::Task<Outcome<UpdateDecision>> resolving = updates->resolveOnce();
      const Outcome<UpdateDecision> decision = co_await resolving;
      if (!decision.ok()) co_return decision.failurePtr();
      co_return updateProbeDecision(decision.value(), updates->resolveVersion());
    };
  }
  return program;
}

// Brings the main window back for a new sign-in; a failure is logged.
void restoreForRelogin(MainWorld& world, LoggingService& logging) {
  const std::unique_ptr<ShellContainer>& shell = world.shell();
  if (!shell || !shell->window) return;
  const Outcome<Unit> restored = shell->window->restoreWindow();
  if (!restored.ok()) {
    logging.warning("Could not restore main window for re-login: " + toUtf8(restored.failure().message()),
                    "SignedOutNotice", {});
  }
}

// The dictation controller over the engine link, when there is one.
MainAppShell::DictationFactory dictationWorld(MainWorld& world, ChannelInvoke uiAutomation) {
  ServiceRegistry& registry = world.registry();
  if (!registry.isRegistered<EngineLinkWorld>()) return {};
  EngineLinkWorld* link = &registry.get<EngineLinkWorld>();
  LoggingService* logging = &registry.get<LoggingService>();
  // The dictation reads the flags the account repository last published.
  auto flags = std::make_shared<FeatureFlagFeed>(registry.get<AuthRepository>());
  // The pad hears the desktop program's focus changes through the local
  // datasource that receives them.
  std::function<std::function<void()>(std::function<void()>)> focusChanges;
  std::function<QCoro::Task<>(bool)> focusWatch;
  if (registry.isRegistered<LocalTextDatasource>()) {
    focusChanges = [local = registry.shared<LocalTextDatasource>()](std::function<void()> listener) {
      const uiruntime::ListenerId id = local->listenFocusChanges(std::move(listener));
      return std::function<void()>([local, id] { local->cancelFocusChanges(id); });
    };
    focusWatch = [local = registry.shared<LocalTextDatasource>()](bool enabled) {
      return local->setFocusWatchEnabled(enabled);
    };
  }
  return [link, logging, &registry, &world, flags, uiAutomation = std::move(uiAutomation),
          focusChanges = std::move(focusChanges),
          focusWatch = std::move(focusWatch)](StoredLogin& login, DictionaryControllerFeeds dictionary) {
    // A run started with "--test-mode" fills Flow from the canned mappings.
    const std::unique_ptr<ShellContainer>& shell = world.shell();
    const bool testMode = shell && shell->test_mode;
    LocalAudioDeviceMonitor* monitor =
        registry.isRegistered<LocalAudioDeviceMonitor>() ? &registry.get<LocalAudioDeviceMonitor>() : nullptr;
    // The background clean-up follows the account's cached preference.
    std::shared_ptr<AccountRecordStore> accountRecords;
    if (registry.isRegistered<PreferencesLocalDataSource>()) {
      accountRecords = std::make_shared<CachedPreferencesAccountRecords>(
          registry.get<PreferencesLocalDataSource>(), registry.get<SecureStorage>(), *logging);
    }
    RecordingUploadLinks uploads;
    if (registry.isRegistered<DioClient>()) {
      uploads = recordingUploadLinks(registry.get<DioClient>().client(), registry.get<ApiRunner>(),
                                     registry.get<SecureStorage>(), recordingUploadEnabled(builtFlags()));
    }
    return std::make_unique<DictationWorld>(DictationWorldDeps{
        .client = link->client(),
        .clock = link->clock(),
        .currentSttMode = link->currentSttMode(),
        .logger = *logging,
        .logging = *logging,
        .automation = registry.get<TextAutomation>(),
        .transcript = registry.get<TranscriptProcessor>(),
        .hasStoredLogin = [&login] { return login.hasStoredLogin(); },
        .sttInputs =
            [secure = &registry.get<SecureStorage>()] {
              return sessionSttInputs(*secure, [](std::string_view name) { return platform::env::get(name); });
            },
        .buildChannel = world.environment().buildChannel(),
        .featureFlags = [flags] { return flags->latest(); },
        .backend = registry.isRegistered<DioClient>() ? &registry.get<DioClient>().client() : nullptr,
        .testMode = testMode,
        .relay = &registry.get<RemoteControlServer>(),
        .audioSettings = registry.isRegistered<AudioSettings>() ? &registry.get<AudioSettings>() : nullptr,
        .deviceMonitor = monitor,
        .listenDeviceChanges = monitor == nullptr ? DictationWorldDeps::DeviceChangeListen{}
                                                  : [monitor](std::function<void(const AudioDeviceChangeEvent&)> l) {
                                                      return monitor->listen(std::move(l));
                                                    },
        .overlay = &registry.get<DesktopOverlayCtrl>(),
        .signedOutNotice = &registry.get<SignedOutNotice>(),
        .restoreWindowForRelogin = [&world, logging] { restoreForRelogin(world, *logging); },
        .ratingNudge = std::shared_ptr<SessionRatingNudge>(std::shared_ptr<void>(), &registry.get<RatingNudge>()),
        .records = historySessionRecords(world),
        .telemetry = dictationTelemetry(world),
        .recordLatency = [&registry](const std::string& name,
                                     std::int64_t milliseconds) { registry.get<PerfMonitor>().recordLatency(name, milliseconds); },
        .macroFeeds = macroControllerFeeds(registry),
        .fieldNavigationKeys = [&registry] { return registry.get<FieldNavigation>().keys(); },
        .dictionary = std::move(dictionary),
        .systemCheck = systemCheckProgram(world, *link),
        .textPath = [&registry] {
          return textPathLabel([&registry] { return registry.get<EhrTargetWorld>().target().state(); });
        },
        .meditech = &registry.get<EhrTargetWorld>().dictationProbe(),
        .lastUpdateDecision = [&world]() -> std::optional<UpdateDecisionState> {
          UpdateWorld* updates = world.mainApp() ? world.mainApp()->updates() : nullptr;
          return updates ? updates->lastUpdateDecision() : std::nullopt;
        },
        .updateStaging =
            [&world] {
              UpdateWorld* updates = world.mainApp() ? world.mainApp()->updates() : nullptr;
              return updates != nullptr && updates->updateStaging();
            },
        .accountRecords = [accountRecords]() -> AccountRecordStore* { return accountRecords.get(); },
        .toggles = {.punctuation = registry.isRegistered<NoAutoPunctuation>() ? &registry.get<NoAutoPunctuation>()
                                                                             : nullptr,
                    .cernerDemo = registry.isRegistered<CernerScratchpadDemoSetting>()
                                      ? &registry.get<CernerScratchpadDemoSetting>()
                                      : nullptr,
                    .scratchpadEnabled = registry.isRegistered<ScratchpadEnabled>()
                                             ? &registry.get<ScratchpadEnabled>()
                                             : nullptr,
                    .scratchpadAlwaysOn = registry.isRegistered<ScratchpadAlwaysOn>()
                                              ? &registry.get<ScratchpadAlwaysOn>()
                                              : nullptr},
        .milestones = registry.isRegistered<MilestoneCounts>()
                          ? std::shared_ptr<MacroMilestones>(std::shared_ptr<void>(), &registry.get<MilestoneCounts>())
                          : nullptr,
        .scratchpadChannel = uiAutomation,
        .listenFocusChanges = focusChanges,
        .setNativeFocusWatch = focusWatch,
        .inAppTarget = registry.isRegistered<InAppTextTargetRegistry>()
                           ? std::shared_ptr<InAppTextTarget>(std::shared_ptr<void>(),
                                                              &registry.get<InAppTextTargetRegistry>())
                           : nullptr,
        .toursAllowScratchpadTip =
            [&world, &registry] {
              if (!registry.isRegistered<TourProgressStore>()) return false;
              const TourWorld* tours = world.mainApp() ? world.mainApp()->tours() : nullptr;
              return scratchpadTipAllowed(registry.get<TourProgressStore>(), tours != nullptr && tours->tourRunning());
            },
        .tipStore = registry.isRegistered<ScratchpadTipStore>() ? &registry.get<ScratchpadTipStore>() : nullptr,
        .postSignedUrls = std::move(uploads.postSignedUrls),
        .uploadIdentity = std::move(uploads.uploadIdentity),
        .uploadsEnabled = std::move(uploads.uploadsEnabled),
        .onboardingCheckResults = [&world]() -> std::optional<List<DiagnosticCheckResult>> {
          TourWorld* tours = world.mainApp() ? world.mainApp()->tours() : nullptr;
          const OnboardingHealthCheck* check = tours != nullptr ? tours->healthCheck() : nullptr;
          if (check == nullptr || !check->state().hasResult) return std::nullopt;
          return check->state().results;
        },
    });
  };
}

// The account's answer to a rejected sign-in over the registry's services
// and the main window.
std::function<std::shared_ptr<SessionExpiredHandler>(ServiceRegistry&)> sessionExpiredHandler(MainWorld& world) {
  return [&world](ServiceRegistry& r) {
    LoggingService* logging = &r.get<LoggingService>();
    return shellSessionExpiredHandler(
        r, ShellSessionExpiryParts{.shell = [&world] { return world.mainApp().get(); },
                                   .tasks = world.tasks(),
                                   .restoreWindow = [&world, logging] { restoreForRelogin(world, *logging); }});
  };
}

// The splash stays after a failed start, and says why.
void showStartFailure(uiruntime::Engine& engine, std::string_view reason) {
  if (QQuickItem* splash = engine.screen()) {
    splash->setProperty("failure", QString::fromStdString(startFailureText(reason)));
  }
}

// What the update client reads of the main window and of the desktop's
// idle time, and asks of the quit, each looked up when it is needed (the
// shell's window parts come and go). Where the desktop gives no idle time
// (Wayland), input reads as never idle.
UpdateWindowHooks updateWindowHooks(uiruntime::Engine& engine, MainWorld& world) {
  QQuickWindow* window = engine.window();
  auto idle = std::make_shared<uiruntime::XcbUserIdle>();
  return UpdateWindowHooks{
      .inputIdle = [idle] { return Duration::milliseconds(idle->idle_time().value_or(std::chrono::milliseconds(0)).count()); },
      .windowVisible = [window] { return window != nullptr && window->isVisible(); },
      .windowFocused = [window] { return window != nullptr && window->isActive(); },
      .requestQuit = [&world]() -> Outcome<Unit> {
        const std::unique_ptr<ShellContainer>& shell = world.shell();
        if (!shell || !shell->exit) return makeFailure<UnknownFailure>("the app cannot quit yet");
        return shell->exit->requestQuit();
      },
      .abandonQuit =
          [&world](bool shutdownStarted) {
            const std::unique_ptr<ShellContainer>& shell = world.shell();
            if (shell && shell->exit) shell->exit->abandonQuit(shutdownStarted);
          },
      .shutdownStarted =
          [&world] {
            const std::unique_ptr<ShellContainer>& shell = world.shell();
            return shell && shell->shutdown && shell->shutdown->started();
          },
  };
}

// In a test-mode run: the scripted resolve and readings of the user's rest
// the test-automation server sets, made once and kept by the shell; the
// real ones are reached through the update client once it exists.
UpdateSourceOverrides testModeUpdateSources(MainWorld& world) {
  const std::unique_ptr<ShellContainer>& shell = world.shell();
  ServiceRegistry& registry = world.registry();
  if (!shell || !shell->test_mode || !registry.isRegistered<UpdateResolveRepository>()) return {};
  if (!shell->updateResolver) {
    shell->updateResolver = std::make_unique<ScriptedResolveRepository>(registry.get<UpdateResolveRepository>(),
                                                                        registry.get<LoggingService>());
  }
  if (!shell->updateClocks) {
    const auto relaunch = [&world]() -> RelaunchScheduler* {
      UpdateWorld* updates = world.mainApp() ? world.mainApp()->updates() : nullptr;
      return updates != nullptr ? &updates->relaunch() : nullptr;
    };
    shell->updateClocks = std::make_unique<TestModeUpdateClocks>(
        [relaunch]() -> IdleTimeSource* {
          RelaunchScheduler* scheduler = relaunch();
          return scheduler != nullptr ? &scheduler->builtInIdleTime() : nullptr;
        },
        [relaunch]() -> LastDictationTimeSource* {
          RelaunchScheduler* scheduler = relaunch();
          return scheduler != nullptr ? &scheduler->builtInSinceDictation() : nullptr;
        });
  }
  return {.resolver = shell->updateResolver.get(),
          .idleTime = &shell->updateClocks->idle,
          .sinceDictation = &shell->updateClocks->noDareduziv};
}

// The home shell with its dictation, built before the user-info refresh
// so that the edit observation's provider is alive from then on; passive
// learning's provider comes first, as the observation reads its fields
// through it once both run.
void buildHomeShell(uiruntime::Engine& engine, MainWorld& world) {
  ServiceRegistry& registry = world.registry();
  world.mainApp() = std::make_unique<MainAppShell>(
      registry.get<SecureStorage>(), registry.get<LoggingService>(), world.scheduler(), engineConnect(world),
      dictationWorld(world, channelInvoke(engine.messenger(), std::string(ScratchpadNativeBridge::kChannel))), channelInvoke(engine.messenger(), std::string(kPermissionsChannel)));
  world.mainApp()->providePassiveLearning(registry, world.tasks(), world.scheduler());
  world.mainApp()->provideEditObservability(registry, world.tasks());
}

// The main application in place of the splash: the router's first
// navigation decides between the home shell and the sign-in page.
void showHomeShell(uiruntime::Engine& engine, MainWorld& world) {
  ServiceRegistry& registry = world.registry();
  if (registry.isRegistered<EngineLinkWorld>()) world.mainApp()->followEngineProcess(registry.get<EngineLinkWorld>().process());
  world.mainApp()->showSignIn(registry, world.tasks(), world.environment(),
                              registry.get<RuntimeConfigLoader>().getValue(kOrbiskWebAppKey));
  world.mainApp()->setExtensionStorePage(registry.get<RuntimeConfigLoader>().getValue(kExtensionStorePageKey));
  world.mainApp()->setAthenaSignInAddress(registry.get<RuntimeConfigLoader>().getValue(kAthenaSignInKey));
  world.mainApp()->setContextualEditHelpAddress(registry.get<RuntimeConfigLoader>().getValue(kContextualEditHelpKey));
  const QPointer<QQuickWindow> mainWindow(engine.window());
  WindowEventSignals* windowEvents = world.shell() ? world.shell()->window.get() : nullptr;
  world.mainApp()->provideTours(
      registry, world.tasks(),
      [mainWindow] {
        if (mainWindow) mainWindow->showMinimized();
      },
      // Restored when minimized, then shown active and focused.
      [mainWindow] {
        if (!mainWindow) return;
        if (mainWindow->windowStates() & Qt::WindowMinimized) mainWindow->showNormal();
        mainWindow->show();
        mainWindow->raise();
        mainWindow->requestActivate();
      },
      windowEvents == nullptr ? std::function<std::function<void()>(std::function<void()>)>()
                              : [windowEvents](std::function<void()> onFocus) -> std::function<void()> {
                                  const ListenerId id = windowEvents->listenToFocus(std::move(onFocus));
                                  return [windowEvents, id] { windowEvents->stopListening(id); };
                                });
  world.mainApp()->provideMacroScreens(registry, world.tasks(),
                                       registry.get<RuntimeConfigLoader>().getValue(kMacroHelpUrlKey));
  {
    RuntimeConfigLoader& config = registry.get<RuntimeConfigLoader>();
    world.mainApp()->provideSupport(registry, SupportSettings{.email = config.getValue(kSupportEmailKey),
                                                              .phoneDisplay = config.getValue(kSupportPhoneDisplayKey),
                                                              .phoneTel = config.getValue(kSupportPhoneTelKey),
                                                              .helpCenterUrl = config.getValue(kHelpCenterUrlKey)});
  }
  world.mainApp()->provideAssistant(registry, world.tasks());
  if (registry.isRegistered<TextAutomation>()) {
    // The host's system-wide hotkeys, or the refusing form where it has none.
    std::shared_ptr<uiruntime::GlobalHotkeys> hotkeys =
        engine.plugins().find<uiruntime::GlobalHotkeys>(uiruntime::plugin_names::kGlobalHotkeys);
    if (!hotkeys) hotkeys = std::make_shared<uiruntime::NullGlobalHotkeys>();
    world.mainApp()->showTextAutomationTest(registry.get<TextAutomation>(), hotkeys, world.scheduler());
    if (registry.isRegistered<HotkeyService>()) {
      world.mainApp()->provideHotkeyOrchestrator(registry, std::move(hotkeys), world.scheduler(), world.tasks());
    }
  }
  if (registry.isRegistered<HotkeyService>()) world.mainApp()->provideHotkeySettings(registry, world.tasks());
  world.mainApp()->provideMicrophoneScreens(registry);
  world.mainApp()->provideHistoryScreen(registry, world.tasks());
  world.mainApp()->provideConnectivity(
      registry, engine.plugins().find<uiruntime::Connectivity>(uiruntime::plugin_names::kConnectivity),
      world.scheduler());
  world.mainApp()->provideServiceOutage(registry, world.tasks(), world.scheduler(),
                                        world.environment().settings().version, outageTriggers(world));
  world.mainApp()->provideRemoteSessionBanners(registry, world.tasks());
  world.mainApp()->provideDictionary(
      registry, world.tasks(),
      engine.plugins().find<uiruntime::FileSelector>(uiruntime::plugin_names::kFileSelector));
  world.mainApp()->provideUpdates(registry, world.tasks(), world.scheduler(), updateWindowHooks(engine, world),
                                  testModeUpdateSources(world));
  world.mainApp()->provideAccountPage(registry, world.tasks(), [registry = &registry] {
    if (CorvaneClient* client = engineClient(*registry)) client->clearAuthToken();
  });
  if (world.shell() && world.shell()->window) {
    world.mainApp()->provideHomeScreenTeardown(*world.shell()->window, quittingTest(world), world.tasks());
  }
  showMainApp(engine, world.mainApp()->models());
}

// The cloud-logging client: its diagnostic file in the user's log folder,
// its addresses on the development proxy's origin when the run's backend
// override names one.
CloudLoggingFactory cloudLoggingFactory(MainWorld& world) {
  return [&world](const std::string& projectId, std::optional<base::Json> credential) {
    const std::optional<std::string> loopbackOrigin =
        acceptedBackendOverride(platform::env::get("OVELIN_BACKEND_BASE_URL"), {});
    return std::make_shared<GCPLogging>(GcpLoggingDeps{.projectId = projectId,
                                                       .credentials = std::move(credential),
                                                       .environment = world.environment(),
                                                       .scheduler = world.scheduler(),
                                                       .tasks = world.tasks(),
                                                       .network = world.network(),
                                                       .addresses = cloudLoggingAddresses(loopbackOrigin),
                                                       .diagFolder = userLogsFolder(),
                                                       .console = standardOutput()});
  };
}

RegistrationDeps registrationDeps(uiruntime::Engine& engine, MainWorld& world, const BuildFlags& flags,
                                  const std::filesystem::path& programFolder,
                                  std::shared_ptr<uiruntime::CrashReporting> crashReporting) {
  QQuickWindow* window = engine.window();
  const bool fileLogging = flagOn(flags.enable_file_logging);
  return RegistrationDeps{
      .facility = world.facility(),
      .logFile = LogFileOptions{.enabled = fileLogging,
                                .folder = userLogsFolder(),
                                .folderIsFallback =
                                    !std::filesystem::path(platform::env::get("XDG_STATE_HOME").value_or(""))
                                         .is_absolute(),
                                .now = [] { return std::chrono::system_clock::now(); },
                                .print = printConsoleLine,
                                .printDebug = consoleShowsDebugLines()},
      .store = world.store(),
      .keyVault = std::make_shared<platform::SecretServiceKeyVault>(),
      .environment = world.environment(),
      .configuration = builtRuntimeConfig(programFolder),
      .scheduler = world.scheduler(),
      .tasks = world.tasks(),
      .network = world.network(),
      // The project and the credential are the configuration loader's.
      .cloudLogging = CloudLoggingStart{.projectId = {},
                                        .defaultProjectId = {},
                                        .appVersion = world.environment().settings().version,
                                        .loadCredential = {},
                                        .makeSink = cloudLoggingFactory(world),
                                        .console = &world.consoleLogger()},
      .windowManager = world.windowManager(),
      .urlLauncher = engine.plugins()
                         .find<uiruntime::UrlLauncher>(uiruntime::plugin_names::kUrlLauncher)
                         .get(),
      .textFieldFocused = [window] { return isInAppTextFieldFocused(window); },
      .mainQuickWindow = [window] { return window; },
      .focusChanges =
          [window, &world](std::function<void()> onChange) {
            if (window != nullptr) QObject::connect(window, &QQuickWindow::activeFocusItemChanged, &world, onChange);
          },
      .nativeTextTarget = nativeTextTargetCall(engine.messenger()),
      .applyCrashReportScope =
          [crashReporting](const CrashReportScope& scope) {
            if (crashReporting) applyCrashReportScope(*crashReporting, scope);
          },
      .clearCrashReportIdentity =
          [crashReporting] {
            if (crashReporting) clearCrashReportIdentity(*crashReporting);
          },
      .overrides = {},
      .engineLink = EngineLinkStart{.dataFolder = world.folders().application_support().toStdString(),
                                    .programFolder = programFolder,
                                    .autoLaunch = flagOn(flags.auto_launch_engine),
                                    .isQuitting = quittingTest(world),
                                    .appEnv = [](std::string_view name) { return platform::env::get(name); },
                                    .crashReporting = crashReporting},
      .worldEnd = &world.worldEnd(),
      .globalHotkeys = engine.plugins().find<uiruntime::GlobalHotkeys>(uiruntime::plugin_names::kGlobalHotkeys),
      .hostMessenger = &engine.messenger(),
      .audioRecorders =
          engine.plugins().find<uiruntime::AudioRecorderFactory>(uiruntime::plugin_names::kAudioRecorder),
      .preferencesFile = (std::filesystem::path(world.folders().application_config().toStdString()) /
                          FileLocalPreferences::kFileName)
                             .string(),
      .previousPreferencesFile = (std::filesystem::path(world.folders().application_support().toStdString()) /
                                  FileLocalPreferences::kFileName)
                                     .string(),
      .warningSnackbar =
          [owner = &world](const std::string& message, std::chrono::milliseconds shownFor) {
            if (!owner->mainApp()) throw std::runtime_error("the main window is not up yet");
            owner->mainApp()->models().snackbar().show(message, std::nullopt, AlertType::warning, shownFor);
          },
  };
}

// The crash reports' DSN, read before anything is registered: a loader of
// its own over the installation's configuration.
std::string crashReportDsn(MainWorld& world, const std::filesystem::path& programFolder) {
  LoggingService logging(world.facility());
  RuntimeConfigLoader config(builtRuntimeConfig(programFolder), logging);
  return config.getValue(kCrashReportDsnKey);
}

void startMainBoot(uiruntime::Engine& engine, MainWorld& world, const BuildFlags& flags,
                   std::shared_ptr<uiruntime::WindowManager> windowManager,
                   std::shared_ptr<uiruntime::TrayIcon> trayIcon) {
  const std::filesystem::path programFolder = QCoreApplication::applicationDirPath().toStdString();
  auto crashReporting = engine.plugins().find<uiruntime::CrashReporting>(uiruntime::plugin_names::kCrashReporting);
  uiruntime::Engine* host = &engine;
  MainWorld* owner = &world;
  // The plug-ins live on the engine; the world keeps them for the shell.
  world.keepPlugins(windowManager, trayIcon);
  world.bootContext().emplace(MainBootContext{
      .bootLog = world.bootLog(),
      .flags = flags,
      .arguments = engine.arguments(),
      .environment = world.environment(),
      .registry = world.registry(),
      .errorHandlers = world.errorHandlers(),
      .windowManager = *windowManager,
      .trayIcon = *trayIcon,
      .scheduler = world.scheduler(),
      .tasks = world.tasks(),
      .testModeServer = world.testModeServer(),
      .programFolder = programFolder,
      .initServices = [host, owner, flags, programFolder, crashReporting](ServiceRegistry& registry) {
        return initServiceLocator(registry, registrationDeps(*host, *owner, flags, programFolder, crashReporting));
      },
      .keepEditObservability = [host, owner] { buildHomeShell(*host, *owner); },
      .showMainApp = [host, owner] { showHomeShell(*host, *owner); },
      .markInstanceQuitting = [host] { return markQuitting(&host->messenger()); },
      .sendLastEditObservation = [owner] { return sendLastEditObservation(*owner); },
      .endRequestsInFlight =
          [owner] { return endRequestsInFlight(owner->network(), owner->scheduler(), kRequestsInFlightBound); },
      .endProcess = [](int code) { platform::process::exit_immediately(code); },
      .steadyClock = [] { return std::chrono::steady_clock::now(); },
      // The desktop program's version as the update service runs it (the
      // version folder's program version library), none without one.
      .installedVersion = [owner]() -> std::optional<std::string> {
        ServiceRegistry& registry = owner->registry();
        if (!registry.isRegistered<UpdateService>()) return std::nullopt;
        const std::string& running = registry.get<UpdateService>().currentVersion();
        if (running.empty()) return std::nullopt;
        return running;
      },
      .osVersion = hostPlatformName() + " " + QSysInfo::productVersion().toStdString(),
      .sessionExpiredHandler = sessionExpiredHandler(*owner),
  });
  world.bootTask().emplace(
      runBootGuarded(world, [host](const std::string& reason) { showStartFailure(*host, reason); }));
}

}  // namespace

std::string startFailureText(std::string_view reason) {
  std::string text = "Ovelin Dareduziv could not start.";
  if (!reason.empty()) {
    text += "\n\n";
    text += reason;
  }
  text += "\n\nRestart the app and try again. If the problem continues, contact support.";
  return text;
}

QCoro::Task<> runBootGuarded(MainWorld& world, std::function<void(const std::string&)> onFailure) {
  std::exception_ptr failed;
  try {
    co_await runMainBoot(*world.bootContext(), world.shell());
  } catch (...) {
    failed = std::current_exception();
  }
  // Written as the FAILED boot line already; the splash stays and says so.
  if (failed && !isWorldEnded(failed) && onFailure) onFailure(base::failure_message(failed));
}

BootRoute bootToFirstScreen(BootLog& log, const BuildFlags& flags, const std::vector<std::string>& arguments,
                            ErrorHandlerSet& handlers) {
  log.write("[Main] === Boot diagnostics started ===");
  log.write("[Main] AUTO_LAUNCH_ENGINE raw=\"" + flags.auto_launch_engine + "\" \u2192 " +
            flagText(flags.auto_launch_engine));
  log.write("[Main] ENABLE_FILE_LOGGING \u2192 " + flagText(flags.enable_file_logging));
  log.write("[Main] RECORD_SESSIONS \u2192 " + flagText(flags.record_sessions));
  log.write("[Main] RECORD_BUT_DONT_UPLOAD_SESSIONS \u2192 " + flagText(flags.record_but_dont_upload_sessions));
  log.write("[Main] args=" + argumentList(arguments));
  trustBuiltInRootCertificates([&log](std::string_view line) { log.write(line); });
  installErrorHandlers(handlers);
  if (std::find(arguments.begin(), arguments.end(), "--overlay") != arguments.end()) {
    log.write("[Main] Running as overlay (detected via --overlay arg)");
    log.flush();
    return BootRoute::Overlay;
  }
  log.write("[Main] Running as main app \u2013 showing splash");
  return BootRoute::MainApp;
}

namespace {

// The boot that crash reporting runs: the window prepared, the boot
// diagnostics file, the boot lines, the built-in roots and the first
// chaining of the error handlers, then the overlay application or the
// splash and the main application's boot.
void runBootSteps(uiruntime::Engine& engine, MainWorld& world) {
  namespace names = uiruntime::plugin_names;
  auto windowManager = engine.plugins().find<uiruntime::WindowManager>(names::kWindowManager);
  if (windowManager) {
    windowManager->ensure_initialized();
    windowManager->set_minimum_size(kMainWindowMinimumSize);
  } else if (QQuickWindow* window = engine.window()) {
    window->setMinimumSize(kMainWindowMinimumSize);
  }
  const BuildFlags flags = builtFlags();
  BootLog& log = world.bootLog();
  if (flagOn(flags.enable_file_logging)) {
    log.attachDiagnostics(openBootDiagnosticsFile(userLogsFolder(), std::chrono::system_clock::now()));
  }

  if (bootToFirstScreen(log, flags, engine.arguments(), world.errorHandlers()) == BootRoute::Overlay) {
    runOverlayApp(engine);
    return;
  }
  showScreenOrWarn(engine, Screen::SplashApp);

  auto trayIcon = engine.plugins().find<uiruntime::TrayIcon>(names::kTrayIcon);
  auto database = engine.plugins().find<uiruntime::ObjectDatabase>(names::kObjectDatabase);
  if (!windowManager || !trayIcon || !database) {
    constexpr std::string_view kMissing = "the host registered no window manager, tray or database";
    const std::string line = "[Main] initServiceLocator() FAILED: " + std::string(kMissing);
    log.write(line + "\n");
    log.flush();
    // As a failed registration: the report says why the app did not start.
    if (world.errorHandlers().platform) {
      world.errorHandlers().platform(ErrorDetails{.error = line, .stackTrace = std::nullopt, .fatal = true});
    }
    showStartFailure(engine, kMissing);
    return;
  }
  world.prepareMainApp(*database);
  startMainBoot(engine, world, flags, std::move(windowManager), std::move(trayIcon));
}

}  // namespace

void runBoot(uiruntime::Engine& engine) {
  // The engine's world holds what crash reporting chains into (the error
  // handlers) and reads (the environment); the boot's lines reach the
  // diagnostics file once its step opens it.
  auto owned = std::make_unique<MainWorld>(
      BootLog(standardOutput(), nullptr, [] { return std::chrono::system_clock::now(); }));
  MainWorld& world = *owned;
  engine.setObjectGraph(std::move(owned));

  // Crash reporting first, so that a failure anywhere in the boot is
  // reported; it runs the boot, then the tags are applied.
  auto crashReporting =
      engine.plugins().find<uiruntime::CrashReporting>(uiruntime::plugin_names::kCrashReporting);
  const std::filesystem::path programFolder = QCoreApplication::applicationDirPath().toStdString();
  const bool reporting = startCrashReporting(crashReporting, world.environment(),
                                             crashReportDsn(world, programFolder), world.errorHandlers());
  runBootSteps(engine, world);
  if (!reporting) return;
  try {
    applyCrashScopeTags(*crashReporting, world.environment(), thisCrashScopeHost());
  } catch (...) {
    // Reports without the tags are still reports.
  }
}

}  // namespace app

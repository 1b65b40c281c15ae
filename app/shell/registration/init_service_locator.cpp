/*
 * Sets up the app's services in one ServiceRegistry and starts the few that must run from the
 * beginning. initServiceLocator first makes the services the rest leans on, one after another:
 * logging, the object store, secure storage, preferences, configuration and the cloud log. Then
 * the register functions add factories that run at a lookup, so a factory may name a service
 * registered further down. Last come the device listing and the background starts. The factories
 * keep the addresses of the scheduler, the task set, the network manager and the environment, so
 * these must outlive the registry.
 */
#include "app/shell/registration/init_service_locator.h"

#include <QNetworkAccessManager>

#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/account/assistant/assistant_message_store.h"
#include "app/account/assistant/assistant_orchestrator.h"
#include "app/account/assistant/assistant_repository.h"
#include "app/account/assistant/assistant_sse_service.h"
#include "app/account/auth/anonymous_token_service.h"
#include "app/shell/registration/engine_link_start.h"
#include "app/store/records/uuid_source.h"
#include "app/account/auth/backend_auth_repository.h"
#include "app/account/auth/fetch_user_info.h"
#include "app/account/auth/user_profile_local_ds.h"
#include "app/account/auth/sso_login_service.h"
#include "app/account/log_identity.h"
#include "app/account/user_data_cleaner.h"
#include "app/account/settings/dareduziv_setting_toggles.h"
#include "app/account/settings/mic_start_triggers_setting.h"
#include "app/account/settings/preferences_local_data_source.h"
#include "app/account/settings/preferences_repository.h"
#include "app/account/settings/preferences_writer.h"
#include "app/account/settings/medical_field_settings.h"
#include "app/core/config/runtime_config_loader.h"
#include "app/core/logging/cloud_logging.h"
#include "app/store/records/clock.h"
#include "app/telemetry/dareduziv_event_service.h"
#include "app/core/environment/environment.h"
#include "app/core/failures/api_runner.h"
#include "app/core/failures/error_mapper.h"
#include "app/core/http/dio_client.h"
#include "app/core/logging/logging_service.h"
#include "app/core/services/engine_process_control.h"
#include "app/core/services/service_registry.h"
#include "app/core/time/detached_tasks.h"
#include "app/telemetry/analytics_service.h"
#include "app/telemetry/perf_monitor.h"
#include "app/core/time/scheduler.h"
#include "app/dictation/dictation_null_services.h"
#include "app/dictation/text_field_seams.h"
#include "app/engine_link/engine_link_world.h"
#include "app/hotkeys/field_nav_keys.h"
#include "app/placeholders/field_navigation.h"
#include "app/ratings/dareduziv_feedback.h"
#include "app/ratings/rate_dareduziv_view_model.h"
#include "app/ratings/rating_nudge_policy.h"
#include "app/hotkeys/handheld/handheld_mic_button_config.h"
#include "app/hotkeys/handheld/hid_service.h"
#include "app/hotkeys/hotkey_repo.h"
#include "app/hotkeys/hotkey_service.h"
#include "app/hotkeys/hotkey_settings_vm.h"
#include "app/hotkeys/relay/relay_registration.h"
#include "app/injection/automation/text_automation_instances.h"
#include "app/injection/datasources/local_target_datasource.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/injection/in_app_text_editor.h"
#include "app/injection/in_app_text_target.h"
#include "app/injection/keys/text_clipboard.h"
#include "app/injection/orchestrator/text_automation_adapters.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/history/history_repo.h"
#include "app/history/history_view_model.h"
#include "app/macros/dareduziv_rating_lookup.h"
#include "app/macros/macro_repository.h"
#include "app/macros/macro_view_model.h"
#include "app/macros/personal_dictionary_api.h"
#include "app/macros/tour_demo_macro.h"
#include "app/macros/dictionary/personal_dictionary_repository.h"
#include "app/onboarding/milestone_counts.h"
#include "app/onboarding/scratchpad_tip_seen_writer.h"
#include "app/scratchpad/scratchpad_tip_store.h"
#include "app/onboarding/tour_interactions_writer.h"
#include "app/store/db/dictionary_enrichment_store_provider.h"
#include "app/updates/update_resolve_repository.h"
#include "app/updates/update_service.h"
#include "app/hotkeys/audio/audio_settings_view_model.h"
#include "app/overlay/overlay_ctrl.h"
#include "app/overlay/overlay_host_link.h"
#include "app/overlay/signed_out_notice.h"
#include "app/postedit/observability/edit_observation_api.h"
#include "app/ratings/rating_nudge.h"
#include "app/hotkeys/audio/audio_device_monitor.h"
#include "app/hotkeys/audio/local_audio_settings.h"
#include "app/hotkeys/audio/mic_selection_coordinator.h"
#include "app/shell/controls/url_launcher_service.h"
#include "app/shell/focus/focus_handlers.h"
#include "app/shell/registration/credential_checks.h"
#include "app/shell/registration/device_monitor_start.h"
#include "app/shell/registration/pending_services.h"
#include "app/targets/ehr_target_world.h"
#include "app/shell/registration/stored_tokens.h"
#include "app/shell/routing/route_guards.h"
#include "app/store/db/entities.h"
#include "app/store/db/local_storage_recovery.h"
#include "app/store/db/object_box_store.h"
#include "app/store/db/secure_storage.h"
#include "app/store/db/store.h"
#include "app/store/db/user_scoped_box.h"
#include "base/failure.h"
#include "uiruntime/plugins/hotkeys/null_global_hotkeys.h"

namespace app {

namespace {

constexpr std::string_view kTag = "ServiceLocator";

template <class Interface, class Null = Interface>
ServiceRegistry::Factory<Interface> nullForm() {
  return [](ServiceRegistry&) -> std::shared_ptr<Interface> { return std::make_shared<Null>(); };
}

// A factory that makes the override when one is given, else the null form.
template <class Interface, class Null>
ServiceRegistry::Factory<Interface> overridable(std::function<std::shared_ptr<Interface>()> make) {
  // The choice is made once, at registration. An empty make must not reach the factory below,
  // since calling an empty std::function throws std::bad_function_call, and that would surface
  // only at the first lookup.
  if (!make) return nullForm<Interface, Null>();
  return [make = std::move(make)](ServiceRegistry&) { return make(); };
}

// The ## pastes Null in front of the name: APP_REGISTER_NULL(registry, ProcessKiller) registers a
// NullProcessKiller under ProcessKiller. It therefore works for plain names without a namespace
// prefix, and the Null class must exist under exactly that name.
#define APP_REGISTER_NULL(registry, Name) (registry).registerLazy<Name>(nullForm<Name, Null##Name>())

// A part of the engine link's world, which owns it; the registry drops
// these entries before the world's own.
template <class Part>
void registerLinkPart(ServiceRegistry& registry, Part* (*part)(EngineLinkWorld&)) {
  registry.registerLazy<Part>([part](ServiceRegistry& r) {
    // The empty first argument makes a shared_ptr that points at the part but owns nothing, so
    // dropping it deletes nothing. An owning pointer would delete an object the world already
    // owns. The part is valid for as long as the EngineLinkWorld is, and looking it up builds the
    // world if it does not exist yet. The same form is used below for the preference cache, the
    // audio services and the overlay engine.
    return std::shared_ptr<Part>(std::shared_ptr<void>(), part(r.get<EngineLinkWorld>()));
  });
}

// One account-scoped box; with or without the id-sequence repair.
template <class Entity>
void registerBox(ServiceRegistry& registry, bool withRecovery) {
  registry.registerLazy<UserScopedBox<Entity>>([withRecovery](ServiceRegistry& r) {
    ObjectBoxStore& store = r.get<ObjectBoxStore>();
    SecureStorage& secure = r.get<SecureStorage>();
    // The recovery is the instance initServiceLocator also gave to SecureStorage, so it must be
    // registered before a repairing box is looked up. Without the repair the box gets a null
    // pointer and the service is not touched.
    LocalStorageRecovery* recovery = withRecovery ? &r.get<LocalStorageRecovery>() : nullptr;
    return std::make_shared<UserScopedBox<Entity>>(store, secure, recovery);
  });
}

// Who is signed in now, as the store says, applied to the cloud sink and
// the crash-report scope.
LogIdentityTargets logIdentityTargets(ServiceRegistry& registry,
                                      const std::function<void(const CrashReportScope&)>& crash) {
  CloudLogging* sink = registry.tryGet<CloudLogging>();
  LogIdentityTargets targets;
  // With no sink registered both identity setters stay empty and just the crash-report scope is
  // filled in, so applyLogIdentity can meet targets that are unset. The setters hold a bare
  // pointer to the sink; the callers here pass the targets straight on and keep none.
  if (sink != nullptr) {
    targets.setIdentity = [sink](std::optional<std::string> email, std::optional<std::int64_t> id) {
      sink->setIdentity(std::move(email), id);
    };
    targets.setImpersonatedIdentity = [sink](std::optional<std::string> email, std::optional<std::int64_t> id) {
      sink->setImpersonatedIdentity(std::move(email), id);
    };
  }
  targets.applyCrashReportScope = crash;
  return targets;
}

// The bindings again after the user's data came back (its preferences
// may have changed them); a failure is the refresh's to log.
QCoro::Task<> reloadHotkeyBindings(ServiceRegistry& registry) {
  if (!registry.isRegistered<HotkeyService>()) co_return;
  const Outcome<Unit> reloaded = co_await registry.get<HotkeyService>().reload();
  // The refresh that calls this takes a plain task without a result, so a failed Outcome has to
  // become an exception or it would be lost.
  if (!reloaded.ok()) throw std::runtime_error(toUtf8(reloaded.failure().message()));
}

// Tells the relay that the signed-in account changed and ends a failure here as a warning. The
// lookup of RemoteControlServer sits inside the try, so an error while the server is being built
// is covered as well. That matters for onIdentityChanged, which awaits this as part of the auth
// repository's identity change: a relay that cannot be reached does not fail that change.
QCoro::Task<> notifyRelay(ServiceRegistry& registry) {
  std::exception_ptr failure;
  try {
    co_await registry.get<RemoteControlServer>().onIdentityChanged();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    registry.get<LoggingService>().warning(
        "Could not notify relay of identity change: " + base::failure_message(failure), kTag, {});
  }
}

// Reads the identity from the store and labels the logs first, then tells the relay. There is no
// check that anyone is known, unlike at the start, so an empty store passes an empty identity on.
// Errors from reading or labelling are not caught and reach whoever awaits the task. The crash
// callback is taken by value because the task may be spawned and go on after the caller's copy is
// gone.
QCoro::Task<> onIdentityChanged(ServiceRegistry& registry, std::function<void(const CrashReportScope&)> crash) {
  SecureStorage& secure = registry.get<SecureStorage>();
  applyLogIdentity(readLogIdentity([&secure](std::string_view key) { return secure.read(key); }),
                   logIdentityTargets(registry, crash));
  co_await notifyRelay(registry);
}

// A clean-up step removing every row of one user-scoped box (none
// registered: nothing to remove).
template <class Entity>
UserDataCleanupStep wipeBox(ServiceRegistry* registry, std::string name) {
  // Whether the box is registered is asked when the step runs, not when it is made, so this does
  // not depend on the order of registration. A registered box that nobody used yet is built here
  // just to be emptied, since its rows may come from an earlier run.
  return {.name = std::move(name), .run = [registry] {
            if (registry->isRegistered<UserScopedBox<Entity>>()) registry->get<UserScopedBox<Entity>>().removeAll();
          }};
}

// The clean-up step of the dictation copies the server has; the ones it
// has not taken yet stay, under their account, for its next sign-in.
UserDataCleanupStep wipeSentDictations(ServiceRegistry* registry) {
  return {.name = "dictation sessions", .run = [registry] {
            if (!registry->isRegistered<UserScopedBox<DareduzivSessionEntity>>()) return;
            UserScopedBox<DareduzivSessionEntity>& box = registry->get<UserScopedBox<DareduzivSessionEntity>>();
            // Matches rows whose uploadPending is 0: of two dictations with 0 and 1, the first is
            // removed and the second stays. The wipe in runCredentialChecks asks for the unsent
            // ones to go too, because they belong to another backend.
            box.removeAll(box.equals("uploadPending", std::int64_t{0}));
          }};
}

// The instance when it is registered (built now if need be), else none.
template <class Interface>
Interface* optionalService(ServiceRegistry& r) {
  return r.isRegistered<Interface>() ? &r.get<Interface>() : nullptr;
}

// The specialty section follows who is signed in (an impersonation's start
// and end included), once it was asked for.
void followIdentityInSpecialties(ServiceRegistry& registry, DetachedTasks& tasks) {
  SpecialtySettingsViewModel* model = registry.tryGet<SpecialtySettingsViewModel>();
  if (model == nullptr) return;
  if (!registry.get<SecureStorage>().accountId()) {
    model->reset();
    return;
  }
  tasks.spawn([model] { return model->reload(); });
}

// The setting toggles over the preference cache, its push and the
// device's key-value store (registered later, looked up when first asked).
void registerSettingToggles(ServiceRegistry& registry, DetachedTasks& tasks) {
  // Copied into the factories that need it and called when a toggle is first built. The device
  // store, the cache and the repository become null pointers when they are not registered, so the
  // toggles have to cope with missing ones; the logging service is looked up with get and has to
  // be there.
  auto stores = [](ServiceRegistry& r) {
    return SettingStores{.device = optionalService<LocalPreferences>(r),
                         .cache = optionalService<PreferencesLocalDataSource>(r),
                         .repository = optionalService<PreferencesRepository>(r),
                         .logging = r.get<LoggingService>()};
  };
  registry.registerLazy<NoAutoPunctuationSetting>(
      [stores](ServiceRegistry& r) { return std::make_shared<NoAutoPunctuationSetting>(stores(r)); });
  registry.registerLazy<BackgroundEditPreference>(
      [stores](ServiceRegistry& r) { return std::make_shared<BackgroundEditPreference>(stores(r)); });
  registry.registerLazy<NoAutoPunctuation>([tasks = &tasks](ServiceRegistry& r) {
    return std::make_shared<NoAutoPunctuation>(r.get<NoAutoPunctuationSetting>(), *tasks, r.get<LoggingService>());
  });
  registry.registerLazy<BackgroundEditEnabled>([tasks = &tasks](ServiceRegistry& r) {
    return std::make_shared<BackgroundEditEnabled>(r.get<BackgroundEditPreference>(), *tasks, r.get<LoggingService>());
  });
  registry.registerLazy<ScratchpadEnabled>(
      [stores, tasks = &tasks](ServiceRegistry& r) { return std::make_shared<ScratchpadEnabled>(stores(r), *tasks); });
  registry.registerLazy<ScratchpadAlwaysOn>(
      [stores, tasks = &tasks](ServiceRegistry& r) { return std::make_shared<ScratchpadAlwaysOn>(stores(r), *tasks); });
  registry.registerLazy<CernerScratchpadDemoSetting>([](ServiceRegistry& r) {
    return std::make_shared<CernerScratchpadDemoSetting>(optionalService<LocalPreferences>(r), r.get<LoggingService>());
  });
  registry.registerLazy<MicStartTriggersSetting>([tasks = &tasks](ServiceRegistry& r) {
    return std::make_shared<MicStartTriggersSetting>(MicStartTriggersDeps{
        .device = optionalService<LocalPreferences>(r),
        .cache = optionalService<PreferencesLocalDataSource>(r),
        .repository = optionalService<PreferencesRepository>(r),
        .logging = r.get<LoggingService>(),
        .tasks = *tasks,
    });
  });
}

void onUserIdentified(ServiceRegistry& registry, DetachedTasks& tasks,
                      const std::function<void(const CrashReportScope&)>& crash, const std::string& email,
                      std::int64_t accountId) {
  // Labelling never disturbs the sign-in: whatever fails in it is let go,
  // and the relay hears of the account either way.
  try {
    SecureStorage& secure = registry.get<SecureStorage>();
    applyLogIdentity(
        identityFromUserInfo([&secure](std::string_view key) { return secure.read(key); }, email, accountId),
        logIdentityTargets(registry, crash));
  } catch (...) {
  }
  ServiceRegistry* locator = &registry;
  tasks.spawn([locator] { return notifyRelay(*locator); });
}

// A keyring unlocked after the start: the stored sign-in reads from now
// on, so what the start did with it is done now. The checks of a sign-in
// of another backend, the labels of logs, crash reports and the relay, the
// engine's token, and the user info with the bindings after it.
void followLateProtectionKey(ServiceRegistry& registry, RegistrationDeps& deps) {
  SecureStorage& secure = registry.get<SecureStorage>();
  ServiceRegistry* locator = &registry;
  // The listener may fire long after initServiceLocator has ended and its deps are gone, so it
  // takes copies of the backend address and the crash callback, and the plain addresses of the
  // registry and the task set.
  secure.listenKeyArrival([locator, backend = deps.environment.backendBaseUrl(), crash = deps.applyCrashReportScope,
                           tasks = &deps.tasks] {
    SecureStorage& storage = locator->get<SecureStorage>();
    // The same checks as at the start have to come first, before the late sign-in is used for
    // anything. They may clear the store, and if no identity can be read after them the listener
    // stops: nothing is labelled, the engine link is not told and no user info is fetched. An
    // error in the wipe also leaves the listener before any of that.
    runCredentialChecks(storage, locator->get<ObjectBoxStore>(), backend, locator->get<LoggingService>());
    if (!readLogIdentity([&storage](std::string_view key) { return storage.read(key); }).anyKnown()) return;
    tasks->spawn([locator, crash] { return onIdentityChanged(*locator, crash); });
    // The world is missing when the engine process is overridden or the host names no engine link,
    // hence the question before get. The link client is told to sync because it may have been made
    // while the store still gave no token.
    if (locator->isRegistered<EngineLinkWorld>()) locator->get<EngineLinkWorld>().client().syncAuthToken();
    tasks->spawn([locator] { return locator->get<UserInfoRefresh>().refresh(); });
  });
}

// Registers the services around network access, sign-in, preferences and audio. Unlike the later
// groups it also looks two services up at once, LoggingService and RuntimeConfigLoader, so both
// must be registered before it is called. The other lookups are inside factories, so they put no
// demand on the order of the lines here. It returns early when the host has an audio recorder.
void registerFirstLazyGroup(ServiceRegistry& registry, RegistrationDeps& deps) {
  registry.registerLazy<FieldNavigation>([](ServiceRegistry& r) {
    return std::make_shared<FieldNavigation>(r.isRegistered<FieldNavKeys>() ? &r.get<FieldNavKeys>() : nullptr);
  });
  // The same condition decides in registerLaterGroups whether EngineLinkWorld is registered. The
  // two have to stay in step: with the probe and the journal registered but no world, looking
  // either up would ask for a world that is not there.
  const bool engineLink = deps.engineLink && !deps.overrides.engineProcess;
  if (engineLink) registerLinkPart<EnginePortProbe>(registry, [](EngineLinkWorld& w) { return &w.probe(); });
  APP_REGISTER_NULL(registry, ProcessKiller);
  APP_REGISTER_NULL(registry, StaleEngineShutdown);
  APP_REGISTER_NULL(registry, ProcessLauncher);
  APP_REGISTER_NULL(registry, SupportFolderLocator);
  if (engineLink) registerLinkPart<EngineLifecycleJournal>(registry, [](EngineLinkWorld& w) { return &w.journal(); });
  // Links open through the host's URL launcher; a host without one has no
  // link opening. The snackbar is the main window's: the shell's view
  // models build it over the toasts they show.
  if (uiruntime::UrlLauncher* launcher = deps.urlLauncher) {
    registry.registerLazy<UrlLauncherService>([launcher](ServiceRegistry& r) {
      return std::make_shared<UrlLauncherService>(*launcher, r.get<LoggingService>());
    });
  }
  QNetworkAccessManager* network = &deps.network;
  // Registered under the name updateDio with its own settings, apart from the client inside
  // DioClient. The UpdateService factory looks it up by exactly this string, so both places have
  // to change together.
  registry.registerLazy<HttpClient>(
      [network](ServiceRegistry&) { return std::make_shared<HttpClient>(updateClientSettings(), *network); },
      "updateDio");
  registry.registerLazy<UpdateService>([end = deps.worldEnd, starter = std::make_shared<SystemProcessStarter>(),
                                        clock = std::make_shared<SystemWallClock>()](ServiceRegistry& r) {
    return std::make_shared<UpdateService>(updateServiceOptionsForRun(builtEnvironmentSettings().version),
                                           r.get<HttpClient>("updateDio"), r.get<LocalPreferences>(), *starter,
                                           *clock, r.get<LoggingService>(), end);
  });

  LoggingService& logging = registry.get<LoggingService>();
  RuntimeConfigLoader* settings = &registry.get<RuntimeConfigLoader>();
  // A missing key does not stop the start: the token service is registered all the same and reads
  // the key again from the loader when it is first built. The factory captures the loader's
  // address, so the loader has to exist for as long as the factory can run.
  if (settings->getValue("ANON_USER_HASH_KEY").empty()) {
    logging.warning("ANON_USER_HASH_KEY not found in secrets.json - anonymous auth will fail", kTag, {});
  }
  registry.registerLazy<AnonymousTokenService>([settings, network](ServiceRegistry& r) {
    LoggingService& log = r.get<LoggingService>();
    return std::make_shared<AnonymousTokenService>(
        log, settings->getValue("ANON_USER_HASH_KEY"),
        machineTokenInputs(*network, settings->getValue("IP_ECHO_URL"), log));
  });
  registry.registerLazy<ErrorMapper>(
      [](ServiceRegistry& r) { return std::make_shared<ErrorMapper>(r.get<LoggingService>()); });
  const AppEnvironment* environment = &deps.environment;
  registry.registerLazy<StoredTokens>(
      [](ServiceRegistry& r) {
        return std::make_shared<StoredTokens>(r.get<SecureStorage>(), r.get<AnonymousTokenService>());
      });
  DetachedTasks* tasks = &deps.tasks;
  registry.registerLazy<DioClient>([environment, network, tasks](ServiceRegistry& r) {
    // The result is dropped; the call matters for its order. The arguments of one function call
    // are evaluated in no fixed order, so a separate statement is what makes sure the anonymous
    // token service is built before the client and its StoredTokens.
    r.get<AnonymousTokenService>();
    ServiceRegistry* locator = &r;
    // What the client calls with a rejected token only spawns the handling through
    // startSessionExpiry, so the request that met the refusal does not wait for it. The clock is a
    // steady one, which a change of the system time cannot move backwards.
    return std::make_shared<DioClient>(
        *environment, *network, r.get<LoggingService>(), r.get<StoredTokens>(),
        [locator, tasks](const std::string& rejected) { startSessionExpiry(*locator, *tasks, rejected); }, [] { return std::chrono::steady_clock::now(); });
  });
  registry.registerLazy<ApiRunner>(
      [](ServiceRegistry& r) { return std::make_shared<ApiRunner>(r.get<ErrorMapper>(), r.get<LoggingService>()); });
  // Edit-observation batches name the version and channel this build was
  // made with.
  registry.registerLazy<EditObservationApi>([environment](ServiceRegistry& r) {
    return std::make_shared<EditObservationApi>(
        r.get<DioClient>().client(), r.get<ApiRunner>(),
        EditObservationBuild{.appVersion = environment->settings().version,
                             .buildChannel = environment->buildChannel()});
  });
  // The backend's answer to which version this installation should run.
  registry.registerLazy<UpdateResolveRepository>([](ServiceRegistry& r) {
    return std::make_shared<UpdateResolveRepository>(r.get<DioClient>().client(), r.get<ApiRunner>(),
                                                     r.get<LoggingService>());
  });
  registry.registerLazy<StorageRunner>(
      [](ServiceRegistry& r) { return std::make_shared<StorageRunner>(r.get<LoggingService>()); });
  registry.registerLazy<DareduzivEventService>([environment, tasks, scheduler = &deps.scheduler,
                                                 makePoster = deps.overrides.eventPoster](ServiceRegistry& r) {
    // The account id is handed over as a question to the store, not as a value, so a service that
    // lives for the whole run can see a later sign-in or sign-out. The same is done for the tip
    // store, the macro repository and the assistant's token below. An override for the poster is
    // asked first; with it DioClient is not looked up here.
    SecureStorage* secure = &r.get<SecureStorage>();
    std::shared_ptr<EventPoster> poster =
        makePoster ? makePoster() : std::make_shared<HttpEventPoster>(r.get<DioClient>().client());
    return std::make_shared<DareduzivEventService>(r.get<LoggingService>(), *environment,
                                                   [secure] { return secure->accountId(); }, std::move(poster),
                                                   *scheduler, *tasks);
  });
  APP_REGISTER_NULL(registry, AuthRemoteDS);
  registerBox<UserProfileEntity>(registry, true);
  registry.registerLazy<UserProfileLocalDS>([clock = std::make_shared<SystemWallClock>()](ServiceRegistry& r) {
    return std::make_shared<UserProfileLocalDS>(r.get<UserScopedBox<UserProfileEntity>>(), r.get<LoggingService>(),
                                                *clock);
  });
  registerBox<UserPreferenceEntity>(registry, true);
  registry.registerLazy<PreferencesLocalDataSource>([](ServiceRegistry& r) {
    return std::make_shared<PreferencesLocalDataSource>(r.get<UserScopedBox<UserPreferenceEntity>>(),
                                                        r.get<SecureStorage>(), r.get<LoggingService>());
  });
  registry.registerLazy<PreferencesLocalDS>([](ServiceRegistry& r) {
    // One cache under two types: this entry owns nothing and points to the object of
    // PreferencesLocalDataSource, so the hotkeys and the handheld buttons, which ask for this
    // type, see the same cache as the settings.
    return std::shared_ptr<PreferencesLocalDS>(std::shared_ptr<void>(), &r.get<PreferencesLocalDataSource>());
  });
  registry.registerLazy<UiInteractionTracker>(
      [](ServiceRegistry& r) { return std::make_shared<HttpUiInteractionTracker>(r.get<DioClient>().client()); });
  registry.registerLazy<UiInteractionRepository>([](ServiceRegistry& r) {
    return std::make_shared<BackendUiInteractionRepository>(r.get<UiInteractionTracker>(), r.get<ApiRunner>());
  });
  registerBox<TourProgressEntity>(registry, false);
  registry.registerLazy<TourProgressStore>([](ServiceRegistry& r) {
    return std::make_shared<LocalTourProgressStore>(r.get<UserScopedBox<TourProgressEntity>>(),
                                                    r.get<UiInteractionRepository>(), r.get<LoggingService>());
  });
  registry.registerLazy<ScratchpadTipStore>([tasks](ServiceRegistry& r) {
    SecureStorage* secure = &r.get<SecureStorage>();
    return std::make_shared<ScratchpadTipStore>(ScratchpadTipStoreDeps{
        .preferences = r.get<LocalPreferences>(),
        .accountId = [secure] { return secure->accountId(); },
        .interactions = r.get<UiInteractionRepository>(),
        .tasks = *tasks,
        .logging = r.get<LoggingService>()});
  });
  registerBox<OnboardingMilestoneEntity>(registry, false);
  registry.registerLazy<OnboardingMilestoneStore>([](ServiceRegistry& r) {
    return std::make_shared<LocalOnboardingMilestoneStore>(r.get<UserScopedBox<OnboardingMilestoneEntity>>(),
                                                           r.get<LoggingService>());
  });
  // What the dictation counts toward the tours, over the same rows.
  registry.registerLazy<MilestoneCounts>([](ServiceRegistry& r) {
    return std::make_shared<MilestoneCounts>(r.get<OnboardingMilestoneStore>(), r.get<LoggingService>());
  });
  registry.registerLazy<ScratchpadTipSeenWriter>(
      [](ServiceRegistry& r) { return std::make_shared<ScratchpadTipSeenWriter>(r.get<ScratchpadTipStore>()); });
  registry.registerLazy<TourInteractionsWriter>([](ServiceRegistry& r) {
    return std::make_shared<StoreTourInteractionsWriter>(r.get<TourProgressStore>(), r.get<ScratchpadTipSeenWriter>(),
                                                         r.get<LoggingService>());
  });
  registry.registerLazy<FirstSeenDayRecorder>([clock = std::make_shared<SystemWallClock>()](ServiceRegistry& r) {
    return std::make_shared<MilestoneFirstSeenDayRecorder>(r.get<OnboardingMilestoneStore>(),
                                                           r.get<UiInteractionRepository>(), *clock);
  });
  registry.registerLazy<PreferencesWriter>([](ServiceRegistry& r) {
    return std::make_shared<CachedPreferencesWriter>(r.get<PreferencesLocalDataSource>(), r.get<LoggingService>());
  });
  registry.registerLazy<SpecialtyRepository>([](ServiceRegistry& r) {
    return std::make_shared<BackendSpecialtyRepository>(r.get<DioClient>().client(), r.get<ApiRunner>());
  });
  registry.registerLazy<SpecialtySettingsViewModel>([](ServiceRegistry& r) {
    return std::make_shared<SpecialtySettingsViewModel>(r.get<SpecialtyRepository>(), r.get<LoggingService>());
  });
  registry.registerLazy<UserDataCleaner>([clear = deps.clearCrashReportIdentity](ServiceRegistry& r) {
    ServiceRegistry* locator = &r;
    // The steps are listed by hand. Registering a user-scoped box does not wipe it at a clean-up;
    // a new box whose rows must go with the account needs its own line here.
    std::vector<UserDataCleanupStep> steps{
        wipeBox<UserProfileEntity>(locator, "user profiles"),
        wipeSentDictations(locator),
        wipeBox<HotkeyBindingEntity>(locator, "hotkey bindings"),
        wipeBox<MacroEntity>(locator, "macros"),
        wipeBox<AnalyticsEventEntity>(locator, "analytics events"),
        wipeBox<DictionaryEnrichmentEntity>(locator, "dictionary enrichments"),
        wipeBox<UserPreferenceEntity>(locator, "user preferences"),
    };
    for (const std::string_view key : {std::string_view("dareduziv_background_edit_v1"), kNoAutoPunctuationDeviceKey}) {
      // The step keeps the string_view itself and not a copy of the text, so a key added to this
      // list must be a literal or another constant that lives as long as the program. These values
      // sit in the device's preferences and not in a user-scoped box, so no wipeBox step reaches
      // them.
      steps.push_back({.name = "device preference " + std::string(key), .run = [locator, key] {
                         if (locator->isRegistered<LocalPreferences>()) locator->get<LocalPreferences>().remove(key);
                       }});
    }
    steps.push_back({.name = "assistant conversations", .run = [locator] {
                       if (locator->isRegistered<AssistantMessageStore>()) locator->get<AssistantMessageStore>().clearAll();
                     }});
    // The callback is optional, and calling an empty std::function would throw, so it is tested
    // first. The factory copied it out of deps, which no longer exists once the start has ended.
    steps.push_back({.name = "crash report identity", .run = [clear] {
                       if (clear) clear();
                     }});
    steps.push_back({.name = "cloud log labels", .run = [locator] {
                       // The labels are never worth a failed logout.
                       try {
                         if (CloudLogging* sink = locator->tryGet<CloudLogging>()) sink->clearUserContext();
                       } catch (...) {
                       }
                     }});
    return std::make_shared<StepwiseUserDataCleaner>(std::move(steps), r.get<LoggingService>());
  });
  registry.registerLazy<AuthRepository>([environment, tasks, crash = deps.applyCrashReportScope](ServiceRegistry& r) {
    ServiceRegistry* locator = &r;
    return std::make_shared<BackendAuthRepository>(AuthRepositoryDeps{
        .http = r.get<DioClient>().client(),
        .runner = r.get<ApiRunner>(),
        .storage = r.get<SecureStorage>(),
        .logging = r.get<LoggingService>(),
        .anonymousTokens = r.get<AnonymousTokenService>(),
        .profiles = r.get<UserProfileLocalDS>(),
        .preferences = r.get<PreferencesWriter>(),
        .tours = r.get<TourInteractionsWriter>(),
        .firstSeen = r.get<FirstSeenDayRecorder>(),
        .store = r.get<ObjectBoxStore>(),
        .tasks = *tasks,
        .backendBaseUrl = environment->backendBaseUrl(),
        .onIdentityChanged = [locator, crash, tasks]() -> QCoro::Task<> {
          // The specialties are only set going here, while the labels and the relay are awaited,
          // so the identity change is done when those are. This lambda is itself a coroutine: its
          // captures live in the stored callback and not in the coroutine's frame, so the callback
          // must stay alive until the task has finished.
          followIdentityInSpecialties(*locator, *tasks);
          co_await onIdentityChanged(*locator, crash);
        },
    });
  });
  registry.registerLazy<PreferencesRemoteDataSource>([](ServiceRegistry& r) {
    return std::make_shared<HttpPreferencesRemoteDataSource>(r.get<DioClient>().client());
  });
  registry.registerLazy<PreferencesRepository>(
      [make = deps.overrides.preferencesRepository](ServiceRegistry& r) -> std::shared_ptr<PreferencesRepository> {
        if (make) return make();
        return std::make_shared<CachedPreferencesRepository>(r.get<PreferencesRemoteDataSource>(), r.get<ApiRunner>(),
                                                             r.get<PreferencesLocalDataSource>(),
                                                             r.get<LoggingService>());
      });
  registerSettingToggles(registry, *tasks);
  registry.registerLazy<FetchUserInfoUseCase>([tasks, crash = deps.applyCrashReportScope](ServiceRegistry& r) {
    ServiceRegistry* locator = &r;
    return std::make_shared<FetchUserInfoUseCase>(
        r.get<AuthRepository>(), r.get<LoggingService>(),
        [locator, tasks, crash](const std::string& email, std::int64_t accountId) {
          onUserIdentified(*locator, *tasks, crash, email, accountId);
        });
  });
  registry.registerLazy<UserInfoRefresh>([](ServiceRegistry& r) -> std::shared_ptr<UserInfoRefresh> {
    auto login = std::make_shared<SecureStorageLogin>(r.get<SecureStorage>());
    ServiceRegistry* locator = &r;
    return std::make_shared<StoredLoginUserInfoRefresh>(
        [login] { return login->hasStoredLogin(); }, r.get<FetchUserInfoUseCase>(),
        [locator] { return reloadHotkeyBindings(*locator); }, r.get<LoggingService>());
  });
  // The same test guards UrlLauncherService above. The factory needs that service, so without a
  // launcher neither is registered and a caller has to ask isRegistered first.
  if (deps.urlLauncher != nullptr) {
    registry.registerLazy<SSOLoginService>([scheduler = &deps.scheduler, end = deps.worldEnd](ServiceRegistry& r) {
      return std::make_shared<SSOLoginService>(r.get<UrlLauncherService>(), r.get<LoggingService>(), *scheduler, end);
    });
  }
  // The host's recorder: the saved microphone choice and the device monitor
  // over it; without one (and without an override) the null forms.
  if (deps.audioRecorders && *deps.audioRecorders && !deps.overrides.audioDeviceMonitor) {
    // Both the setting and the factory inside it must be there, so an empty factory counts as no
    // recorder. It is copied into the captures below because deps may be gone when they run.
    const uiruntime::AudioRecorderFactory recorders = *deps.audioRecorders;
    Scheduler* scheduler = &deps.scheduler;
    registry.registerLazy<LocalAudioSettings>([recorders](ServiceRegistry& r) {
      return std::make_shared<LocalAudioSettings>(r.get<SecureStorage>(), recorders, r.get<LoggingService>());
    });
    registry.registerLazy<AudioSettings>([](ServiceRegistry& r) {
      return std::shared_ptr<AudioSettings>(std::shared_ptr<void>(), &r.get<LocalAudioSettings>());
    });
    registry.registerLazy<LocalAudioDeviceMonitor>([recorders, scheduler](ServiceRegistry& r) {
      return std::make_shared<LocalAudioDeviceMonitor>(
          r.get<LocalAudioSettings>(), recorders, *scheduler, r.get<LoggingService>(), [] {
            // Milliseconds of the steady clock count from an arbitrary moment. They serve to
            // measure distances, do not jump when the system time is changed, and must not be
            // shown or stored as a time of day. The overlay controller below gets the same kind of
            // clock.
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
          });
    });
    registry.registerLazy<AudioDeviceMonitor>([](ServiceRegistry& r) {
      // The monitor is one object under two types. initServiceLocator starts it through
      // AudioDeviceMonitor and passes the device-change calls to it through
      // LocalAudioDeviceMonitor; with two separate objects the started one would not hear of the
      // changes.
      return std::shared_ptr<AudioDeviceMonitor>(std::shared_ptr<void>(), &r.get<LocalAudioDeviceMonitor>());
    });
    // The user's choices in order, and the state the Audio Settings page
    // and the microphone chip's menu share.
    registry.registerLazy<MicSelectionCoordinator>([](ServiceRegistry& r) {
      return std::make_shared<MicSelectionCoordinator>(r.get<LocalAudioSettings>(), r.get<LocalAudioDeviceMonitor>());
    });
    registry.registerLazy<AudioSettingsViewModel>([recorders, scheduler](ServiceRegistry& r) {
      return std::make_shared<AudioSettingsViewModel>(r.get<LocalAudioSettings>(), r.get<LocalAudioDeviceMonitor>(),
                                                      r.get<MicSelectionCoordinator>(), recorders, *scheduler);
    });
    // Leaves the whole function, not just this branch, so that the null forms below are not
    // registered on top. Anything added after this block would be missing whenever the host has a
    // recorder; new services of this group belong above it.
    return;
  }
  APP_REGISTER_NULL(registry, AudioSettings);
  registry.registerLazy<AudioDeviceMonitor>(
      overridable<AudioDeviceMonitor, NullAudioDeviceMonitor>(deps.overrides.audioDeviceMonitor));
}

void registerHotkeyGroup(ServiceRegistry& registry, RegistrationDeps& deps) {
  registerBox<HotkeyBindingEntity>(registry, true);
  DetachedTasks* tasks = &deps.tasks;
  registry.registerLazy<HotkeyRepo>([tasks](ServiceRegistry& r) {
    return std::make_shared<SyncedHotkeyRepo>(r.get<UserScopedBox<HotkeyBindingEntity>>(), r.get<PreferencesLocalDS>(),
                                              r.get<PreferencesRepository>(), r.get<LoggingService>(), *tasks,
                                              SyncedHotkeyRepo::SyncFailedHandler{});
  });
  // The host's system-wide hotkeys, or the refusing form where it has none.
  std::shared_ptr<uiruntime::GlobalHotkeys> facility = deps.globalHotkeys;
  if (!facility) facility = std::make_shared<uiruntime::NullGlobalHotkeys>();
  registry.registerLazy<HotkeyService>([facility](ServiceRegistry& r) {
    // The deleter is there for its capture. The service is handed *facility without owning it, and
    // the captured shared pointer keeps the facility alive until the service has been deleted,
    // even after the host and the registry have let go of theirs.
    return std::shared_ptr<HotkeyService>(new HotkeyService(r.get<HotkeyRepo>(), *facility, r.get<LoggingService>()),
                                          [facility](HotkeyService* service) { delete service; });
  });
  registry.registerLazy<FieldNavKeys>([tasks](ServiceRegistry& r) {
    return std::make_shared<FieldNavKeys>(r.get<HotkeyRepo>(), r.get<HotkeyService>(), r.get<LoggingService>(), *tasks);
  });
  // One per sign-in, made by the home shell, which drops it at sign-out.
  registry.registerFactory<HotkeySettingsVM>([](ServiceRegistry& r) {
    return std::make_shared<HotkeySettingsVM>(r.get<HotkeyRepo>(), r.get<HotkeyService>(), r.get<LoggingService>(),
                                              r.get<AnalyticsService>());
  });
}

void registerOverlay(ServiceRegistry& registry, RegistrationDeps& deps);

// Registers the devices, text targets, history, ratings, macros, dictionary, assistant, analytics,
// the engine link and the overlay. It looks nothing up itself, so it depends on the earlier groups
// only at the time a factory runs. What the factories need from deps is copied into their
// captures, because the deps object belongs to the start and ends with it.
void registerLaterGroups(ServiceRegistry& registry, RegistrationDeps& deps) {
  // Devices and text targets.
  registry.registerLazy<HIDService>([](ServiceRegistry& r) { return std::make_shared<HIDService>(r.get<LoggingService>()); });
  // The handheld microphones' button configuration lives as long as the app.
  registry.registerLazy<LocalPreferenceTexts>([](ServiceRegistry& r) {
    return std::make_shared<SecureStoragePreferenceTexts>(r.get<SecureStorage>());
  });
  DetachedTasks* handheldTasks = &deps.tasks;
  registry.registerLazy<HandheldMicButtonConfig>([handheldTasks](ServiceRegistry& r) {
    return std::make_shared<HandheldMicButtonConfig>(HandheldMicButtonConfigDeps{
        .local = r.get<LocalPreferenceTexts>(),
        .cachedServer = r.get<PreferencesLocalDS>(),
        .repo = r.isRegistered<PreferencesRepository>() ? &r.get<PreferencesRepository>() : nullptr,
        .detached = *handheldTasks,
        .logging = r.get<LoggingService>()});
  });
  registry.registerLazy<PreferredLegacyPowerMic>([](ServiceRegistry& r) {
    return std::make_shared<PreferredLegacyPowerMic>(&r.get<LocalPreferenceTexts>(), r.get<LoggingService>());
  });
  registry.registerLazy<MicCustomizationActive>([](ServiceRegistry&) { return std::make_shared<MicCustomizationActive>(); });
  if (deps.overrides.remoteControlServer) {
    registry.registerLazy<RemoteControlServer>(
        overridable<RemoteControlServer, NullRemoteControlServer>(deps.overrides.remoteControlServer));
  } else {
    const AppEnvironment* environment = &deps.environment;
    Scheduler* scheduler = &deps.scheduler;
    registry.registerLazy<RemoteControlServer>([environment, scheduler](ServiceRegistry& r) {
      return makeRelayRemoteControlServer(r, *environment, *scheduler);
    });
  }
  registry.registerLazy<LocalTextDatasource>([messenger = deps.hostMessenger](ServiceRegistry& r) {
    if (messenger != nullptr) return hostTextDatasource(*messenger, &r.get<LoggingService>());
    // Without a host messenger the datasource is still made, over a call that answers at once with
    // no result. It cannot simply be left out: initServiceLocator looks it up unconditionally to
    // set the microphone and device handlers, and the text targets share it.
    return std::make_shared<LocalTextDatasource>(
        [](std::string, uiruntime::ChannelValue) -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
          co_return std::nullopt;
        },
        &r.get<LoggingService>());
  });
  // The module's own focused text field, read and edited in place.
  registry.registerLazy<InAppTextDatasource>([](ServiceRegistry& r) {
    return std::make_shared<InAppTextDatasource>(r.shared<InAppTextEditor>(), std::make_shared<QtTextClipboard>());
  });
  uiruntime::WindowManager* window = deps.windowManager;
  registry.registerLazy<InAppDareduziv>([window, focused = deps.textFieldFocused](ServiceRegistry& r) {
    // Thrown at the lookup and not at registration, so registering without a main window succeeds
    // and the error appears only if something asks for this service. The factory of
    // InAppTextTargetRegistry therefore tests the same pointer before it asks, and with a null
    // gate both of its questions answer false.
    if (window == nullptr) throw std::logic_error("no main window to follow");
    return std::make_shared<InAppDareduziv>(*window, r.get<LoggingService>(), focused ? focused : [] { return false; });
  });
  // The program's own field that takes dictation: active while the gate
  // finds one of the window's text fields holding the focus (or, for a
  // panel without a field, the window itself).
  registry.registerLazy<InAppTextTargetRegistry>([window](ServiceRegistry& r) {
    InAppDareduziv* gate = window == nullptr ? nullptr : &r.get<InAppDareduziv>();
    return std::make_shared<InAppTextTargetRegistry>([gate] { return gate != nullptr && gate->isTargetActive(); },
                                                     [gate] { return gate != nullptr && gate->windowFocused(); });
  });
  registry.registerLazy<InAppTextEditor>([window = deps.mainQuickWindow](ServiceRegistry&) {
    return std::make_shared<InAppTextEditor>(window ? window : [] { return static_cast<QQuickWindow*>(nullptr); });
  });
  // The local text target: the module's own focused text field while
  // in-app dictation is on (no setting switches it off yet), else the field
  // of the dictation target's mode: the desktop's focused field through the
  // local datasource, a field inside the remote session, or a MEDITECH one.
  registry.registerLazy<LocalTargetDatasource>([](ServiceRegistry& r) {
    return localTargetDatasource(r.shared<EhrTargetWorld>(), r.shared<LocalTextDatasource>(),
                                 r.shared<InAppTextDatasource>());
  });
  Scheduler* scheduler = &deps.scheduler;
  registry.registerLazy<InAppTargetSync>([send = deps.nativeTextTarget, scheduler](ServiceRegistry& r) {
    InAppTargetSync::Send call = send ? send : [](bool) -> QCoro::Task<NativeReply> { co_return NativeReply::notImplemented; };
    return std::make_shared<InAppTargetSync>(std::move(call), *scheduler, r.get<LoggingService>());
  });
  registry.registerLazy<InAppDareduzivBootstrap>([changes = deps.focusChanges](ServiceRegistry& r) {
    return std::make_shared<InAppDareduzivBootstrap>(r.get<InAppDareduziv>(), r.get<InAppTargetSync>(), changes);
  });
  // The EHR targets: the remote-session link, the MEDITECH bridges and the
  // dictation target, started with the MEDITECH bridge at the boot's end.
  registry.registerLazy<EhrTargetWorld>([messenger = deps.hostMessenger, scheduler](ServiceRegistry& r) {
    return std::make_shared<EhrTargetWorld>(EhrTargetWorldDeps{.messenger = messenger,
                                                               .scheduler = *scheduler,
                                                               .logging = r.get<LoggingService>(),
                                                               .local = r.shared<LocalTextDatasource>(),
                                                               .cloudLogging = [&r] { return r.tryGet<CloudLogging>(); }});
  });
  if (deps.overrides.meditechBridgeChannel) {
    registry.registerLazy<MeditechBridgeChannel>(
        overridable<MeditechBridgeChannel, NullMeditechBridgeChannel>(deps.overrides.meditechBridgeChannel));
  } else {
    // Without an override the channel's start is the start of the EhrTargetWorld, the same one
    // that LocalTargetDatasource uses. The bridge start spawned at the end of initServiceLocator
    // therefore sets the EHR targets going; with an override it goes to the replacement instead.
    registry.registerLazy<MeditechBridgeChannel>(
        [](ServiceRegistry& r) { return std::make_shared<EhrTargetsStart>(r.get<EhrTargetWorld>()); });
  }
  // The app-wide text automation, over the local text target looked up at
  // each use.
  registry.registerLazy<TextAutomation>([](ServiceRegistry& r) {
    ServiceRegistry* registry = &r;
    return std::make_shared<TextAutomation>(appWideTextAutomation(
        [registry]() -> std::shared_ptr<TextDatasource> { return registry->shared<LocalTargetDatasource>(); },
        r.get<LoggingService>()));
  });
  registry.registerLazy<TextAutomationSeam>(
      [](ServiceRegistry& r) { return std::make_shared<TextAutomationFieldSeam>(r.get<TextAutomation>()); });
  registry.registerLazy<TranscriptProcessor>(
      [](ServiceRegistry& r) { return std::make_shared<TranscriptProcessor>(r.get<LoggingService>()); });
  // History and ratings.
  registry.registerLazy<HistoryApi>(
      [](ServiceRegistry& r) { return std::make_shared<HistoryApi>(r.get<DioClient>().client()); });
  registerBox<DareduzivSessionEntity>(registry, true);
  registry.registerLazy<BackendHistoryRepo>(
      [clock = std::make_shared<SystemWallClock>(), scheduler = &deps.scheduler](ServiceRegistry& r) {
        return std::make_shared<BackendHistoryRepo>(r.get<HistoryApi>(), r.get<ApiRunner>(), r.get<LoggingService>(),
                                                    r.get<UserScopedBox<DareduzivSessionEntity>>(), *clock,
                                                    *scheduler);
      });
  // Here shared hands out a pointer that shares ownership, unlike the non-owning second names
  // above. HistoryRepo and UnsentDictations are the same BackendHistoryRepo object, so what one of
  // them records about a dictation is seen through the other.
  registry.registerLazy<HistoryRepo>([](ServiceRegistry& r) { return r.shared<BackendHistoryRepo>(); });
  registry.registerLazy<UnsentDictations>([](ServiceRegistry& r) { return r.shared<BackendHistoryRepo>(); });
  registry.registerLazy<HistoryViewModel>([scheduler = &deps.scheduler, tasks = &deps.tasks](ServiceRegistry& r) {
    return std::make_shared<HistoryViewModel>(r.get<HistoryRepo>(), r.get<LoggingService>(), *scheduler, *tasks);
  });
  registry.registerLazy<DareduzivFeedbackApi>(
      [](ServiceRegistry& r) { return std::make_shared<DareduzivFeedbackApi>(r.get<DioClient>().client()); });
  registry.registerLazy<DareduzivFeedbackRepo>([environment = &deps.environment](ServiceRegistry& r) {
    return std::make_shared<BackendDareduzivFeedbackRepo>(r.get<DareduzivFeedbackApi>(), r.get<ApiRunner>(),
                                                          r.get<LoggingService>(), environment->settings().version);
  });
  // The stored rating of a session, kept per id for the run.
  registry.registerLazy<DareduzivRatingLookup>([tasks = &deps.tasks](ServiceRegistry& r) {
    DareduzivFeedbackRepo* repo = &r.get<DareduzivFeedbackRepo>();
    return std::make_shared<DareduzivRatingLookup>(
        [repo](std::string sessionId) { return repo->getDareduzivFeedback(toText(sessionId)); }, *tasks);
  });
  registry.registerLazy<SessionRatingsNotifier>([](ServiceRegistry&) { return std::make_shared<SessionRatingsNotifier>(); });
  registry.registerLazy<DareduzivRatingSubmitter>([](ServiceRegistry& r) {
    return std::make_shared<DareduzivRatingSubmitter>(r.get<DareduzivFeedbackRepo>(), r.get<SessionRatingsNotifier>(),
                                                      r.get<DareduzivRatingLookup>());
  });
  registry.registerLazy<RateDareduzivViewModel>([](ServiceRegistry& r) {
    return std::make_shared<RateDareduzivViewModel>(r.get<DareduzivRatingSubmitter>(), r.get<LoggingService>());
  });
  registry.registerLazy<RatingNudgeStore>([](ServiceRegistry& r) {
    return std::make_shared<RatingNudgeStore>(r.get<LocalPreferences>(), r.get<StorageRunner>());
  });
  // Macros: the repository is made anew at every lookup.
  APP_REGISTER_NULL(registry, MacroRemoteDS);
  registerBox<MacroEntity>(registry, true);
  registry.registerLazy<MacroApi>(
      [](ServiceRegistry& r) { return std::make_shared<MacroApi>(r.get<DioClient>().client()); });
  registry.registerLazy<MacroLocalDS>([clock = std::make_shared<SystemWallClock>()](ServiceRegistry& r) {
    return std::make_shared<MacroLocalDS>(r.get<UserScopedBox<MacroEntity>>(), r.get<LoggingService>(), *clock);
  });
  registry.registerFactory<MacroRepository>([environment = &deps.environment](ServiceRegistry& r) {
    SecureStorage* secure = &r.get<SecureStorage>();
    return std::make_shared<MacroRepository>(r.get<MacroApi>(), r.get<ApiRunner>(), r.get<LoggingService>(),
                                             [secure] { return secure->accountId(); }, r.get<MacroLocalDS>(),
                                             environment->current());
  });
  // The one macro list of the app (library, editors, voice matching); it
  // keeps the repository it was made with.
  registry.registerLazy<MacroViewModel>([tasks = &deps.tasks](ServiceRegistry& r) {
    struct Held {
      // The order of the two members matters: members are destroyed in reverse, so the view model
      // goes first, while the repository it refers to still exists.
      std::shared_ptr<MacroRepository> repository;
      MacroViewModel viewModel;
    };
    std::shared_ptr<MacroRepository> repository = r.shared<MacroRepository>();
    // Taken before the move in the next line. The parts of a braced list are evaluated from left
    // to right, so repository is already empty when the MacroViewModel is made, and *repository
    // would dereference null there. Moving a shared_ptr leaves the object it points to in place,
    // so this reference stays good.
    MacroRepository& kept = *repository;
    auto held = std::make_shared<Held>(Held{std::move(repository), MacroViewModel(kept, r.get<LoggingService>(), *tasks)});
    // Points to the view model but owns the whole Held, so the repository lives at least as long
    // as anyone holds the view model. The registry makes a new MacroRepository at each lookup, so
    // nothing else would keep this one.
    return std::shared_ptr<MacroViewModel>(held, &held->viewModel);
  });
  // The macro a guided tour lends to voice matching.
  registry.registerLazy<TourDemoMacro>([](ServiceRegistry&) { return std::make_shared<TourDemoMacro>(); });
  // Personal dictionary.
  registry.registerLazy<PersonalDictionaryApi>([](ServiceRegistry& r) {
    return std::make_shared<PersonalDictionaryApi>(r.get<DioClient>().client(), r.get<ApiRunner>());
  });
  registerBox<DictionaryEnrichmentEntity>(registry, true);
  registry.registerLazy<PersonalDictionaryRepository>(
      [make = deps.overrides.personalDictionaryRepository](ServiceRegistry& r)
          -> std::shared_ptr<PersonalDictionaryRepository> {
        if (make) return make();
        return std::make_shared<HttpPersonalDictionaryRepository>(r.get<DioClient>().client(), r.get<ApiRunner>());
      });
  registry.registerLazy<DictionaryEnrichmentStoreProvider>([](ServiceRegistry& r) {
    return std::make_shared<DictionaryEnrichmentStoreProvider>(r.get<ObjectBoxStore>(), r.get<SecureStorage>());
  });
  // Signed upload URLs.
  APP_REGISTER_NULL(registry, SignedUrlRemoteDS);
  APP_REGISTER_NULL(registry, SignedUrlRepository);
  // Assistant: one store of conversations for the process, over the
  // device's preferences; replies stream on the app's own network manager,
  // the chat calls go through the backend client.
  registry.registerLazy<AssistantMessageStore>([clock = std::make_shared<SystemWallClock>(),
                                                ids = std::make_shared<RandomUuidSource>()](ServiceRegistry& r) {
    return std::make_shared<AssistantMessageStore>(r.get<LocalPreferences>(), r.get<LoggingService>(), *clock, *ids);
  });
  registry.registerLazy<AssistantSSEService>([network = &deps.network](ServiceRegistry& r) {
    return std::make_shared<AssistantSSEService>(*network, r.get<LoggingService>());
  });
  registry.registerLazy<AssistantRepository>([clock = std::make_shared<SystemWallClock>()](ServiceRegistry& r) {
    // The token is read anew through readActiveJwt whenever it is asked for, so the assistant acts
    // under the impersonation token while one is stored, under the user's own otherwise, and with
    // no token when signed out. It is the same rule the engine's environment uses.
    SecureStorage* secure = &r.get<SecureStorage>();
    return std::make_shared<HttpAssistantRepository>(
        r.get<DioClient>().client(), r.get<AssistantSSEService>(), r.get<AssistantMessageStore>(),
        [secure] { return readActiveJwt(*secure); }, r.get<LoggingService>(), *clock);
  });
  registry.registerLazy<AssistantOrchestrator>([clock = std::make_shared<SystemWallClock>(),
                                                ids = std::make_shared<RandomUuidSource>()](ServiceRegistry& r) {
    return std::make_shared<AssistantOrchestrator>(r.get<AssistantRepository>(), r.get<AssistantMessageStore>(),
                                                   r.get<LoggingService>(), *clock, *ids);
  });
  APP_REGISTER_NULL(registry, LogoutCleanup);
  // Analytics.
  registerBox<AnalyticsEventEntity>(registry, true);
  registry.registerLazy<AnalyticsRepository>([](ServiceRegistry& r) {
    return std::make_shared<AnalyticsRepository>(r.get<UserScopedBox<AnalyticsEventEntity>>(), r.get<LoggingService>());
  });
  registry.registerLazy<AnalyticsService>([scheduler = &deps.scheduler, tasks = &deps.tasks,
                                           clock = std::make_shared<SystemWallClock>()](ServiceRegistry& r) {
    auto login = std::make_shared<SecureStorageLogin>(r.get<SecureStorage>());
    LoggingService& logging = r.get<LoggingService>();
    return std::make_shared<StoredAnalyticsService>(
        r.get<AnalyticsRepository>(),
        std::vector<std::shared_ptr<AnalyticsClient>>{std::make_shared<LoggingAnalyticsClient>(logging)}, logging,
        [login] { return login->hasStoredLogin(); }, *clock, *scheduler, *tasks);
  });
  registry.registerLazy<PerfMonitor>([scheduler = &deps.scheduler, tasks = &deps.tasks](ServiceRegistry& r) {
    return std::make_shared<PerfMonitor>(PerfMonitorDeps{.logging = r.get<LoggingService>(),
                                                         .analytics = r.get<AnalyticsService>(),
                                                         .events = r.get<DareduzivEventService>(),
                                                         .scheduler = *scheduler,
                                                         .tasks = *tasks,
                                                         .memoryBytes = residentMemoryBytes,
                                                         .now = [] { return std::chrono::steady_clock::now(); }});
  });
  // The speech engine's process, driven by the boot and the quit, and the
  // link to it.
  if (!deps.overrides.engineProcess && deps.engineLink) {
    registry.registerLazy<EngineLinkWorld>(
        [environment = &deps.environment, start = *deps.engineLink](ServiceRegistry& r) {
          return makeEngineLink(r, *environment, start);
        });
    // The return type is spelled out because registerLinkPart takes a function pointer, and a
    // lambda converts only to a pointer with its exact signature. If process() gave a more derived
    // type, a deduced return type would not match. For the same reason the lambda cannot capture
    // anything.
    registerLinkPart<EngineProcessControl>(registry, [](EngineLinkWorld& w) -> EngineProcessControl* {
      return &w.process();
    });
  } else {
    registry.registerLazy<EngineProcessControl>(
        overridable<EngineProcessControl, NullEngineProcessControl>(deps.overrides.engineProcess));
  }
  registerOverlay(registry, deps);
}

// The overlay engine (one per process), its controller and the rating
// nudge over the null policy.
void registerOverlay(ServiceRegistry& registry, RegistrationDeps& deps) {
  registry.registerLazy<DesktopOverlayEngine>(
      [make = deps.overrides.overlayEngine, messenger = deps.hostMessenger,
       scheduler = &deps.scheduler](ServiceRegistry& r) -> std::shared_ptr<DesktopOverlayEngine> {
        if (make) return make();
        return hostOverlayEngine(messenger, *scheduler, r.get<LocalPreferences>(), r.get<LoggingService>());
      });
  registry.registerLazy<OverlayEngine>([](ServiceRegistry& r) {
    // The boot's pre-start goes through OverlayEngine, the controller and the rating nudge through
    // DesktopOverlayEngine. This entry owns nothing and points to the same engine, so the
    // pre-start prepares the very engine the others use.
    return std::shared_ptr<OverlayEngine>(std::shared_ptr<void>(), &r.get<DesktopOverlayEngine>());
  });
  registry.registerLazy<DesktopOverlayCtrl>(
      [window = deps.windowManager, scheduler = &deps.scheduler](ServiceRegistry& r) {
        // Without a window manager the main window counts as focused and not minimized, as if the
        // app were in front. With one, both are asked at the time of use and not fixed when the
        // controller is made.
        return std::make_shared<DesktopOverlayCtrl>(OverlayCtrlDeps{
            .engine = r.get<DesktopOverlayEngine>(),
            .scheduler = *scheduler,
            .now =
                [] {
                  return std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch());
                },
            .mainWindowMinimized = [window] { return window != nullptr && window->is_minimized(); },
            .mainWindowFocused = [window] { return window == nullptr || window->is_focused(); },
            .logger = r.get<LoggingService>()});
      });
  // The notice of a refused start and of a forced sign-out.
  registry.registerLazy<SignedOutNotice>([snackbar = deps.warningSnackbar](ServiceRegistry& r) {
    return std::make_shared<SignedOutNotice>(SignedOutNoticeDeps{
        .overlay = &r.get<DesktopOverlayCtrl>(), .showWarning = snackbar, .logging = r.get<LoggingService>()});
  });
  registry.registerLazy<RatingNudgePolicy>([clock = std::make_shared<SystemWallClock>()](ServiceRegistry& r) {
    return std::make_shared<StoredRatingNudgePolicy>(r.get<RatingNudgeStore>(), r.get<LoggingService>(), *clock);
  });
  registry.registerLazy<OverlayRatingNudge>(
      [](ServiceRegistry& r) { return std::make_shared<OverlayRatingNudge>(r.get<DesktopOverlayEngine>()); });
  registry.registerLazy<RatingNudge>([](ServiceRegistry& r) {
    return std::make_shared<RatingNudge>(r.get<RatingNudgePolicy>(), r.get<RatingNudgeStore>(),
                                         r.get<OverlayRatingNudge>(), r.get<DareduzivRatingSubmitter>(),
                                         r.get<LoggingService>());
  });
}

// Runs a start and turns what it throws into one warning, so a spawned task made from it ends
// normally. The prefix and the callable are taken by value: they live in the coroutine's frame
// while the start is suspended, whatever happens to the caller. The exception is carried out of
// the catch block and reported afterwards. The logging service is asked for with tryGet, so with
// none registered the failure is dropped.
QCoro::Task<> runWarned(ServiceRegistry& registry, std::string prefix,
                        std::function<QCoro::Task<>(ServiceRegistry&)> start) {
  std::exception_ptr failure;
  try {
    co_await start(registry);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (LoggingService* logging = registry.tryGet<LoggingService>()) {
      logging->warning(prefix + base::failure_message(failure), kTag, {});
    }
  }
}

// A background start: its failure becomes the warning `prefix` + the error.
std::function<QCoro::Task<>()> warnOnFailure(ServiceRegistry& registry, std::string prefix,
                                             std::function<QCoro::Task<>(ServiceRegistry&)> start) {
  return [&registry, prefix = std::move(prefix), start = std::move(start)]() -> QCoro::Task<> {
    // The lambda is not a coroutine itself. It calls runWarned, which copies prefix and start into
    // its own frame, so the returned closure may be destroyed while the start is still waiting.
    // With a co_await written directly here, the captures would die with the closure.
    return runWarned(registry, prefix, start);
  };
}

}  // namespace

std::string hostPlatformName() { return "Linux"; }

// Sets the handling of a rejected token going and returns without waiting for it. While no
// SessionExpiredHandler is registered nothing happens. The token is taken by value and moved into
// the task, as the string in DioClient's callback may be gone by the time the handler runs; it
// travels along so that the handler knows which token was refused.
void startSessionExpiry(ServiceRegistry& registry, DetachedTasks& tasks, std::string rejectedToken) {
  if (!registry.isRegistered<SessionExpiredHandler>()) return;
  SessionExpiredHandler* handler = &registry.get<SessionExpiredHandler>();
  tasks.spawn([handler, token = std::move(rejectedToken)] { return handler->handleUnauthorized(token); });
}

// The order of the steps is the contract: a service is registered after those it is built on, and
// the factories follow. Nothing here catches errors, so a store or a secure storage that cannot be
// set up, or a failed wipe, ends the start; the cloud log, the device listing and the background
// starts only warn. deps is taken by value because the coroutine is suspended several times, and
// the registry must outlive it and the timers it sets.
QCoro::Task<> initServiceLocator(ServiceRegistry& registry, RegistrationDeps deps) {
  auto logging = std::make_shared<LoggingService>(deps.facility, deps.logFile);
  // Not awaited: a teardown while the disk is slow would resume this start
  // into a freed registry, and the file's set-up comes before any text
  // anyway.
  logging->startFileLogging();
  registry.registerService<LoggingService>(logging);

  co_await deps.store.init();
  // The store belongs to the caller; the registry gets a pointer that owns nothing, so the caller
  // must keep the store until the registry is gone. It is registered after init has finished, so
  // no one can look up a store that is not set up.
  registry.registerService<ObjectBoxStore>(std::shared_ptr<ObjectBoxStore>(std::shared_ptr<void>(), &deps.store));

  auto recovery = std::make_shared<LocalStorageRecovery>(*logging);
  registry.registerService<LocalStorageRecovery>(recovery);

  // The recovery is handed over as a bare pointer and stays alive through its registration above.
  // The storage is not registered yet: that follows after its init and the credential checks, so
  // no service can look up a sign-in that is about to be thrown away.
  auto secure = std::make_shared<SecureStorage>(deps.store, deps.keyVault, recovery.get(), *logging,
                                                SecureStorage::kKeyBound, deps.worldEnd);
  co_await secure->init();
  runCredentialChecks(*secure, deps.store, deps.environment.backendBaseUrl(), *logging);
  registry.registerService<SecureStorage>(secure);
  // Needs the storage in the registry, since it looks it up there. It covers the case the checks
  // above can miss: a sign-in that was unreadable just now because the keyring was still locked.
  followLateProtectionKey(registry, deps);

  // An empty preferencesFile skips the take-over of the previous file and leaves an empty
  // PreferencesFile. A failure in the take-over is only logged; the start goes on with whatever
  // file the result names.
  const PreferencesFile preferences =
      deps.preferencesFile.empty()
          ? PreferencesFile{}
          : takeOverPreviousPreferences(deps.previousPreferencesFile, deps.preferencesFile);
  if (!preferences.failure.empty()) logging->warning(preferences.failure, "LocalPreferences", LogDetails{});
  registry.registerService<LocalPreferences>(std::make_shared<FileLocalPreferences>(preferences.file));

  // The one loader of the run: the cloud logging's credential and the
  // engine's starts read their values from it, so secrets.json is read and
  // logged once.
  registry.registerService<RuntimeConfigLoader>(std::make_shared<RuntimeConfigLoader>(deps.configuration, *logging));
  // Has to follow the configuration loader, from which it takes the project and the credential
  // unless deps names them. It comes before logIdentityTargets is asked below, so that the sink
  // can already be found.
  co_await startCloudLogging(deps.cloudLogging, registry, *logging, deps.facility, deps.scheduler);

  // The stored sign-in labels every entry from now on, not only those after
  // the first user-info reply (which a start offline never gets).
  const LogIdentity identity = readLogIdentity([&secure](std::string_view key) { return secure->read(key); });
  // With no one signed in there is nothing to label. The labels are applied directly and not
  // through onIdentityChanged, which would also look up the relay server before its factory is
  // registered.
  if (identity.anyKnown()) applyLogIdentity(identity, logIdentityTargets(registry, deps.applyCrashReportScope));

  registerFirstLazyGroup(registry, deps);
  registerHotkeyGroup(registry, deps);
  registerLaterGroups(registry, deps);

  LocalTextDatasource& local = registry.get<LocalTextDatasource>();
  // The desktop program's microphone buttons.
  HIDService* hid = &registry.get<HIDService>();
  // Set before the wait below, so button presses that arrive during the device listing already
  // have a receiver. The handler keeps a bare pointer, which the registry's HIDService entry keeps
  // valid.
  local.setHidCallHandler([hid](const uiruntime::MethodCall& call) { return hid->handleMethodCall(call); });
  // Waits at most kDeviceListingBound, 5 s, and does not throw, so a sound server that hangs costs
  // the start five seconds and a warning. The null monitor answers 0 devices at once.
  co_await startDeviceMonitor(registry.get<AudioDeviceMonitor>(), deps.scheduler, *logging);
  // The desktop program's device-change calls reach the monitor, unawaited.
  if (registry.isRegistered<LocalAudioDeviceMonitor>()) {
    // Registered only when the host's recorder is used, so with an override or the null form no
    // handler for device changes is set. It is the object that was just started through
    // AudioDeviceMonitor.
    LocalAudioDeviceMonitor* monitor = &registry.get<LocalAudioDeviceMonitor>();
    local.setAudioDevicesHandler(
        [monitor](std::optional<std::int64_t> seq) { monitor->onNativeDevicesChanged(seq); });
  }

  DetachedTasks* tasks = &deps.tasks;
  // Takes the task set by pointer, so that copies of this lambda stay usable in the timers below,
  // which may fire after this coroutine and its deps have ended.
  auto spawn = [tasks](std::function<QCoro::Task<>()> start) { tasks->spawn(std::move(start)); };
  deps.scheduler.after(kRemoteControlStartDelay, [spawn, &registry] {
    // The server is looked up inside the warned start, so an error in building it is caught too.
    // The timer holds a reference to the registry, which has to exist when the delay has passed.
    spawn(warnOnFailure(registry, "Remote control server start failed (non-fatal): ",
                        [](ServiceRegistry& r) { return r.get<RemoteControlServer>().start(); }));
  });
  spawn(warnOnFailure(registry, "MEDITECH bridge start failed (non-fatal): ",
                      [](ServiceRegistry& r) { return r.get<MeditechBridgeChannel>().start(); }));
  deps.scheduler.after(kOverlayPreStartDelay, [spawn, &registry] {
    spawn(warnOnFailure(registry, "Overlay pre-init failed (non-fatal): ",
                        [](ServiceRegistry& r) { return r.get<OverlayEngine>().ensureInitialized(); }));
  });
}

}  // namespace app

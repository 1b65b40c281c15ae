#pragma once
// What initServiceLocator is given, as a test builds it: a recorded log, a
// store on real files in a temporary folder, a fake key vault, a fake
// clock, and the cloud-logging start without a credential.
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/account/log_identity.h"
#include "app/core/environment/environment.h"
#include "app/core/services/service_registry.h"
#include "app/core/time/detached_tasks.h"
#include "app/shell/registration/init_service_locator.h"
#include "app/store/db/object_box_store.h"
#include "app/store/db/secure_storage.h"
#include "app/store/db/store_folder.h"
#include "app/store/db/world_end.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_event_poster.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/store/db/fakes/fake_store_folder.h"
#include "platform/data_protection/fake_key_vault.h"
#include "uiruntime/plugins/known_folders/fake_known_folders.h"
#include "uiruntime/plugins/object_database/sqlite_object_database.h"
#include "uiruntime/plugins/url_launcher/fake_url_launcher.h"
#include "uiruntime/plugins/window_manager/fake_window_manager.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {

inline EnvironmentSettings localSettings() {
  EnvironmentSettings settings;
  settings.environmentName = "LOCAL";
  return settings;
}

class RegistrationWorld {
 public:
  RegistrationWorld() = default;
  ~RegistrationWorld() {
    // What the services started on their own (a sign-in's first-seen
    // report, say) ends before they go.
    uiruntime::testing::waitUntil([this] { return tasks.running() == 0; });
    registry.reset();
    vault->release();
  }

  RegistrationDeps deps() {
    return RegistrationDeps{
        .facility = log.facility,
        .logFile = {},
        .store = store,
        .keyVault = vault,
        .environment = environment,
        .configuration = RuntimeConfigSettings{{{"ANON_USER_HASH_KEY", anonKey}}, true, root.path().toStdString()},
        .scheduler = scheduler,
        .tasks = tasks,
        .network = network,
        .cloudLogging = CloudLoggingStart{"project", "default-project", "0.6.82", {},
                                          [this](const std::string&, std::optional<base::Json>) {
                                            return cloudSink ? cloudSink : std::make_shared<NullCloudLogging>();
                                          },
                                          nullptr},
        .windowManager = &window,
        .urlLauncher = withUrlLauncher ? &urlLauncher : nullptr,
        .textFieldFocused = {},
        .mainQuickWindow = {},
        .focusChanges = {},
        .nativeTextTarget = nativeTextTarget,
        .applyCrashReportScope =
            [this](const CrashReportScope& scope) {
              if (crashScopeFails) throw std::runtime_error("the crash-report client refused the scope");
              crashScopes.push_back(scope);
            },
        .clearCrashReportIdentity = [this] { ++crashIdentityClears; },
        .overrides = overrides,
        .engineLink = engineLink,
        .worldEnd = &worldEnd,
        .globalHotkeys = globalHotkeys,
        .hostMessenger = hostMessenger,
        .audioRecorders = audioRecorders,
        .preferencesFile = preferencesFile,
        .warningSnackbar = [this](const std::string& message,
                                  std::chrono::milliseconds) { warningSnackbars.push_back(message); },
    };
  }

  // The backend is the one at `baseUrl` (a scripted server on loopback).
  void useBackend(const std::string& baseUrl) {
    EnvironmentSettings settings = localSettings();
    settings.backendBaseUrlOverride = baseUrl;
    environment = AppEnvironment(settings);
  }

  // A sign-in stored by an earlier run: the values are in the sealed store
  // before the registration starts (signed in to this world's backend).
  void storeBeforeStart(const std::map<std::string, std::string>& values) {
    SecureStorage earlier(store, vault, nullptr, log.service);
    bool ready = false;
    auto init = [](SecureStorage* s, bool* done) -> QCoro::Task<> {
      co_await s->init();
      *done = true;
    };
    QCoro::Task<> task = init(&earlier, &ready);
    if (!uiruntime::testing::waitUntil([&] { return ready; })) throw std::runtime_error("the store never opened");
    earlier.write("auth_backend", environment.backendBaseUrl());
    for (const auto& [key, value] : values) earlier.write(key, value);
  }

  // Runs the registration to its end; the error it failed with, or null.
  std::exception_ptr registerAll() {
    bool done = false;
    std::exception_ptr error;
    auto run = [](RegistrationWorld* self, bool* finished, std::exception_ptr* failure) -> QCoro::Task<> {
      try {
        co_await initServiceLocator(self->registry, self->deps());
      } catch (...) {
        *failure = std::current_exception();
      }
      *finished = true;
    };
    QCoro::Task<> task = run(this, &done, &error);
    if (!uiruntime::testing::waitUntil([&] { return done; })) throw std::runtime_error("registration hung");
    return error;
  }

  std::size_t countMessages(std::string_view message) {
    std::size_t count = 0;
    for (const LogRecord& record : log.records()) count += record.message == message ? 1 : 0;
    return count;
  }
  bool anyMessageStartingWith(std::string_view prefix) {
    for (const LogRecord& record : log.records()) {
      if (record.message.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  RecordedLogging log;
  QTemporaryDir root;
  uiruntime::FakeKnownFolders folders{root.filePath("support")};
  uiruntime::SqliteObjectDatabase database;
  FileSystemStoreFolder folder;
  FakeWaits waits;
  ObjectBoxStore store{folders, database, folder, waits, log.service};
  std::shared_ptr<platform::FakeKeyVault> vault = std::make_shared<platform::FakeKeyVault>();
  AppEnvironment environment{localSettings()};
  std::string anonKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  FakeScheduler scheduler;
  DetachedTasks tasks;
  uiruntime::FakeWindowManager window;
  uiruntime::FakeUrlLauncher urlLauncher;
  bool withUrlLauncher = true;
  int crashIdentityClears = 0;
  // Every crash-report scope the registration applied, in order.
  std::vector<CrashReportScope> crashScopes;
  // The crash-report client throws at every scope change.
  bool crashScopeFails = false;
  // The cloud-logging sink the start makes; a null one when not set.
  std::shared_ptr<CloudLogging> cloudSink;
  InAppTargetSync::Send nativeTextTarget;
  // The main window's warning snackbars, in order.
  std::vector<std::string> warningSnackbars;
  // The host's microphones; none: no microphone list.
  std::shared_ptr<uiruntime::AudioRecorderFactory> audioRecorders;
  // The desktop program's channels; none: no desktop program.
  uiruntime::Messenger* hostMessenger = nullptr;
  // The host's system-wide hotkeys; none: the refusing form.
  std::shared_ptr<uiruntime::GlobalHotkeys> globalHotkeys;
  QNetworkAccessManager network;
  std::shared_ptr<RecordingEventPoster> events = std::make_shared<RecordingEventPoster>();
  ServiceOverrides overrides{.remoteControlServer = {},
                             .audioDeviceMonitor = {},
                             .meditechBridgeChannel = {},
                             .overlayEngine = {},
                             .engineProcess = {},
                             .preferencesRepository = {},
                             .personalDictionaryRepository = {},
                             .eventPoster = [this] { return events; }};
  std::optional<EngineLinkStart> engineLink;
  // The local preferences' file; empty: in memory.
  std::string preferencesFile;
  WorldEnd worldEnd;
  ServiceRegistry registry;
};

}  // namespace app::test

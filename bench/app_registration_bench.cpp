// The main engine's service registration on a fresh store: the database
// created, the credential store opened and checked, every service
// registered and the start-up work done. Each repetition gets a folder of
// its own; the median is the figure.
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

#include <qcoro/qcorotask.h>

#include "app/core/environment/environment.h"
#include "app/core/logging/cloud_logging.h"
#include "app/core/logging/log_record.h"
#include "app/core/services/service_registry.h"
#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/shell/registration/init_service_locator.h"
#include "app/store/db/object_box_store.h"
#include "app/store/db/store_folder.h"
#include "bench/bench_qt_application.h"
#include "platform/data_protection/fake_key_vault.h"
#include "uiruntime/plugins/known_folders/fake_known_folders.h"
#include "uiruntime/plugins/object_database/sqlite_object_database.h"
#include "uiruntime/plugins/window_manager/fake_window_manager.h"

namespace {

// Times a single initServiceLocator call, run to its end by QCoro::waitFor on the benchmark's
// thread. FreshWorld owns the objects the call works on, and deps() gathers them for it, with the
// optional hooks left empty and the window manager passed by address, so what it returns must not
// outlive the world. Building and destroying the world both happen with the timer paused.
struct FreshWorld {
  FreshWorld() : folders(root.filePath("support")), store(folders, database, folder, waits, logger) {}
  // The body runs before any member is destroyed, so the registry is reset while the store,
  // scheduler and network manager still exist.
  ~FreshWorld() { registry.reset(); }

  app::RegistrationDeps deps() {
    return app::RegistrationDeps{
        .facility = facility,
        .logFile = {},
        .store = store,
        .keyVault = vault,
        .environment = environment,
        .configuration = app::RuntimeConfigSettings{{}, true, root.path().toStdString()},
        .scheduler = scheduler,
        .tasks = tasks,
        .network = network,
        .cloudLogging = app::CloudLoggingStart{{}, {}, "0.6.82", {},
                                               [](const std::string&, std::optional<base::Json>) {
                                                 return std::make_shared<app::NullCloudLogging>();
                                               },
                                               nullptr},
        .windowManager = &window,
        .textFieldFocused = {},
        .mainQuickWindow = {},
        .focusChanges = {},
        .nativeTextTarget = {},
        .applyCrashReportScope = {},
        .clearCrashReportIdentity = {},
        .overrides = {},
        .engineLink = {},
        .worldEnd = nullptr,
        .globalHotkeys = {},
        .hostMessenger = nullptr,
        .audioRecorders = {},
    };
  }

  // Declared first, so the folder exists before the members that take a path in it, and is deleted
  // only after the store is gone.
  QTemporaryDir root;
  app::LogFacility facility{[] { return std::chrono::system_clock::now(); }};
  uiruntime::FakeKnownFolders folders;
  uiruntime::SqliteObjectDatabase database;
  app::FileSystemStoreFolder folder;
  app::QtWaits waits;
  app::BaseAppLogger logger;
  app::ObjectBoxStore store;
  std::shared_ptr<platform::FakeKeyVault> vault = std::make_shared<platform::FakeKeyVault>();
  app::AppEnvironment environment{app::EnvironmentSettings{}};
  app::QtScheduler scheduler;
  app::DetachedTasks tasks;
  QNetworkAccessManager network;
  uiruntime::FakeWindowManager window;
  app::ServiceRegistry registry;
};

void BM_InitServiceLocatorOnAFreshStore(benchmark::State& state) {
  bench::application();
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<FreshWorld>();
    state.ResumeTiming();
    QCoro::waitFor(app::initServiceLocator(world->registry, world->deps()));
    state.PauseTiming();
    world.reset();
    // The end of the loop stops the timer itself, so it has to be running again by then.
    state.ResumeTiming();
  }
}
// One iteration per repetition gives 25 single registrations to take the median of. More
// iterations would be averaged inside each repetition first and would hide a slow one.
BENCHMARK(BM_InitServiceLocatorOnAFreshStore)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(25)
    ->ReportAggregatesOnly(true);

}  // namespace

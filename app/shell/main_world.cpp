/*
 * Builds the main engine's world, connects the test-automation routes to it and takes it down in a
 * safe order. The routes are added before the shell, the main application and most services exist,
 * so they hold callbacks that look these up at each request and report nothing while they are
 * absent. The store is set up separately by prepareMainApp, and the destructor ends a waiting boot
 * before the members go.
 */
#include "app/shell/main_world.h"

#include <chrono>

#include <unistd.h>

#include "app/core/logging/logging_service.h"
#include "app/engine_link/engine_link_world.h"
#include "app/engine_link/engine_process.h"
#include "app/overlay/overlay_engine.h"
#include "app/targets/dareduziv_target.h"
#include "app/targets/ehr_target_world.h"
#include "app/shell/test_mode/routes_dictation.h"
#include "app/shell/test_mode/routes_modes.h"
#include "app/shell/test_mode/routes_overlay.h"
#include "app/shell/test_mode/routes_scratchpad.h"
#include "app/shell/test_mode/routes_targets.h"
#include "app/shell/test_mode/routes_update.h"
#include "app/updates/update_banners.h"
#include "app/updates/update_world.h"
#include "platform/env/environment.h"

namespace app {

// Members are built in the order the class declares them, and this list relies on it: environment_
// writes to boot_log_ while it is built, and targetRouteDeps uses scheduler_, tasks_ and
// registry_. Since main_app_ is declared after test_mode_services_, the callback given there must
// not be called until construction is over.
MainWorld::MainWorld(BootLog boot_log)
    : boot_log_(std::move(boot_log)),
      environment_(runEnvironmentSettings([this](const std::string& line) { boot_log_.write("[Main] " + line); })),
      facility_([] { return std::chrono::system_clock::now(); }),
      console_(environment_.isProduction(), printConsoleLine, [] { return std::chrono::system_clock::now(); }),
      test_mode_server_(tasks_, printConsoleLine),
      test_mode_services_([this] { return main_app_ ? main_app_->dictation() : nullptr; }),
      meditech_resync_(targetRouteDeps()) {
  qt_messages_ = std::make_unique<QtToolkitMessages>(handlers_);
  terminate_reports_ = std::make_unique<TerminateReports>(handlers_);
  const TestModeRouteDeps routes{.services = test_mode_services_, .scheduler = scheduler_};
  addDictationRoutes(test_mode_server_, routes);
  addModeRoutes(test_mode_server_, routes);
  addScratchpadRoutes(test_mode_server_, routes);
  addUpdateRoutes(test_mode_server_,
                  {.closeHook = [this] { return shell_ ? shell_->closeDropHook.get() : nullptr; },
                   .exit = [this] { return shell_ ? shell_->exit.get() : nullptr; },
                   .logging = [this] { return registry_.tryGet<LoggingService>(); },
                   .idleClock = [this] { return shell_ && shell_->updateClocks ? &shell_->updateClocks->idle : nullptr; },
                   .noDareduzivClock =
                       [this] { return shell_ && shell_->updateClocks ? &shell_->updateClocks->noDareduziv : nullptr; },
                   .updates = [this] { return main_app_ ? main_app_->updates() : nullptr; },
                   .resolver = [this] { return shell_ ? shell_->updateResolver.get() : nullptr; },
                   .banner = [this]() -> std::optional<HomeUpdateBannerModel> {
                     // An absent application or banner gives nullopt, which keeps "no banner"
                     // apart from a banner's model.
                     HomeUpdateBanner* banner = main_app_ ? main_app_->updateBanner() : nullptr;
                     if (banner == nullptr) return std::nullopt;
                     return banner->model();
                   },
                   .versions = [this] { return shell_ ? shell_->versions.get() : nullptr; },
                   .engine = targetRouteDeps().engine,
                   .processId = static_cast<int>(::getpid()),
                   .scheduler = scheduler_,
                   .tasks = tasks_});
  addTargetRoutes(test_mode_server_, targetRouteDeps());
  addOverlayRoutes(test_mode_server_, {.engine = [this] { return registry_.tryGet<DesktopOverlayEngine>(); }});
  // The bridge is looked up when the server reports its start, not here, because the registry is
  // still empty in the constructor. With no EHR targets registered by then, nothing is watched.
  test_mode_server_.whenStarted([this] {
    if (EhrTargetWorld* targets = registry_.tryGet<EhrTargetWorld>()) meditech_resync_.watch(targets->meditechBridge());
  });
}

// Every call makes a fresh set of callbacks that capture this world, so no holder may use them
// after it is gone. Each looks its service up anew and gives null or nullopt when it is not
// registered.
TestModeTargetRouteDeps MainWorld::targetRouteDeps() {
  return {.meditech = [this]() -> meditech::MeditechBridgeBase* {
            EhrTargetWorld* targets = registry_.tryGet<EhrTargetWorld>();
            return targets != nullptr ? &targets->meditechBridge() : nullptr;
          },
          .scheduler = scheduler_,
          .tasks = tasks_,
          .print = printConsoleLine,
          .mode = [this]() -> std::optional<TextAutomationMode> {
            EhrTargetWorld* targets = registry_.tryGet<EhrTargetWorld>();
            if (targets == nullptr) return std::nullopt;
            return targets->target().mode();
          },
          .engine = [this]() -> std::optional<EngineProcessState> {
            EngineLinkWorld* link = registry_.tryGet<EngineLinkWorld>();
            if (link == nullptr) return std::nullopt;
            return link->process().state();
          }};
}

MainWorld::~MainWorld() {
  // A boot still waiting (for the protection key, say) unwinds first,
  // while everything it refers to is here.
  end_.raise();
  // The chained handlers log through the registry's LoggingService: they
  // are taken down before any service goes, then the boot's frame, which
  // refers to the context and the shell.
  qt_messages_.reset();
  // Both report objects were built over handlers_, so they go before it is emptied on the next
  // line.
  terminate_reports_.reset();
  handlers_ = {};
  // tasks_ is declared before registry_ and so outlives it; with the hook emptied, a task failing
  // late cannot call into something already destroyed.
  tasks_.setFailureHook({});
  // Destroys the boot's coroutine frame while boot_context_ and shell_, which it refers to, still
  // exist.
  boot_task_.reset();
}

// Has to run before folders() or store() is used, as both dereference pointers that are null until
// then. Call it once: a second call would replace folders_ and store_logger_ while the earlier
// store_, built over them, is still there.
void MainWorld::prepareMainApp(uiruntime::ObjectDatabase& database) {
  folders_ = std::make_unique<uiruntime::XdgKnownFolders>(platform::env::process_environment(),
                                                          platform::env::home_dir(), "Ovelin/Ovelin Dareduziv");
  store_logger_ = std::make_unique<LoggerRoute>(registry_, console_);
  // Comes last because it is built from the folders and the logger made above.
  store_ = std::make_unique<ObjectBoxStore>(*folders_, database, store_folder_, waits_, *store_logger_);
}

}  // namespace app

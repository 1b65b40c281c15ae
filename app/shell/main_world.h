#pragma once
// The main engine's world (its composition root): what the boot keeps for
// the life of the engine, in build order (destroyed in the reverse one).
// Owned by the engine.
#include <QNetworkAccessManager>
#include <QObject>

#include <memory>
#include <optional>
#include <utility>

#include "app/core/environment/environment.h"
#include "app/core/logging/console_logger.h"
#include "app/core/logging/log_record.h"
#include "app/core/logging/logger_route.h"
#include "app/core/services/service_registry.h"
#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/shell/boot/error_handlers.h"
#include "app/shell/boot/main_boot.h"
#include "app/shell/boot/shell_container.h"
#include "app/shell/boot_log.h"
#include "app/shell/home/main_app_shell.h"
#include "app/shell/test_mode/main_test_mode_services.h"
#include "app/shell/test_mode/routes_targets.h"
#include "app/shell/test_mode/test_mode_server.h"
#include "app/store/db/object_box_store.h"
#include "app/store/db/store_folder.h"
#include "app/store/db/world_end.h"
#include "uiruntime/plugins/known_folders/xdg_known_folders.h"
#include "uiruntime/plugins/tray/tray_icon.h"
#include "uiruntime/plugins/window_manager/window_manager.h"

namespace app {

class MainWorld : public QObject {
 public:
  explicit MainWorld(BootLog boot_log);
  ~MainWorld() override;

  BootLog& bootLog() { return boot_log_; }
  ErrorHandlerSet& errorHandlers() { return handlers_; }

  // Everything the main application's boot needs; the host's plug-ins are
  // looked up on the engine by the caller.
  void prepareMainApp(uiruntime::ObjectDatabase& database);
  ServiceRegistry& registry() { return registry_; }
  WorldEnd& worldEnd() { return end_; }
  uiruntime::XdgKnownFolders& folders() { return *folders_; }
  Scheduler& scheduler() { return scheduler_; }
  DetachedTasks& tasks() { return tasks_; }
  LogFacility& facility() { return facility_; }
  ConsoleLogger& consoleLogger() { return console_; }
  ObjectBoxStore& store() { return *store_; }
  AppEnvironment& environment() { return environment_; }
  QNetworkAccessManager& network() { return network_; }
  TestModeStarter& testModeServer() { return test_mode_server_; }
  std::unique_ptr<ShellContainer>& shell() { return shell_; }
  std::optional<MainBootContext>& bootContext() { return boot_context_; }
  std::optional<QCoro::Task<>>& bootTask() { return boot_task_; }
  std::unique_ptr<MainAppShell>& mainApp() { return main_app_; }
  uiruntime::WindowManager* windowManager() const { return window_manager_.get(); }
  void keepPlugins(std::shared_ptr<uiruntime::WindowManager> window, std::shared_ptr<uiruntime::TrayIcon> tray) {
    window_manager_ = std::move(window);
    tray_icon_ = std::move(tray);
  }

 private:
  // The MEDITECH routes' and resync's view of the registry.
  TestModeTargetRouteDeps targetRouteDeps();

  BootLog boot_log_;
  ErrorHandlerSet handlers_;
  std::unique_ptr<QtToolkitMessages> qt_messages_;
  std::unique_ptr<TerminateReports> terminate_reports_;
  AppEnvironment environment_;
  LogFacility facility_;
  ConsoleLogger console_;
  QtScheduler scheduler_;
  DetachedTasks tasks_;
  QNetworkAccessManager network_;
  // The test-automation server, started only in a test-mode run; its
  // routes find the signed-in user's services at each request.
  TestModeServer test_mode_server_;
  MainTestModeServices test_mode_services_;
  std::shared_ptr<uiruntime::WindowManager> window_manager_;
  std::shared_ptr<uiruntime::TrayIcon> tray_icon_;
  std::unique_ptr<uiruntime::XdgKnownFolders> folders_;
  FileSystemStoreFolder store_folder_;
  // Raised first when the world ends; the waits below it and the
  // credential store's key wait end with it.
  WorldEnd end_;
  QtWaits waits_{&end_};
  // What the registry's services refer to, then the registry, then what
  // refers to its services.
  std::unique_ptr<LoggerRoute> store_logger_;
  std::unique_ptr<ObjectBoxStore> store_;
  ServiceRegistry registry_;
  // Follows the registry's MEDITECH bridge once the test-automation server
  // started; it goes before the registry.
  MeditechFocusResync meditech_resync_;
  std::unique_ptr<ShellContainer> shell_;
  std::unique_ptr<MainAppShell> main_app_;
  std::optional<MainBootContext> boot_context_;
  std::optional<QCoro::Task<>> boot_task_;
};

}  // namespace app

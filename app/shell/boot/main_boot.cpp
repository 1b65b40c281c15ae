#include "app/shell/boot/main_boot.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/telemetry/dareduziv_event_service.h"
#include "app/telemetry/perf_monitor.h"
#include "app/core/environment/environment.h"
#include "app/core/failures/failures.h"
#include "app/core/logging/cloud_logging.h"
#include "app/core/logging/logger_route.h"
#include "app/core/logging/logging_service.h"
#include "app/core/services/engine_process_control.h"
#include "app/core/services/service_registry.h"
#include "app/core/time/detached_tasks.h"
#include "app/shell/boot/error_handlers.h"
#include "app/shell/boot/shell_container.h"
#include "app/shell/boot_log.h"
#include "app/shell/crash/crash_reports.h"
#include "app/shell/quit/shut_down_logging.h"
#include "app/shell/registration/cloud_logging_start.h"
#include "app/injection/in_app_dareduziv_bootstrap.h"
#include "app/overlay/overlay_ctrl.h"
#include "app/shell/routing/route_guards.h"
#include "app/store/db/secure_storage.h"
#include "app/shell/registration/pending_services.h"
#include "app/shell/test_mode/test_mode_args.h"
#include "app/shell/test_mode/test_mode_server.h"
#include "app/store/db/world_end.h"
#include "app/store/records/fixed.h"
#include "app/store/records/text.h"
#include "base/failure.h"

namespace app {

namespace {

constexpr std::string_view kTag = "Main";

bool hasArgument(const std::vector<std::string>& arguments, std::string_view wanted) {
  return std::find(arguments.begin(), arguments.end(), wanted) != arguments.end();
}

LogDetails withCode(const Failure& failure) {
  return {.code = std::string(failure.code()), .context = {}, .data = {}, .error = {}, .stackTrace = {}};
}

LogDetails withError(std::exception_ptr error) {
  return {.code = {}, .context = {}, .data = {}, .error = std::move(error), .stackTrace = {}};
}

std::string messageOf(const Failure& failure) { return toUtf8(failure.message()); }

void logCloudLoggingState(MainBootContext& context, LoggingService& logging) {
  CloudLogging* sink = context.registry.tryGet<CloudLogging>();
  CloudLoggingStatus* status = context.registry.tryGet<CloudLoggingStatus>();
  const bool plumbed = status != nullptr && status->plumbed;
  const bool ready = sink != nullptr && sink->ready();
  logging.info("GCP logging test - app started successfully", "GCPTest");
  logging.info(std::string("Environment: ") + std::string(memberName(context.environment.current())) +
                   ", Remote logging plumbed: " + (plumbed ? "true" : "false") +
                   ", GCP actually ready: " + (ready ? "true" : "false"),
               "GCPTest");
  if (ready) {
    context.bootLog.write("[Main] GCP Cloud Logging is active");
    return;
  }
  const std::string error = sink != nullptr ? sink->lastError() : std::string();
  context.bootLog.write("[Main] WARNING: GCP Cloud Logging NOT ready! Error: " + (error.empty() ? "unknown" : error));
}

ShutdownSteps shutdownSteps(MainBootContext& context, ShellContainer& shell) {
  ServiceRegistry* registry = &context.registry;
  Scheduler* scheduler = &context.scheduler;
  ShellContainer* container = &shell;
  ShutdownSteps steps;
  steps.markInstanceQuitting = context.markInstanceQuitting;
  steps.closeOverlay = [registry]() -> QCoro::Task<> { co_await registry->get<DesktopOverlayEngine>().close(); };
  steps.removeTrayIcon = [container]() -> QCoro::Task<> {
    if (container->tray) container->tray->uninstall();
    co_return;
  };
  // The process logs its own failures; the quit goes on either way.
  steps.shutDownEngine = [registry]() -> QCoro::Task<> { co_await registry->get<EngineProcessControl>().shutdown(); };
  steps.stopRemoteControlServer = [registry]() -> QCoro::Task<> {
    co_await registry->get<RemoteControlServer>().stop();
  };
  steps.sendLastEditObservation = context.sendLastEditObservation;
  steps.endRequestsInFlight = context.endRequestsInFlight;
  steps.shutDownLogging = [registry, scheduler]() -> QCoro::Task<> { co_await shutDownLogging(*registry, *scheduler); };
  steps.disposeApplicationState = [container] { container->dispose(); };
  steps.forceExit = [container](const std::string& reason) { (*container->forceExit)(reason); };
  return steps;
}

// Close-to-tray only with both close paths in place; else the close quits.
void installCloseToTray(MainBootContext& context, ShellContainer& shell, LoggingService& logging, bool routing,
                        bool cleanup) {
  if (!routing || !cleanup) {
    shell.exit->disableCloseToTray(routing ? "true" : "false", cleanup ? "true" : "false", context.bootLog);
    return;
  }
  shell.trayService = std::make_unique<TrayService>(context.trayIcon);
  shell.tray = std::make_unique<SystemTrayController>(*shell.trayService, *shell.window, *shell.exit, logging,
                                                      context.programFolder);
  const Outcome<Unit> installed = shell.tray->install();
  if (installed.ok()) {
    context.bootLog.write("[Main] SystemTrayController installed");
    return;
  }
  logging.warning(
      "Tray icon failed to install \u2014 the close button will quit the app instead of hiding it to the tray: " +
          messageOf(installed.failure()),
      kTag, withCode(installed.failure()));
  context.bootLog.write("[Main] SystemTrayController install FAILED: " + messageOf(installed.failure()));
}

QCoro::Task<> installShell(MainBootContext& context, ShellContainer& shell, LoggingService& logging) {
  ServiceRegistry* registry = &context.registry;
  shell.window = std::make_unique<DesktopWindowService>(context.windowManager);

  shell.focusResync = std::make_unique<WindowFocusResyncController>(
      *shell.window, logging,
      [registry]() -> QCoro::Task<Outcome<Unit>> {
        co_await registry->get<UserInfoRefresh>().refresh();
        co_return Unit{};
      },
      context.steadyClock);
  const Outcome<Unit> resync = shell.focusResync->install();
  if (resync.ok()) {
    context.bootLog.write("[Main] WindowFocusResyncController installed");
  } else {
    logging.warning("Focus re-sync of server preferences unavailable: " + messageOf(resync.failure()), kTag,
                    withCode(resync.failure()));
  }

  if (shell.test_mode) shell.closeDropHook = std::make_unique<CloseDropHook>(*shell.window);
  shell.exit = std::make_unique<AppExit>(
      shell.closeDropHook ? static_cast<AppWindowService&>(*shell.closeDropHook) : *shell.window, logging);
  const Outcome<Unit> exitInstalled = shell.exit->install();
  bool routing = exitInstalled.ok();
  if (routing) {
    context.bootLog.write("[Main] AppExit installed");
  } else {
    logging.warning("AppExit close interception failed; the shutdown handler will retry it: " +
                        messageOf(exitInstalled.failure()),
                    kTag, withCode(exitInstalled.failure()));
    context.bootLog.write("[Main] AppExit install FAILED: " + messageOf(exitInstalled.failure()));
  }

  LoggingService* logs = &logging;
  shell.forceExit = std::make_unique<ForceExit>(
      context.bootLog, [logs](std::chrono::steady_clock::time_point deadline) { logs->flushFile(deadline); },
      context.endProcess);
  bool cleanup = true;
  try {
    // Read through the container: the quit disposes AppExit before it ends.
    ShellContainer* container = &shell;
    shell.shutdown = std::make_unique<AppShutdownHandler>(
        *shell.window, [container] { return container->exit != nullptr && container->exit->state()->isQuitting; },
        shutdownSteps(context, shell), logging, context.scheduler);
    shell.shutdown->install();
    context.bootLog.write("[Main] AppShutdownHandler installed");
  } catch (...) {
    const std::string error = base::failure_message(std::current_exception());
    logging.warning("AppShutdownHandler failed to install \u2014 window-close cleanup may not run: " + error, kTag,
                    withError(std::current_exception()));
    context.bootLog.write("[Main] AppShutdownHandler install FAILED: " + error);
    cleanup = false;
  }

  installCloseToTray(context, shell, logging, routing, cleanup);

  try {
    auto login = std::make_shared<SecureStorageLogin>(context.registry.get<SecureStorage>());
    shell.minimize = std::make_unique<AppMinimizeHandler>(context.windowManager,
                                                          context.registry.get<DesktopOverlayCtrl>(),
                                                          [login] { return login->hasStoredLogin(); });
    context.bootLog.write("[Main] AppMinimizeHandler installed");
  } catch (...) {
    const std::string error = base::failure_message(std::current_exception());
    logging.warning("AppMinimizeHandler failed to install \u2014 overlay minimize/restore may not work: " + error,
                    kTag, withError(std::current_exception()));
    context.bootLog.write("[Main] AppMinimizeHandler install FAILED: " + error);
  }

  std::exception_ptr bootstrapError;
  try {
    co_await registry->get<InAppDareduzivBootstrap>().install();
  } catch (...) {
    bootstrapError = std::current_exception();
  }
  if (!bootstrapError) {
    context.bootLog.write("[Main] InAppDareduzivBootstrap installed");
  } else {
    const std::string error = base::failure_message(bootstrapError);
    logging.warning("InAppDareduzivBootstrap failed to install \u2014 in-app TextField dictation may not work: " + error,
                    kTag, withError(bootstrapError));
    context.bootLog.write("[Main] InAppDareduzivBootstrap install FAILED: " + error);
  }
}

}  // namespace

QCoro::Task<> runMainBoot(MainBootContext& context, std::unique_ptr<ShellContainer>& container) {
  BootLog& bootLog = context.bootLog;
  ServiceRegistry& registry = context.registry;
  bootLog.write("[Main] Initializing services\u2026");
  std::exception_ptr failed;
  try {
    co_await context.initServices(registry);
  } catch (...) {
    failed = std::current_exception();
  }
  // The world ending under the registration is no failure of it.
  if (isWorldEnded(failed)) std::rethrow_exception(failed);
  if (failed) {
    // A C++ exception carries no stack trace: the line ends after the break.
    const std::string line = "[Main] initServiceLocator() FAILED: " + base::failure_message(failed);
    bootLog.write(line + "\n");
    bootLog.flush();
    // The app does not start: the crash report says why, sent before the
    // user closes the start-up failure.
    if (context.errorHandlers.platform) {
      context.errorHandlers.platform(ErrorDetails{.error = line, .stackTrace = std::nullopt, .fatal = true});
    }
    std::rethrow_exception(failed);
  }
  bootLog.write("[Main] initServiceLocator() completed");

  LoggingService& logging = registry.get<LoggingService>();
  logging.info("App initialized", kTag);
  // Chained after crash reporting, which thus runs after the logging.
  LoggingService* logs = &logging;
  installErrorHandlers(context.errorHandlers, [logs](std::string_view message, const ErrorDetails& details) {
    logs->error(message, kTag,
                {.code = {}, .context = {}, .data = {{"error", details.error}}, .error = {},
                 .stackTrace = details.stackTrace});
    // The process ends right after a fatal error, and the log is read after
    // a crash: its line is in the file before the handler returns.
    if (details.fatal) logs->flushFile(std::chrono::steady_clock::now() + kFatalReportBound);
  });
  context.tasks.setFailureHook(platformFailureHook(context.errorHandlers));
  logCloudLoggingState(context, logging);

  registry.get<DareduzivEventService>().track("LAUNCH", base::Json{{"os_version", context.osVersion}});
  registry.get<PerfMonitor>().start();

  container = std::make_unique<ShellContainer>(hasArgument(context.arguments, "--test-mode"));
  ShellContainer& shell = *container;
  if (context.sessionExpiredHandler) {
    registry.registerLazy<SessionExpiredHandler>(context.sessionExpiredHandler);
  } else {
    registry.registerLazy<SessionExpiredHandler>(
        [](ServiceRegistry&) -> std::shared_ptr<SessionExpiredHandler> { return std::make_shared<NullSessionExpiredHandler>(); });
  }
  if (context.keepEditObservability) context.keepEditObservability();
  context.tasks.spawn([&registry]() -> QCoro::Task<> { co_await registry.get<UserInfoRefresh>().refresh(); });
  if (context.environment.buildChannel() != "dev") {
    // The module's own version is the one it was built with, which a
    // half-applied update leaves beside another program or engine.
    shell.versions = std::make_unique<InstallVersionReader>(context.installedVersion, toUtf8(kAppVersion.view()),
                                                            context.programFolder);
    DareduzivEventService* events = &registry.get<DareduzivEventService>();
    shell.integrity = std::make_unique<InstallIntegrity>(
        *shell.versions, logging,
        [events](std::string_view action, const base::Json& payload) { events->track(action, payload); });
    shell.integrity->check();
  }

  co_await installShell(context, shell, logging);

  const bool autoLaunch = flagOn(context.flags.auto_launch_engine);
  bootLog.write(std::string("[Main] autoLaunchEngine=") + (autoLaunch ? "true" : "false"));
  if (autoLaunch) {
    bootLog.write("[Main] Starting engine process\u2026");
    context.tasks.spawn([&registry]() -> QCoro::Task<> { co_await registry.get<EngineProcessControl>().ensureRunning(); });
  } else {
    bootLog.write("[Main] Engine auto-launch DISABLED \u2013 skipping");
  }

  logging.info("Launching main app...", kTag);
  context.showMainApp();
  logging.info("Main app launched", kTag);

  if (shell.test_mode) {
    startTestModeServer(TestModeArgs::parse(context.arguments, testModeTokenFromEnvironment()),
                        context.testModeServer, bootLog);
  }
  bootLog.flush();
}

}  // namespace app

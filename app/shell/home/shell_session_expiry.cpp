/*
 * Builds the handler for a rejected sign-in by wrapping the registry's services and the home shell
 * in callbacks. Some services are fetched while the handler is built; the shell, the engine
 * client, the signed-out notice and the event service are looked up inside the callbacks at each
 * call. A callback that finds no shell or client does nothing.
 */
#include "app/shell/home/shell_session_expiry.h"

#include <chrono>
#include <string>
#include <string_view>

#include "app/account/auth/auth_repository.h"
#include "app/account/auth/session_expiry.h"
#include "app/account/auth/track_logout.h"
#include "app/core/logging/logging_service.h"
#include "app/core/services/service_registry.h"
#include "app/engine_link/engine_link_world.h"
#include "app/overlay/signed_out_notice.h"
#include "app/shell/controls/app_snackbar.h"
#include "app/shell/home/main_app_shell.h"
#include "app/shell/home/shell_view_models.h"
#include "app/shell/routing/app_router.h"
#include "app/store/db/secure_storage.h"
#include "app/telemetry/dareduziv_event_service.h"

namespace app {

// Registration is tested before the lookup, so callers get null where there is no link and must
// check the pointer at each use.
CorvaneClient* engineClient(ServiceRegistry& registry) {
  return registry.isRegistered<EngineLinkWorld>() ? &registry.get<EngineLinkWorld>().client() : nullptr;
}

// The services fetched with r.get here must be registered before this call. The callbacks keep a
// plain pointer to the registry, which therefore has to outlive the returned handler.
std::shared_ptr<SessionExpiredHandler> shellSessionExpiredHandler(ServiceRegistry& r, ShellSessionExpiryParts parts) {
  ServiceRegistry* registry = &r;
  SecureStorage* secure = &r.get<SecureStorage>();
  auto engine = [registry] { return engineClient(*registry); };
  // Copied because the callbacks outlive parts. It must hold a callable, as it is called without a
  // test, unlike restoreWindow.
  const std::function<MainAppShell*()> shell = parts.shell;
  return std::make_shared<AccountSessionExpiredHandler>(SessionExpiryDeps{
      .auth = r.get<AuthRepository>(),
      .cleaner = r.get<UserDataCleaner>(),
      .relay = r.get<RemoteControlServer>(),
      .logging = r.get<LoggingService>(),
      .tasks = parts.tasks,
      .readStored = [secure](std::string_view key) { return secure->read(key); },
      .nowMs =
          [] {
            // Wall-clock milliseconds since the epoch: 1.5 s after it gives 1500.
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
          },
      .gate = [shell]() -> DareduzivSessionGate* {
        MainAppShell* home = shell();
        return home != nullptr ? home->sessionGate() : nullptr;
      },
      .endDictation = [shell]() -> QCoro::Task<> {
        if (MainAppShell* home = shell()) co_await home->endDictationForAccountChange("session_expired");
      },
      .clearEngineToken = [engine]() -> QCoro::Task<> {
        if (CorvaneClient* client = engine()) client->clearAuthToken();
        // The co_return is what makes this lambda a coroutine, although it never waits.
        co_return;
      },
      .syncEngineToken = [engine]() -> QCoro::Task<> {
        if (CorvaneClient* client = engine()) client->syncAuthToken();
        co_return;
      },
      .resetUserScopedProviders =
          [shell] {
            if (MainAppShell* home = shell()) home->invalidateUserScopedProviders();
          },
      .navigate =
          [shell](std::string_view route) {
            if (MainAppShell* home = shell()) home->models().appRouter().go(route);
          },
      .showSignedOutNotice = [registry] { return registry->get<SignedOutNotice>().show(); },
      .restoreWindow = [restore = parts.restoreWindow]() -> QCoro::Task<> {
        if (restore) restore();
        co_return;
      },
      .showWarningSnackbar =
          [shell](std::string_view message, std::chrono::milliseconds shownFor) {
            if (MainAppShell* home = shell()) {
              home->models().snackbar().show(std::string(message), std::nullopt, AlertType::warning, shownFor);
            }
          },
      .trackLogout = [registry](std::string_view reason) { trackLogout(registry->get<DareduzivEventService>(), reason); },
  });
}

}  // namespace app

/*
 * Decides whether a navigation may proceed or must go elsewhere. authRedirect asks for the stored
 * login afresh on each call, finds the path's guard in the exact table or else through guardFor,
 * and redirects when the two disagree. Paths are compared as plain text, so they must already be
 * normalised.
 */
#include "app/shell/routing/route_guards.h"

#include <algorithm>

#include "app/core/logging/logging_service.h"
#include "app/store/db/secure_storage.h"

namespace app {

const std::array<RouteGuardEntry, 15> routeGuards = {{
    {"/login", RouteGuard::requireGuest},
    {"/signup", RouteGuard::requireGuest},
    {"/forgot-password", RouteGuard::requireGuest},
    {"/otp-verify", RouteGuard::requireGuest},
    {"/", RouteGuard::requireAuth},
    {"/settings/hotkeys", RouteGuard::requireAuth},
    {"/settings/dareduziv", RouteGuard::requireAuth},
    {"/settings/dictionary", RouteGuard::requireAuth},
    {"/audio", RouteGuard::requireAuth},
    {"/handheld-microphone", RouteGuard::requireAuth},
    {"/voice-commands", RouteGuard::requireAuth},
    {"/account", RouteGuard::requireAuth},
    {"/account/diagnostics", RouteGuard::requireAuth},
    {"/dareduziv-history", RouteGuard::requireAuth},
    {"/dev/text-automation", RouteGuard::none},
}};

// Covers paths that carry an id, which an exact table cannot list. The prefix keeps its last slash
// so that "/settings/macros-old" does not fit it, which is why the bare "/settings/macros" is
// tested separately. A path found in neither place has no guard, so a new page that needs a login
// must be entered in one of them.
RouteGuard guardFor(std::string_view path) {
  if (path.starts_with("/dareduziv-history/sessions/")) return RouteGuard::requireAuth;
  if (path == "/settings/macros" || path.starts_with("/settings/macros/")) return RouteGuard::requireAuth;
  return RouteGuard::none;
}

RouteGuard guardOf(std::string_view path) {
  const auto found =
      std::find_if(routeGuards.begin(), routeGuards.end(), [&](const RouteGuardEntry& e) { return e.path == path; });
  return found != routeGuards.end() ? found->guard : guardFor(path);
}

bool SecureStorageLogin::hasStoredLogin() {
  auto token = storage_.read("impersonate_jwt_token");
  if (!token || token->empty()) token = storage_.read("jwt_token");
  if (!token || token->empty()) return false;
  return storage_.accountId().has_value();
}

std::optional<std::string> authRedirect(StoredLogin& login, LoggingService& log, std::string_view path) {
  const bool authenticated = login.hasStoredLogin();
  const RouteGuard guard = guardOf(path);
  log.debug("Route: " + std::string(path) + ", authenticated: " + (authenticated ? "true" : "false") +
                ", guard: " + textForm(guard),
            "Router");
  // The two redirects cannot chase each other while the login stays the same: "/" wants the login
  // that was just found, and "/login" wants none.
  if (guard == RouteGuard::requireGuest && authenticated) {
    log.info("Redirecting to home - already authenticated", "Router");
    return "/";
  }
  if (guard == RouteGuard::requireAuth && !authenticated) {
    log.info("Redirecting to login - auth required", "Router");
    return "/login";
  }
  return std::nullopt;
}

}  // namespace app

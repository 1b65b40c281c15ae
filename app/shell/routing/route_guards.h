#pragma once
// Which pages need a stored login, which are for guests only, and the
// redirect that enforces it before every navigation. Guard and route
// matcher are handed the same normalised path, so a spelling the matcher
// accepts ("/account/", "/settings//macros", an escaped letter) never
// escapes its guard.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/store/enums/shell_enums.h"

namespace app {

class LoggingService;
class SecureStorage;

struct RouteGuardEntry {
  std::string_view path;
  RouteGuard guard;
};

// The exact paths (no query) and their guards.
extern const std::array<RouteGuardEntry, 15> routeGuards;

// The guard of a path that is not in `routeGuards`.
RouteGuard guardFor(std::string_view path);

// The table's entry for `path`, else `guardFor`.
RouteGuard guardOf(std::string_view path);

// Whether a login is stored: a token ("impersonate_jwt_token", else
// "jwt_token") and an account id that reads as a number.
class StoredLogin {
 public:
  virtual ~StoredLogin() = default;
  virtual bool hasStoredLogin() = 0;
};

class SecureStorageLogin final : public StoredLogin {
 public:
  explicit SecureStorageLogin(SecureStorage& storage) : storage_(storage) {}
  bool hasStoredLogin() override;

 private:
  SecureStorage& storage_;
};

// The location to go to instead of the normalised, matched `path`, or none
// to proceed; every decision is logged with the tag "Router".
std::optional<std::string> authRedirect(StoredLogin& login, LoggingService& log, std::string_view path);

}  // namespace app

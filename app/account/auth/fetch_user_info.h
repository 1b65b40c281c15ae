#pragma once
// The user-info load every sign-in runs once its token is stored, and the
// refresh at start-up and when the main window regains focus.
#include <cstdint>
#include <functional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/account/auth/auth_repository.h"
#include "app/shell/registration/pending_services.h"

namespace app {

class LoggingService;

class FetchUserInfoUseCase {
 public:
  // Told the fetched profile's e-mail and account id (the log identity, the
  // relay); swallows its own errors.
  using UserIdentified = std::function<void(const std::string& email, std::int64_t accountId)>;

  FetchUserInfoUseCase(AuthRepository& auth, LoggingService& logging, UserIdentified onUserIdentified)
      : auth_(auth), logging_(logging), onUserIdentified_(std::move(onUserIdentified)) {}

  QCoro::Task<Outcome<UserProfile>> call();

 private:
  AuthRepository& auth_;
  LoggingService& logging_;
  UserIdentified onUserIdentified_;
};

// The refresh with a stored login: the user info, then the hotkey bindings.
// Always succeeds; a rejected token is left to the session-expiry flow the
// HTTP client started.
class StoredLoginUserInfoRefresh final : public UserInfoRefresh {
 public:
  StoredLoginUserInfoRefresh(std::function<bool()> hasStoredLogin, FetchUserInfoUseCase& fetch,
                             std::function<QCoro::Task<>()> reloadHotkeys, LoggingService& logging)
      : hasStoredLogin_(std::move(hasStoredLogin)),
        fetch_(fetch),
        reloadHotkeys_(std::move(reloadHotkeys)),
        logging_(logging) {}

  QCoro::Task<> refresh() override;

 private:
  std::function<bool()> hasStoredLogin_;
  FetchUserInfoUseCase& fetch_;
  std::function<QCoro::Task<>()> reloadHotkeys_;
  LoggingService& logging_;
};

}  // namespace app

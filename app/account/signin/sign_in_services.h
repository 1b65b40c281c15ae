#pragma once
// What the sign-in screens' view models stand on: the account repository,
// the browser sign-in, the profile load after a sign-in, the engine's token
// push, tracking and the task keeper for work the screens start and do not
// await. Handed in by whoever builds the view models (the main window's
// composition root, or a test).
#include <functional>
#include <string>
#include <string_view>

#include <QString>
#include <qcoro/qcorotask.h>

#include "app/account/auth/auth_repository.h"
#include "app/core/failures/failures.h"
#include "app/store/records/account_records.h"
#include "base/secret.h"

namespace app {

class DareduzivEventService;
class DetachedTasks;
class LoggingService;

// The browser sign-in as the sign-in screen drives it: each attempt runs
// until the browser comes back or its time-out, and yields its outcome
// whatever the screen did meanwhile. The main window's implementation runs
// the module's SSOLoginService.
class BrowserSignIn {
 public:
  virtual ~BrowserSignIn() = default;
  virtual QCoro::Task<Outcome<base::Secret>> login(QString url) = 0;
};

// The browser sign-in over the module's single-sign-on service (a type
// with `login(QString)` yielding the token).
template <class SsoService>
class SsoServiceSignIn final : public BrowserSignIn {
 public:
  explicit SsoServiceSignIn(SsoService& service) : service_(service) {}
  QCoro::Task<Outcome<base::Secret>> login(QString url) override { return service_.login(std::move(url)); }

 private:
  SsoService& service_;
};

struct SignInServices {
  AuthRepository& auth;
  BrowserSignIn& sso;
  LoggingService& log;
  DareduzivEventService& events;
  DetachedTasks& tasks;
  // The profile load after a sign-in (FetchUserInfoUseCase).
  std::function<QCoro::Task<Outcome<UserProfile>>()> fetchUserInfo;
  // Sends the stored token to the speech engine (CorvaneClient.syncAuthToken).
  std::function<void()> syncAuthToken;
  // The tracking form of an e-mail address (maskEmail).
  std::function<std::string(std::string_view)> maskEmail;
  // The build talks to the local backend: no single-sign-on lookup.
  bool localEnvironment = false;
};

}  // namespace app

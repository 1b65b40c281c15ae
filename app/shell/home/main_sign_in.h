#pragma once
// The sign-in pages of the main window over the account's services from
// the registry: the account repository, the browser sign-in, the profile
// load, the engine's token push and the tracking. Built once the
// registration is done; the window's view models show it from then on.
#include <memory>
#include <string>

#include "app/account/signin/sign_in_screens.h"

namespace app {

class AppEnvironment;
class AppSnackbar;
class DetachedTasks;
class ServiceRegistry;

// The sign-in pages' services as the registry holds them. A host without a
// URL launcher has no browser sign-in: its attempts fail at once.
class MainSignIn {
 public:
  // `tasks` holds the work the pages start and do not await.
  MainSignIn(ServiceRegistry& registry, DetachedTasks& tasks, const AppEnvironment& environment,
             AppSnackbar& snackbar, std::string orbiskWebAppAddress);
  ~MainSignIn();
  MainSignIn(const MainSignIn&) = delete;
  MainSignIn& operator=(const MainSignIn&) = delete;

  SignInScreens& screens() { return *screens_; }

 private:
  std::unique_ptr<BrowserSignIn> browser_;
  std::unique_ptr<SignInScreens> screens_;
};

}  // namespace app

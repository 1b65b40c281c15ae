/*
 * Assembles the sign-in pages from the services in the registry, with a fallback where the browser
 * sign-in or the link launcher is absent. The constructor picks the browser sign-in first, builds
 * the screens over it, then attaches the unsent count and the link opener. The callbacks look
 * their services up when they run, so the registry must outlive the screens.
 */
#include "app/shell/home/main_sign_in.h"

#include <utility>

#include "app/account/auth/fetch_user_info.h"
#include "app/account/auth/mask_email.h"
#include "app/account/auth/sso_login_service.h"
#include "app/telemetry/dareduziv_event_service.h"
#include "app/core/environment/environment.h"
#include "app/core/logging/logging_service.h"
#include "app/core/services/service_registry.h"
#include "app/core/time/detached_tasks.h"
#include "app/engine_link/engine_link_world.h"
#include "app/history/history_repo.h"
#include "app/shell/controls/app_snackbar.h"
#include "app/shell/controls/url_launcher_service.h"

namespace app {

namespace {

// Fills the browser sign-in's place when SSOLoginService is not registered, so the screens get an
// ordinary failure from login and need no null check.
class NoBrowserSignIn final : public BrowserSignIn {
 public:
  QCoro::Task<Outcome<base::Secret>> login(QString) override {
    co_return makeFailure<SsoPlatformFailure>("SSO platform error: Failed to open browser for SSO");
  }
};

std::unique_ptr<BrowserSignIn> browserSignIn(ServiceRegistry& registry) {
  if (!registry.isRegistered<SSOLoginService>()) return std::make_unique<NoBrowserSignIn>();
  return std::make_unique<SsoServiceSignIn<SSOLoginService>>(registry.get<SSOLoginService>());
}

}  // namespace

// browser_ is set in the initializer list because the body dereferences it while building the
// screens.
MainSignIn::MainSignIn(ServiceRegistry& registry, DetachedTasks& tasks, const AppEnvironment& environment,
                       AppSnackbar& snackbar, std::string orbiskWebAppAddress)
    : browser_(browserSignIn(registry)) {
  ServiceRegistry* locator = &registry;
  screens_ = std::make_unique<SignInScreens>(SignInServices{
      .auth = registry.get<AuthRepository>(),
      .sso = *browser_,
      .log = registry.get<LoggingService>(),
      .events = registry.get<DareduzivEventService>(),
      .tasks = tasks,
      .fetchUserInfo = [locator] { return locator->get<FetchUserInfoUseCase>().call(); },
      // The engine link, when the program has one, takes the new token.
      .syncAuthToken =
          [locator] {
            // Checked on each call, so an engine link registered after construction still gets the
            // token.
            if (locator->isRegistered<EngineLinkWorld>()) locator->get<EngineLinkWorld>().client().syncAuthToken();
          },
      .maskEmail = [](std::string_view email) { return maskEmail(email); },
      .localEnvironment = environment.current() == Environment::local,
  });
  // Checked only once: if UnsentDictations is registered later, the screens get no count from
  // here.
  if (registry.isRegistered<UnsentDictations>()) {
    screens_->setUnsentCount([locator] { return locator->get<UnsentDictations>().unsentOnThisMachine(); });
  }
  SignInScreens* view = screens_.get();
  // The opener keeps a reference to the snackbar, which must therefore outlive the screens; the
  // address is converted once and stored with it.
  screens_->setOrbiskOpener([locator, &snackbar, view, address = QString::fromStdString(orbiskWebAppAddress)] {
    if (!locator->isRegistered<UrlLauncherService>()) {
      snackbar.showError("Failed to open link");
      return;
    }
    openOrbiskWebApp(locator->get<UrlLauncherService>(), snackbar, view, address);
  });
}

// The pages' view models go before the browser sign-in they stand on.
MainSignIn::~MainSignIn() { screens_.reset(); }

}  // namespace app

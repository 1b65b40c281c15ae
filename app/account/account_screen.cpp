#include "app/account/account_screen.h"

#include <string>
#include <utility>
#include <variant>

#include "app/account/account_view_model.h"
#include "app/account/auth/auth_repository.h"
#include "app/account/settings/dareduziv_setting_toggles.h"
#include "app/account/settings/medical_field_settings.h"
#include "app/core/time/detached_tasks.h"
#include "app/shell/controls/app_snackbar.h"

namespace app {

AccountScreen::AccountScreen(AccountScreenDeps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {}

AccountScreen::~AccountScreen() { leave(); }

QObject* AccountScreen::profile() const { return &deps_.account; }

QString AccountScreen::selectedTab() const { return QString::fromUtf8(memberName(section_.section()).data()); }

void AccountScreen::selectTab(const QString& tab) {
  const std::optional<AccountSettingsTab> chosen = memberByName<AccountSettingsTab>(tab.toStdString());
  if (!chosen || *chosen == section_.section()) return;
  section_.select(*chosen);
  emit changed();
}

QCoro::Task<> AccountScreen::logoutTask() {
  if (loggingOut_) co_return;
  const std::shared_ptr<bool> mounted = mounted_;
  loggingOut_ = true;
  emit changed();
  QCoro::Task<bool> loggingOut = deps_.account.logout();
  const bool loggedOut = co_await std::move(loggingOut);
  if (!*mounted) co_return;
  if (loggedOut) {
    // The reset ends this page with its view model; what follows must not
    // reach through `this`. The flag stays set: the page is leaving.
    const auto navigate = deps_.navigate;
    deps_.resetUserScoped();
    navigate("/login");
    co_return;
  }
  loggingOut_ = false;
  emit changed();
  deps_.snackbar.showError("Logout failed. Please try again.");
}

QCoro::Task<> AccountScreen::endImpersonationTask() {
  const std::shared_ptr<bool> mounted = mounted_;
  impersonationBusy_ = true;
  emit changed();
  QCoro::Task<Outcome<Unit>> ending = deps_.auth.stopImpersonation();
  const Outcome<Unit> ended = co_await std::move(ending);
  if (!*mounted) co_return;
  impersonationBusy_ = false;
  emit changed();
  if (!ended.ok()) {
    deps_.snackbar.showError("Failed to end impersonation", toUtf8(ended.failure().message()));
    co_return;
  }
  const auto navigate = deps_.navigate;
  deps_.resetUserScoped();
  navigate("/");
}

QCoro::Task<> AccountScreen::saveSpecialtyTask() {
  if (deps_.specialty == nullptr) co_return;
  const std::shared_ptr<bool> mounted = mounted_;
  QCoro::Task<bool> saving = deps_.specialty->save();
  const bool saved = co_await std::move(saving);
  if (!*mounted) co_return;
  if (!saved) {
    // Nothing chosen, or a save already running, is no error to show.
    const auto* settings = std::get_if<SpecialtySettings>(&deps_.specialty->state());
    if (settings != nullptr && (*settings)->errorMessage) {
      deps_.snackbar.showError("Could not update specialty", "Please try again.");
    }
    co_return;
  }
  // The profile carries the specialty.
  QCoro::Task<> refreshing = deps_.account.refreshInBackground();
  co_await std::move(refreshing);
  if (!*mounted) co_return;
  deps_.snackbar.showSuccess("Specialty updated");
}

void AccountScreen::logout() {
  deps_.tasks.spawn([this] { return logoutTask(); });
}

void AccountScreen::endImpersonation() {
  deps_.tasks.spawn([this] { return endImpersonationTask(); });
}

void AccountScreen::saveSpecialty() {
  deps_.tasks.spawn([this] { return saveSpecialtyTask(); });
}

void AccountScreen::onSpeakOwnPunctuationChanged(bool value) {
  if (deps_.punctuation == nullptr || deps_.cleanUp == nullptr) return;
  AppSnackbar* snackbar = &deps_.snackbar;
  switchOwnPunctuation(value, *deps_.punctuation, *deps_.cleanUp,
                       SettingNotices{.info = [snackbar](const std::string& title,
                                                         const std::string& message) {
                                        snackbar->show(title, message, AlertType::info);
                                      },
                                      .error = [snackbar](const std::string& message) {
                                        snackbar->showError(message);
                                      }});
}

}  // namespace app

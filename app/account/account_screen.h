#pragma once
// The account page's own actions: logging out, ending an impersonation,
// saving the specialty, the speak-your-own-punctuation switch and the tab
// choice, with the page's busy flags. One lives per sign-in beside its
// profile view model; `leave` ends it, and an action that was waiting then
// touches neither its state nor the snackbar.
#include <functional>
#include <memory>
#include <string_view>

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "app/account/account_screen_hooks.h"

namespace app {

class AccountViewModel;
class AppSnackbar;
class AuthRepository;
class BackgroundEditEnabled;
class DetachedTasks;
class NoAutoPunctuation;
class SpecialtySettingsViewModel;

struct AccountScreenDeps {
  AccountViewModel& account;
  AuthRepository& auth;
  AppSnackbar& snackbar;
  DetachedTasks& tasks;
  // Each may be none where the program has no such setting; its action
  // then does nothing.
  SpecialtySettingsViewModel* specialty = nullptr;
  NoAutoPunctuation* punctuation = nullptr;
  BackgroundEditEnabled* cleanUp = nullptr;
  // Rebuilds every per-account state holder for the account now active
  // (this page and its view model among them).
  std::function<void()> resetUserScoped;
  std::function<void(std::string_view route)> navigate;
};

class AccountScreen : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* profile READ profile CONSTANT)
  Q_PROPERTY(bool loggingOut READ loggingOut NOTIFY changed)
  Q_PROPERTY(bool impersonationBusy READ impersonationBusy NOTIFY changed)
  // "profile", "setup" or "advanced".
  Q_PROPERTY(QString selectedTab READ selectedTab NOTIFY changed)

 public:
  explicit AccountScreen(AccountScreenDeps deps, QObject* parent = nullptr);
  ~AccountScreen() override;

  // A second call while a logout runs is ignored.
  QCoro::Task<> logoutTask();
  QCoro::Task<> endImpersonationTask();
  QCoro::Task<> saveSpecialtyTask();
  Q_INVOKABLE void logout();
  Q_INVOKABLE void endImpersonation();
  Q_INVOKABLE void saveSpecialty();
  // Speak-your-own-punctuation and automatic clean-up are never on
  // together: turning this on turns clean-up off first, with a notice.
  Q_INVOKABLE void onSpeakOwnPunctuationChanged(bool value);
  // An unknown tab name changes nothing.
  Q_INVOKABLE void selectTab(const QString& tab);
  // The page is gone.
  void leave() { *mounted_ = false; }

  QObject* profile() const;
  bool loggingOut() const { return loggingOut_; }
  bool impersonationBusy() const { return impersonationBusy_; }
  QString selectedTab() const;

 signals:
  void changed();

 private:
  AccountScreenDeps deps_;
  bool loggingOut_ = false;
  bool impersonationBusy_ = false;
  AccountSectionFollower section_{std::nullopt};
  std::shared_ptr<bool> mounted_ = std::make_shared<bool>(true);
};

}  // namespace app

#pragma once
// The signed-in user's profile for the account page and for every screen
// that shows who is signed in. It starts from the profile cached in the
// local store, so that the page fills at once, and then refreshes it from
// the server in the background. It also runs the user's own logout.
//
// A server profile that any user-info load brings (not only its own) is
// shown as it lands. One view model lives per sign-in; `dispose` ends it. A load or refresh
// that ends after the disposal changes nothing (the object may be gone by
// then), so every coroutine here checks the shared disposal flag before it
// touches the view model again.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/records/account_records.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class AuthRepository;
class DetachedTasks;
class LoggingService;
class RemoteControlServer;
class UserDataCleaner;

// The profile load: loading, a profile (or none), or the failure.
struct AccountProfileState {
  enum class Kind { loading, data, error };
  Kind kind = Kind::loading;
  std::optional<UserProfile> profile;
  FailurePtr error;

  static AccountProfileState loading() { return {}; }
  static AccountProfileState data(std::optional<UserProfile> profile) {
    return {.kind = Kind::data, .profile = std::move(profile), .error = nullptr};
  }
  static AccountProfileState failed(FailurePtr error) {
    return {.kind = Kind::error, .profile = std::nullopt, .error = std::move(error)};
  }
};

// The avatar letter: the e-mail's first character upper-cased; "A" while
// loading, after a failure, without a profile or with an empty e-mail.
std::string accountInitial(const AccountProfileState& state);
// The support tools show while an impersonation token is stored or the
// account may impersonate.
bool supportToolsVisible(bool impersonating, const FeatureFlag& flags);
// Guided onboarding is offered once a profile is loaded and the account's
// flag allows it.
bool guidedOnboardingAvailable(const AccountProfileState& state, const FeatureFlag& flags);

struct AccountViewModelDeps {
  AuthRepository& auth;
  RemoteControlServer& relay;
  UserDataCleaner& cleaner;
  LoggingService& logging;
  DetachedTasks& tasks;
  // The signed-in account's cached profile; none without one. A failure
  // (logged by the store) counts as none.
  std::function<QCoro::Task<Outcome<std::optional<UserProfile>>>()> cachedProfile;
  // Whether an impersonation token is stored.
  std::function<bool()> impersonating;
  // Stamps the manual logout's time, which opens the window in which a
  // rejected token is the logout's own; throws when it could not.
  std::function<void()> recordManualLogout;
  // Tells the speech engine to drop the user's token, not waiting for it;
  // throws when the engine could not be told.
  std::function<void()> clearEngineToken;
  std::function<void(std::string_view reason)> trackLogout;
  // Ends the running dictation with its stop and waits for its end (its
  // save and reports), before anything of the logout lets the account go;
  // none: nothing dictates.
  std::function<QCoro::Task<>(std::string trigger)> endDictation = {};
};

class AccountViewModel : public QObject {
  Q_OBJECT
  // "loading", "data" or "error".
  Q_PROPERTY(QString status READ status NOTIFY stateChanged)
  Q_PROPERTY(QString accountInitial READ accountInitialText NOTIFY stateChanged)
  Q_PROPERTY(bool guidedOnboardingAvailable READ guidedOnboardingAvailable NOTIFY stateChanged)
  Q_PROPERTY(bool supportToolsVisible READ supportToolsVisible NOTIFY supportToolsVisibleChanged)
  // The account card's lines; "" without a loaded profile.
  Q_PROPERTY(QString displayName READ displayName NOTIFY stateChanged)
  Q_PROPERTY(QString emailLine READ emailLine NOTIFY stateChanged)
  Q_PROPERTY(QString cardInitial READ cardInitial NOTIFY stateChanged)
  Q_PROPERTY(QString accountId READ accountId NOTIFY stateChanged)

 public:
  explicit AccountViewModel(AccountViewModelDeps deps, QObject* parent = nullptr);
  ~AccountViewModel() override;

  const AccountProfileState& state() const { return state_; }

  // The cache-first load: the cached profile at once with a server refresh
  // behind it, else the server's profile (or its failure).
  QCoro::Task<> build();
  // The server's profile; the failure is logged and returned.
  QCoro::Task<Outcome<UserProfile>> fetchProfile();
  // The server's profile into the state, while this view model lives; a
  // failure keeps the state.
  QCoro::Task<> refreshInBackground();
  // The account card's Retry: loading, then the server's answer.
  QCoro::Task<> reload();
  Q_INVOKABLE void retry();
  // The user's own logout: true when the server-side logout succeeded.
  QCoro::Task<bool> logout();
  // Nothing watches the view model any more.
  void dispose();

  QString status() const;
  QString accountInitialText() const { return QString::fromStdString(accountInitial(state_)); }
  bool guidedOnboardingAvailable() const;
  bool supportToolsVisible() const { return supportToolsVisible_; }
  QString displayName() const;
  QString emailLine() const;
  QString cardInitial() const;
  QString accountId() const;

 signals:
  void stateChanged();
  void supportToolsVisibleChanged();

 private:
  // The server's profile, or its failure, into the state while this view
  // model lives; true when a profile landed.
  QCoro::Task<bool> fetchIntoState();
  void setState(AccountProfileState state);
  // The flags or the impersonation may have changed with new user info.
  void recomputeSupportTools();

  AccountViewModelDeps deps_;
  AccountProfileState state_;
  bool supportToolsVisible_ = false;
  std::optional<uiruntime::ListenerId> flagsListener_;
  std::optional<uiruntime::ListenerId> profileListener_;
  std::shared_ptr<bool> disposed_ = std::make_shared<bool>(false);
};

}  // namespace app

#pragma once
// The sign-in screen's view model: the e-mail first, then single sign-on
// in the browser, a password or a one-time code, as the backend decides.
// QML reads the state through the properties and acts through the
// invokable methods, which start the operations without awaiting them;
// the operations themselves are tasks (for the tests).
//
// Only the current browser attempt counts: Cancel (backToEmail), a new
// attempt and the view model's end close the waiting attempt's listener,
// and an outcome of an attempt that is no longer current is dropped, so a
// token that arrives later never signs anybody in.
#include <cstdint>
#include <memory>
#include <string_view>

#include <QObject>
#include <QString>

#include "app/account/signin/sign_in_services.h"
#include "app/store/records/account_records.h"

namespace app {

// Single sign-on is offered: enabled with a sign-on page to go to.
bool canUseSso(const SSOCheckResult& result);

class LoginViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString email READ email NOTIFY stateChanged)
  Q_PROPERTY(QString trimmedEmail READ trimmedEmail NOTIFY stateChanged)
  Q_PROPERTY(bool hasPassword READ hasPassword NOTIFY stateChanged)
  Q_PROPERTY(QString emailError READ emailError NOTIFY stateChanged)
  Q_PROPERTY(QString passwordError READ passwordError NOTIFY stateChanged)
  Q_PROPERTY(QString generalError READ generalError NOTIFY stateChanged)
  Q_PROPERTY(bool hasGeneralError READ hasGeneralError NOTIFY stateChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
  Q_PROPERTY(bool sendingOtp READ sendingOtp NOTIFY stateChanged)
  Q_PROPERTY(bool otpRequired READ otpRequired NOTIFY stateChanged)
  Q_PROPERTY(bool isSuccess READ isSuccess NOTIFY stateChanged)
  Q_PROPERTY(bool ssoInProgress READ ssoInProgress NOTIFY stateChanged)
  // "email", "password" or "browser".
  Q_PROPERTY(QString step READ step NOTIFY stateChanged)

 public:
  static constexpr std::string_view kTag = "LoginViewModel";

  explicit LoginViewModel(SignInServices services, QObject* parent = nullptr);
  ~LoginViewModel() override;

  const LoginState& state() const { return state_; }

  // The state's operations.
  Q_INVOKABLE void updateEmail(const QString& text);
  Q_INVOKABLE void updatePassword(const QString& text);
  Q_INVOKABLE void backToEmail();
  bool validateEmail();
  QCoro::Task<> checkEmailTask();
  QCoro::Task<> loginWithPasswordTask();
  QCoro::Task<> sendCodeTask();
  QCoro::Task<> startSsoLoginTask();

  // The screen's buttons: each starts its operation.
  Q_INVOKABLE void checkEmail();
  Q_INVOKABLE void loginWithPassword();
  Q_INVOKABLE void sendCode();
  // The screen goes: the browser attempt is closed and every later
  // outcome dropped.
  Q_INVOKABLE void leave();

  // The e-mail field's validator: "" when it passes.
  Q_INVOKABLE QString formEmailError(const QString& text) const;

  QString email() const { return QString::fromStdU32String(state_->email); }
  QString trimmedEmail() const;
  bool hasPassword() const { return !state_->password.empty(); }
  QString emailError() const { return QString::fromStdU32String(state_->emailError); }
  QString passwordError() const { return QString::fromStdU32String(state_->passwordError); }
  QString generalError() const { return QString::fromStdU32String(state_->generalError.value_or(Text())); }
  bool hasGeneralError() const { return state_->generalError.has_value(); }
  bool isLoading() const { return state_->isLoading; }
  bool sendingOtp() const { return state_->sendingOtp; }
  bool otpRequired() const { return state_->otpRequired; }
  bool isSuccess() const { return state_->isSuccess; }
  bool ssoInProgress() const { return state_->ssoInProgress; }
  QString step() const;

 signals:
  void stateChanged();

 private:
  struct Life {
    bool alive = true;
  };

  template <class Change>
  void update(Change&& change);

  SignInServices services_;
  LoginState state_;
  std::shared_ptr<Life> life_ = std::make_shared<Life>();
  // The browser attempt whose outcome counts; 0 before the first.
  std::uint64_t ssoAttempt_ = 0;
};

}  // namespace app

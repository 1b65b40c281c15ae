#pragma once
// The sign-in pages' view models for QML ("signIn" of the main window's
// view models): each page, when it opens, takes a fresh view model of its
// own, and hands it back when it goes; a view model handed back stops at
// once (its browser attempt closed, later outcomes dropped) and is deleted
// on the next turn of the event loop.
#include <cstdint>
#include <functional>

#include <QObject>
#include <QPointer>

#include "app/account/signin/forgot_password_view_model.h"
#include "app/account/signin/login_view_model.h"
#include "app/account/signin/otp_verification.h"
#include "app/account/signin/signup_view_model.h"

namespace app {

// What the sign-in page says of `count` dictations the server has not
// taken yet; empty for none.
QString unsentNoticeText(std::int64_t count);

class SignInScreens : public QObject {
  Q_OBJECT
  // Why a stored sign-in is asked for again (its keyring is locked); empty
  // when nothing is in the way.
  Q_PROPERTY(QString storedSignInNotice READ storedSignInNotice NOTIFY storedSignInNoticeChanged)
  // How many dictations on this machine the server has not taken yet,
  // which their clinician's next sign-in saves; empty when none. Read
  // again each time the sign-in page opens.
  Q_PROPERTY(QString unsentNotice READ unsentNotice NOTIFY unsentNoticeChanged)

 public:
  explicit SignInScreens(SignInServices services, QObject* parent = nullptr);
  ~SignInScreens() override;

  Q_INVOKABLE QObject* openLogin();
  Q_INVOKABLE QObject* openOtpVerification();
  Q_INVOKABLE QObject* openSignup();
  Q_INVOKABLE QObject* openForgotPassword();
  Q_INVOKABLE void close(QObject* model);
  // The sibling product's web application, for the pages' links.
  Q_INVOKABLE void openOrbiskWebApp();
  void setOrbiskOpener(std::function<void()> open) { openOrbisk_ = std::move(open); }
  QString storedSignInNotice() const { return storedSignInNotice_; }
  void setStoredSignInNotice(const QString& notice);
  QString unsentNotice() const { return unsentNotice_; }
  // The number of dictations kept on this machine for the server, every
  // account's.
  void setUnsentCount(std::function<std::int64_t()> count) { unsentCount_ = std::move(count); }

  // The view models of the pages shown now (null when none).
  LoginViewModel* login() const { return login_; }
  SignupViewModel* signup() const { return signup_; }
  ForgotPasswordViewModel* forgotPassword() const { return forgot_; }

 signals:
  void storedSignInNoticeChanged();
  void unsentNoticeChanged();

 private:
  template <class Model>
  Model* open(QPointer<Model>& slot);

  SignInServices services_;
  std::function<void()> openOrbisk_;
  QString storedSignInNotice_;
  std::function<std::int64_t()> unsentCount_;
  QString unsentNotice_;
  QPointer<LoginViewModel> login_;
  QPointer<OtpVerification> otp_;
  QPointer<SignupViewModel> signup_;
  QPointer<ForgotPasswordViewModel> forgot_;
};

}  // namespace app

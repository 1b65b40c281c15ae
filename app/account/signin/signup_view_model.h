/*
 * Presents one sign-up state to QML as read-only properties. User input comes back through the
 * invokable methods, because no property has a setter. Text is kept as UTF-32 in the state and
 * converted to QString on each read. Everything a binding reads is tied to a single change signal.
 */
#pragma once
// The sign-up screen's view model: an e-mail and a password that passes the
// six rules; the backend then e-mails a sign-up code.
#include <memory>
#include <string_view>

#include <QObject>
#include <QString>
#include <QVariantList>

#include "app/account/signin/sign_in_services.h"
#include "app/store/records/account_records.h"

namespace app {

class SignupViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString email READ email NOTIFY stateChanged)
  Q_PROPERTY(QString trimmedEmail READ trimmedEmail NOTIFY stateChanged)
  Q_PROPERTY(QString emailError READ emailError NOTIFY stateChanged)
  Q_PROPERTY(QString passwordError READ passwordError NOTIFY stateChanged)
  Q_PROPERTY(QString generalError READ generalError NOTIFY stateChanged)
  Q_PROPERTY(bool hasGeneralError READ hasGeneralError NOTIFY stateChanged)
  Q_PROPERTY(bool sendingOtp READ sendingOtp NOTIFY stateChanged)
  Q_PROPERTY(bool isPasswordVisible READ isPasswordVisible NOTIFY stateChanged)
  Q_PROPERTY(bool otpSent READ otpSent NOTIFY stateChanged)
  // One {label, satisfied} per rule while a validation is present.
  Q_PROPERTY(QVariantList passwordRules READ passwordRules NOTIFY stateChanged)
  Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY stateChanged)

 public:
  static constexpr std::string_view kTag = "SignupViewModel";

  explicit SignupViewModel(SignInServices services, QObject* parent = nullptr);
  ~SignupViewModel() override;

  const SignupState& state() const { return state_; }

  Q_INVOKABLE void updateEmail(const QString& text);
  Q_INVOKABLE void updatePassword(const QString& text);
  Q_INVOKABLE void togglePasswordVisibility();
  bool validateEmail();
  bool checkPassword();
  // Returns a task that C++ can await. It is not invokable, so QML starts a sign-up through the
  // void submitSignup instead.
  QCoro::Task<> submitSignupTask();
  Q_INVOKABLE void submitSignup();
  Q_INVOKABLE void leave();

  QString email() const { return QString::fromStdU32String(state_->email); }
  QString trimmedEmail() const;
  QString emailError() const { return QString::fromStdU32String(state_->emailError); }
  QString passwordError() const { return QString::fromStdU32String(state_->passwordError); }
  // An absent error and a present but empty one both read as "" here; only hasGeneralError tells
  // them apart.
  QString generalError() const { return QString::fromStdU32String(state_->generalError.value_or(Text())); }
  bool hasGeneralError() const { return state_->generalError.has_value(); }
  bool sendingOtp() const { return state_->sendingOtp; }
  bool isPasswordVisible() const { return state_->isPasswordVisible; }
  bool otpSent() const { return state_->otpSent; }
  QVariantList passwordRules() const;
  bool canSubmit() const;

 signals:
  // Notifies for all the properties at once, so one emit makes QML read every bound value again,
  // changed or not.
  void stateChanged();

 private:
  // The flag lives behind a shared_ptr, so whoever holds a copy can still read it after the view
  // model is destroyed. A plain bool member would die with the object.
  struct Life {
    bool alive = true;
  };
  template <class Change>
  void update(Change&& change);

  SignInServices services_;
  SignupState state_;
  std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

}  // namespace app

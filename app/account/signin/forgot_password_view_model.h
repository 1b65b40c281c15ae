#pragma once
// The forgot-password screen's view model: asks the backend for a reset
// link; the same success text shows whether or not the account exists.
#include <memory>
#include <string_view>

#include <QObject>
#include <QString>

#include "app/account/signin/sign_in_services.h"
#include "app/account/signin/sign_in_states.h"

namespace app {

class ForgotPasswordViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString email READ email NOTIFY stateChanged)
  Q_PROPERTY(QString trimmedEmail READ trimmedEmail NOTIFY stateChanged)
  Q_PROPERTY(QString emailError READ emailError NOTIFY stateChanged)
  Q_PROPERTY(QString error READ error NOTIFY stateChanged)
  Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
  Q_PROPERTY(bool isSuccess READ isSuccess NOTIFY stateChanged)

 public:
  static constexpr std::string_view kTag = "ForgotPasswordViewModel";

  explicit ForgotPasswordViewModel(SignInServices services, QObject* parent = nullptr);
  ~ForgotPasswordViewModel() override;

  const ForgotPasswordState& state() const { return state_; }

  Q_INVOKABLE void updateEmail(const QString& text);
  QCoro::Task<> sendResetLinkTask();
  Q_INVOKABLE void sendResetLink();
  Q_INVOKABLE QString formEmailError(const QString& text) const;
  Q_INVOKABLE void leave();

  QString email() const { return QString::fromStdU32String(state_->email); }
  QString trimmedEmail() const;
  QString emailError() const { return QString::fromStdU32String(state_->emailError); }
  QString error() const { return QString::fromStdU32String(state_->error.value_or(Text())); }
  bool hasError() const { return state_->error.has_value(); }
  bool isLoading() const { return state_->isLoading; }
  bool isSuccess() const { return state_->isSuccess; }

 signals:
  void stateChanged();

 private:
  struct Life {
    bool alive = true;
  };
  template <class Change>
  void update(Change&& change);

  SignInServices services_;
  ForgotPasswordState state_;
  std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

}  // namespace app

#pragma once
// The code screen's view model: signs in with the six-digit code the
// backend e-mailed, then loads the profile. The screen's boxes follow
// otp_code_boxes.h, reached from QML through changeBox.
#include <memory>
#include <string_view>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "app/account/signin/sign_in_services.h"
#include "app/account/signin/sign_in_states.h"

namespace app {

class OtpVerification : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
  Q_PROPERTY(QString error READ error NOTIFY stateChanged)
  Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
  Q_PROPERTY(bool isSuccess READ isSuccess NOTIFY stateChanged)

 public:
  static constexpr std::string_view kTag = "OtpVerification";

  explicit OtpVerification(SignInServices services, QObject* parent = nullptr);
  ~OtpVerification() override;

  const OtpVerificationState& state() const { return state_; }
  // True when the screen must empty the boxes.
  QCoro::Task<bool> verifyCode(std::string email, std::string code);

  // Starts the verification; clearCodeRequested follows when it yields true
  // and the screen is still shown.
  Q_INVOKABLE void verify(const QString& email, const QString& code);
  // One change of box `index`: {boxes, focus, verify}.
  Q_INVOKABLE QVariantMap changeBox(const QStringList& boxes, int index, const QString& text) const;
  // Backspace in an empty box: the box to focus, or -1.
  Q_INVOKABLE int backspaceFocus(int index, const QString& text) const;
  Q_INVOKABLE void leave();

  bool isLoading() const { return state_->isLoading; }
  QString error() const { return QString::fromStdU32String(state_->error.value_or(Text())); }
  bool hasError() const { return state_->error.has_value(); }
  bool isSuccess() const { return state_->isSuccess; }

 signals:
  void stateChanged();
  void clearCodeRequested();

 private:
  struct Life {
    bool alive = true;
  };
  template <class Change>
  void update(Change&& change);

  SignInServices services_;
  OtpVerificationState state_;
  std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

}  // namespace app

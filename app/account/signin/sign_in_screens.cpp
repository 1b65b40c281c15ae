#include "app/account/signin/sign_in_screens.h"

#include <QQmlEngine>

namespace app {

SignInScreens::SignInScreens(SignInServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

SignInScreens::~SignInScreens() = default;

template <class Model>
Model* SignInScreens::open(QPointer<Model>& slot) {
  if (slot) close(slot);
  slot = new Model(services_, this);
  QQmlEngine::setObjectOwnership(slot, QQmlEngine::CppOwnership);
  return slot;
}

QObject* SignInScreens::openLogin() { return open(login_); }
QObject* SignInScreens::openOtpVerification() { return open(otp_); }
QObject* SignInScreens::openSignup() { return open(signup_); }
QObject* SignInScreens::openForgotPassword() { return open(forgot_); }

void SignInScreens::close(QObject* model) {
  if (model == nullptr || model->parent() != this) return;
  QMetaObject::invokeMethod(model, "leave");
  if (model == login_) login_.clear();
  if (model == otp_) otp_.clear();
  if (model == signup_) signup_.clear();
  if (model == forgot_) forgot_.clear();
  model->deleteLater();
}

void SignInScreens::setStoredSignInNotice(const QString& notice) {
  if (notice == storedSignInNotice_) return;
  storedSignInNotice_ = notice;
  emit storedSignInNoticeChanged();
}

void SignInScreens::openOrbiskWebApp() {
  if (openOrbisk_) openOrbisk_();
}

}  // namespace app

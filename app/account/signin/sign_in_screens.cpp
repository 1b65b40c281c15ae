/*
 * Creates and retires the view models of the sign-in pages, with one slot per page. open() closes
 * what the slot holds before it makes a new model; close() stops a model, empties its slot and
 * defers its deletion. For the sign-in page, the notice of unsent dictations is brought up to date
 * before the model is made.
 */
#include "app/account/signin/sign_in_screens.h"

#include <QQmlEngine>

namespace app {

QString unsentNoticeText(std::int64_t count) {
  if (count <= 0) return {};
  if (count == 1) {
    return QStringLiteral(
        "1 dictation has not reached the history yet. It is kept on this computer and will be saved when the "
        "clinician who dictated it signs in again.");
  }
  return QStringLiteral(
             "%1 dictations have not reached the history yet. They are kept on this computer and will be saved "
             "when the clinician who dictated them signs in again.")
      .arg(count);
}

SignInScreens::SignInScreens(SignInServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

SignInScreens::~SignInScreens() = default;

template <class Model>
Model* SignInScreens::open(QPointer<Model>& slot) {
  if (slot) close(slot);
  slot = new Model(services_, this);
  // The model's life belongs to its C++ parent and close(), so the QML engine must not delete it.
  QQmlEngine::setObjectOwnership(slot, QQmlEngine::CppOwnership);
  return slot;
}

QObject* SignInScreens::openLogin() {
  const QString notice = unsentNoticeText(unsentCount_ ? unsentCount_() : 0);
  if (notice != unsentNotice_) {
    unsentNotice_ = notice;
    emit unsentNoticeChanged();
  }
  return open(login_);
}
QObject* SignInScreens::openOtpVerification() { return open(otp_); }
QObject* SignInScreens::openSignup() { return open(signup_); }
QObject* SignInScreens::openForgotPassword() { return open(forgot_); }

void SignInScreens::close(QObject* model) {
  // Null and objects with another parent are ignored.
  if (model == nullptr || model->parent() != this) return;
  // Called by name, so one path serves all four model types; leave must stay invokable for this to
  // work.
  QMetaObject::invokeMethod(model, "leave");
  // A slot is emptied only if it holds this very model, so a late close of an earlier page leaves
  // its successor in place.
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

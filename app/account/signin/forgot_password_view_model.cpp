#include "app/account/signin/forgot_password_view_model.h"

#include <utility>

#include "app/account/signin/email_rules.h"
#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"

namespace app {

ForgotPasswordViewModel::ForgotPasswordViewModel(SignInServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

ForgotPasswordViewModel::~ForgotPasswordViewModel() { leave(); }

template <class Change>
void ForgotPasswordViewModel::update(Change&& change) {
  ForgotPasswordStateFields fields = state_.fields();
  change(fields);
  state_ = ForgotPasswordState(std::move(fields));
  emit stateChanged();
}

void ForgotPasswordViewModel::updateEmail(const QString& text) {
  update([&](ForgotPasswordStateFields& s) {
    s.email = text.toStdU32String();
    s.emailError.clear();
    s.error.reset();
    s.isSuccess = false;
  });
}

QCoro::Task<> ForgotPasswordViewModel::sendResetLinkTask() {
  const std::string email = toUtf8(trimmedText(state_->email));
  if (email.empty()) {
    update([](ForgotPasswordStateFields& s) { s.emailError = toText(kEmailRequired); });
    co_return;
  }
  services_.log.info("Sending password reset link to " + email, kTag);
  update([](ForgotPasswordStateFields& s) {
    s.isLoading = true;
    s.error.reset();
    s.isSuccess = false;
  });
  const std::shared_ptr<Life> life = life_;
  const Outcome<Unit> sent = co_await services_.auth.forgotPassword(email);
  if (!life->alive) co_return;
  if (sent.ok()) {
    services_.log.info("Password reset link sent successfully", kTag);
    update([](ForgotPasswordStateFields& s) {
      s.isSuccess = true;
      s.isLoading = false;
    });
  } else {
    services_.log.warning("Forgot password failed: " + toUtf8(sent.failure().message()), kTag, LogDetails{});
    update([&](ForgotPasswordStateFields& s) {
      s.error = sent.failure().message();
      s.isLoading = false;
    });
  }
}

void ForgotPasswordViewModel::sendResetLink() {
  services_.tasks.spawn([this, life = life_]() -> QCoro::Task<> {
    if (life->alive) co_await sendResetLinkTask();
  });
}

QString ForgotPasswordViewModel::formEmailError(const QString& text) const {
  const auto error = app::formEmailError(text.toStdU32String());
  return error ? QString::fromStdString(*error) : QString();
}

void ForgotPasswordViewModel::leave() { life_->alive = false; }

QString ForgotPasswordViewModel::trimmedEmail() const {
  return QString::fromStdU32String(trimmedText(state_->email));
}

}  // namespace app

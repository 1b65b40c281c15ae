/*
 * Holds the sign-up form's state and asks the backend to send a one-time code. Edits go through
 * update(), which swaps the whole record and then signals; submitSignup() starts
 * submitSignupTask(), which checks both fields before it awaits the request. A shared Life flag,
 * cleared by leave(), which the destructor also calls, makes the task drop its outcome once the
 * screen is gone.
 */
#include "app/account/signin/signup_view_model.h"

#include <utility>

#include "app/account/signin/email_rules.h"
#include "app/account/signin/password_rules.h"
#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"

namespace app {

SignupViewModel::SignupViewModel(SignInServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

SignupViewModel::~SignupViewModel() { leave(); }

// isLoading and isSuccess are fixed false in the record itself.
template <class Change>
void SignupViewModel::update(Change&& change) {
  SignupStateFields fields = state_.fields();
  change(fields);
  state_ = SignupState(std::move(fields));
  emit stateChanged();
}

void SignupViewModel::updateEmail(const QString& text) {
  update([&](SignupStateFields& s) {
    s.email = text.toStdU32String();
    // Only this field's error and the general one are cleared; a password error stays until the
    // password is edited.
    s.emailError.clear();
    s.generalError.reset();
  });
}

void SignupViewModel::updatePassword(const QString& text) {
  update([&](SignupStateFields& s) {
    const Text password = text.toStdU32String();
    // The rules work on code points, while the state keeps the password only as a UTF-8 Secret.
    s.password = base::Secret(text.toStdString());
    s.passwordError.clear();
    s.passwordValidation = validatePassword(password);
    s.generalError.reset();
  });
}

void SignupViewModel::togglePasswordVisibility() {
  update([](SignupStateFields& s) { s.isPasswordVisible = !s.isPasswordVisible; });
}

bool SignupViewModel::validateEmail() {
  // The state keeps the text as typed, so each use has to trim it again.
  const Text email = trimmedText(state_->email);
  if (email.empty()) {
    update([](SignupStateFields& s) { s.emailError = toText(kEmailRequired); });
    return false;
  }
  if (!isSignInEmail(email)) {
    update([](SignupStateFields& s) { s.emailError = toText(kEmailInvalid); });
    return false;
  }
  return true;
}

bool SignupViewModel::checkPassword() {
  if (state_->password.empty()) {
    update([](SignupStateFields& s) { s.passwordError = U"Password is required"; });
    return false;
  }
  // Judged afresh from the stored secret, so that submission does not depend on the verdict left
  // by the last edit.
  const PasswordValidation validation = validatePassword(toText(state_->password.reveal()));
  if (!validation->isValid) {
    update([&](SignupStateFields& s) {
      s.passwordError = U"Password does not meet requirements";
      s.passwordValidation = validation;
    });
    return false;
  }
  return true;
}

QCoro::Task<> SignupViewModel::submitSignupTask() {
  // A failed e-mail check skips the password check, so one submission reports at most one of the
  // two fields.
  if (!validateEmail() || !checkPassword()) co_return;
  // Copied before the await, so edits made during the request do not change the address it was
  // started with. Only the e-mail is sent here, not the password.
  const std::string email = toUtf8(trimmedText(state_->email));
  services_.log.info("Sending OTP for signup: " + email, kTag);
  update([](SignupStateFields& s) {
    s.sendingOtp = true;
    s.generalError.reset();
  });
  const std::shared_ptr<Life> life = life_;
  const Outcome<Unit> sent = co_await services_.auth.sendOtpForSignup(email);
  // Must come before the update: `this` may be gone after the wait, while the local reference
  // keeps the flag readable.
  if (!life->alive) co_return;
  update([&](SignupStateFields& s) {
    // Reset on success and failure alike, or the screen would go on showing the request as
    // running.
    s.sendingOtp = false;
    if (sent.ok()) {
      s.otpSent = true;
    } else {
      s.generalError = sent.failure().message();
    }
  });
}

void SignupViewModel::submitSignup() {
  services_.tasks.spawn([this, life = life_]() -> QCoro::Task<> {
    if (life->alive) co_await submitSignupTask();
  });
}

void SignupViewModel::leave() { life_->alive = false; }

QString SignupViewModel::trimmedEmail() const { return QString::fromStdU32String(trimmedText(state_->email)); }

QVariantList SignupViewModel::passwordRules() const {
  QVariantList rows;
  // Until the password is first edited or checked there is no validation, hence no rows.
  if (!state_->passwordValidation) return rows;
  for (const PasswordRuleCheck& rule : (*state_->passwordValidation)->rules) {
    rows.append(QVariantMap{{QStringLiteral("label"), QString::fromStdU32String(rule->label)},
                            {QStringLiteral("satisfied"), rule->passes}});
  }
  return rows;
}

// Asks only that the trimmed e-mail is not empty; its form is judged by validateEmail() on
// submission. The validation is tested for presence before it is read.
bool SignupViewModel::canSubmit() const {
  return !trimmedText(state_->email).empty() && !state_->password.empty() && state_->passwordValidation.has_value() &&
         (*state_->passwordValidation)->isValid;
}

}  // namespace app

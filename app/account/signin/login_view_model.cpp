#include "app/account/signin/login_view_model.h"

#include <utility>

#include "app/account/signin/email_rules.h"
#include "app/telemetry/dareduziv_event_service.h"
#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "base/json.h"

namespace app {
namespace {

constexpr char kProfileLoadFailed[] = "Login succeeded but failed to load your profile. Please try again.";
constexpr char kAccountNotFound[] = "Account not found. Please check your email or sign up.";
constexpr char kSsoConfigError[] = "SSO configuration error. Please try again.";

std::string boolText(bool value) { return value ? "true" : "false"; }

base::Json loginPayload(std::string_view method, const std::string& maskedEmail) {
  base::Json payload = base::Json::object();
  payload["method"] = method;
  payload["email"] = maskedEmail;
  return payload;
}

base::Json loginFailedPayload(std::string_view method, const Failure& failure) {
  base::Json payload = base::Json::object();
  payload["method"] = method;
  payload["error_type"] = failure.kindName();
  payload["error_message"] = toUtf8(failure.message());
  return payload;
}

std::string profileLine(std::string_view lead, const UserProfile& profile) {
  std::string line(lead);
  line += toUtf8(profile->email);
  line += " (ID: ";
  line += std::to_string(profile->tarvikAccountId);
  line += ")";
  return line;
}

}  // namespace

bool canUseSso(const SSOCheckResult& result) {
  return result->ssoEnabled && result->ssoUrl.has_value() && !result->ssoUrl->empty();
}

LoginViewModel::LoginViewModel(SignInServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

LoginViewModel::~LoginViewModel() { leave(); }

template <class Change>
void LoginViewModel::update(Change&& change) {
  LoginStateFields fields = state_.fields();
  change(fields);
  state_ = LoginState(std::move(fields));
  emit stateChanged();
}

void LoginViewModel::updateEmail(const QString& text) {
  update([&](LoginStateFields& s) {
    s.email = text.toStdU32String();
    s.emailError.clear();
    s.otpRequired = false;
    s.ssoAvailable = false;
    s.ssoUrl.reset();
    s.emailChecked = false;
    s.generalError.reset();
  });
}

void LoginViewModel::updatePassword(const QString& text) {
  update([&](LoginStateFields& s) {
    s.password = base::Secret(text.toStdString());
    s.passwordError.clear();
    s.generalError.reset();
  });
}

bool LoginViewModel::validateEmail() {
  const Text email = trimmedText(state_->email);
  if (email.empty()) {
    update([](LoginStateFields& s) { s.emailError = toText(kEmailRequired); });
    return false;
  }
  if (!isSignInEmail(email)) {
    update([](LoginStateFields& s) { s.emailError = toText(kEmailInvalid); });
    return false;
  }
  return true;
}

QCoro::Task<> LoginViewModel::checkEmailTask() {
  if (!validateEmail()) co_return;
  if (services_.localEnvironment) {
    services_.log.info("Local backend selected; skipping SSO discovery", kTag);
    update([](LoginStateFields& s) {
      s.isLoading = false;
      s.ssoAvailable = false;
      s.ssoUrl.reset();
      s.emailChecked = true;
      s.generalError.reset();
    });
    co_return;
  }
  const std::string email = toUtf8(trimmedText(state_->email));
  services_.log.info("Checking email for SSO: " + email, kTag);
  update([](LoginStateFields& s) {
    s.isLoading = true;
    s.generalError.reset();
  });
  const std::shared_ptr<Life> life = life_;
  const Outcome<SSOCheckResult> result = co_await services_.auth.checkEmailForSSO(email);
  if (!life->alive) co_return;
  if (!result.ok()) {
    services_.log.warning("SSO check failed: " + toUtf8(result.failure().message()), kTag, LogDetails{});
    update([&](LoginStateFields& s) {
      s.isLoading = false;
      s.generalError = result.failure().message();
    });
    co_return;
  }
  const SSOCheckResult& r = result.value();
  const bool sso = canUseSso(r);
  services_.log.info("SSO check result: ssoEnabled=" + boolText(r->ssoEnabled) + ", canUseSSO=" + boolText(sso), kTag);
  if (sso) {
    update([&](LoginStateFields& s) {
      s.isLoading = false;
      s.ssoAvailable = true;
      s.ssoUrl = r->ssoUrl;
      s.emailChecked = true;
    });
    services_.tasks.spawn([this, life]() -> QCoro::Task<> {
      if (life->alive) co_await startSsoLoginTask();
    });
  } else if (r->emailExists) {
    update([](LoginStateFields& s) {
      s.isLoading = false;
      s.ssoAvailable = false;
      s.ssoUrl.reset();
      s.emailChecked = true;
    });
  } else {
    services_.log.warning("Email does not exist: " + email, kTag, LogDetails{});
    update([](LoginStateFields& s) {
      s.isLoading = false;
      s.generalError = toText(kAccountNotFound);
      s.ssoAvailable = false;
      s.ssoUrl.reset();
      s.emailChecked = false;
    });
  }
}

QCoro::Task<> LoginViewModel::loginWithPasswordTask() {
  if (!validateEmail()) co_return;
  if (state_->password.empty()) {
    update([](LoginStateFields& s) { s.passwordError = U"Password is required"; });
    co_return;
  }
  const std::string email = toUtf8(trimmedText(state_->email));
  services_.log.info("Login attempt for: " + email, kTag);
  update([](LoginStateFields& s) {
    s.isLoading = true;
    s.generalError.reset();
  });
  const std::shared_ptr<Life> life = life_;
  const Outcome<LoginResult> login = co_await services_.auth.login(email, state_->password);
  if (!life->alive) co_return;
  if (!login.ok()) {
    if (dynamic_cast<const OtpRequiredFailure*>(&login.failure()) != nullptr) {
      update([](LoginStateFields& s) {
        s.isLoading = false;
        s.otpRequired = true;
      });
      co_return;
    }
    update([&](LoginStateFields& s) {
      s.isLoading = false;
      s.generalError = login.failure().message();
    });
    services_.events.track("LOGIN_FAILED", loginFailedPayload("password", login.failure()));
    co_return;
  }
  const Outcome<UserProfile> profile = co_await services_.fetchUserInfo();
  if (!life->alive) co_return;
  if (!profile.ok()) {
    services_.log.warning("Failed to fetch user info after login: " + toUtf8(profile.failure().message()), kTag,
                          LogDetails{});
    update([](LoginStateFields& s) {
      s.isLoading = false;
      s.generalError = toText(kProfileLoadFailed);
    });
    co_return;
  }
  services_.log.info(profileLine("Fetched user profile: ", profile.value()), kTag);
  if (services_.syncAuthToken) services_.syncAuthToken();
  services_.events.track("LOGIN", loginPayload("password", services_.maskEmail(toUtf8(profile.value()->email))));
  update([](LoginStateFields& s) {
    s.isLoading = false;
    s.isSuccess = true;
  });
}

QCoro::Task<> LoginViewModel::sendCodeTask() {
  if (!validateEmail()) co_return;
  update([](LoginStateFields& s) {
    s.sendingOtp = true;
    s.generalError.reset();
  });
  const std::shared_ptr<Life> life = life_;
  const Outcome<Unit> sent = co_await services_.auth.sendOtpToEmail(toUtf8(trimmedText(state_->email)));
  if (!life->alive) co_return;
  update([&](LoginStateFields& s) {
    s.sendingOtp = false;
    if (sent.ok()) {
      s.otpRequired = true;
    } else {
      s.generalError = sent.failure().message();
    }
  });
}

QCoro::Task<> LoginViewModel::startSsoLoginTask() {
  if (!state_->ssoUrl || state_->ssoUrl->empty()) {
    services_.log.error("SSO URL is null or empty", kTag, LogDetails{});
    update([](LoginStateFields& s) { s.generalError = toText(kSsoConfigError); });
    co_return;
  }
  services_.log.info("Starting SSO login flow", kTag);
  update([](LoginStateFields& s) {
    s.ssoInProgress = true;
    s.generalError.reset();
  });
  const std::uint64_t attempt = ++ssoAttempt_;
  const std::shared_ptr<Life> life = life_;
  const auto current = [this, life, attempt] { return life->alive && ssoAttempt_ == attempt; };
  FailurePtr failure;
  std::optional<UserProfile> profile;
  const Outcome<base::Secret> token = co_await services_.sso.login(QString::fromStdU32String(*state_->ssoUrl));
  if (!current()) co_return;
  // A sign-in made meanwhile (after a Cancel) is not replaced by another
  // account's token.
  if (state_->isSuccess) co_return;
  if (!token.ok()) {
    failure = token.failurePtr();
  } else {
    const Outcome<Unit> saved = co_await services_.auth.saveSsoToken(token.value());
    if (!current()) co_return;
    if (!saved.ok()) {
      failure = saved.failurePtr();
    } else {
      const Outcome<UserProfile> loaded = co_await services_.fetchUserInfo();
      if (!current()) co_return;
      if (loaded.ok()) {
        profile = loaded.value();
      } else {
        failure = loaded.failurePtr();
      }
    }
  }
  if (profile) {
    services_.log.info(profileLine("SSO login successful: ", *profile), kTag);
    if (services_.syncAuthToken) services_.syncAuthToken();
    services_.events.track("LOGIN", loginPayload("sso", services_.maskEmail(toUtf8((*profile)->email))));
    update([](LoginStateFields& s) {
      s.isSuccess = true;
      s.ssoInProgress = false;
    });
    co_return;
  }
  services_.log.warning("SSO login failed: " + toUtf8(failure->message()), kTag, LogDetails{});
  update([&](LoginStateFields& s) {
    s.generalError = failure->message();
    s.ssoInProgress = false;
  });
  services_.events.track("LOGIN_FAILED", loginFailedPayload("sso", *failure));
}

// A browser sign-in still running goes on: completed later in the browser,
// it still signs the user in.
void LoginViewModel::backToEmail() {
  update([](LoginStateFields& s) {
    s.password = base::Secret();
    s.passwordError.clear();
    s.otpRequired = false;
    s.generalError.reset();
    s.ssoAvailable = false;
    s.ssoUrl.reset();
    s.ssoInProgress = false;
    s.emailChecked = false;
  });
}

void LoginViewModel::checkEmail() {
  services_.tasks.spawn([this, life = life_]() -> QCoro::Task<> {
    if (life->alive) co_await checkEmailTask();
  });
}

void LoginViewModel::loginWithPassword() {
  services_.tasks.spawn([this, life = life_]() -> QCoro::Task<> {
    if (life->alive) co_await loginWithPasswordTask();
  });
}

void LoginViewModel::sendCode() {
  services_.tasks.spawn([this, life = life_]() -> QCoro::Task<> {
    if (life->alive) co_await sendCodeTask();
  });
}

// The model goes with its page: a browser attempt still running goes on,
// and its outcome, delivered later, no longer signs anyone in here.
void LoginViewModel::leave() {
  if (!life_->alive) return;
  life_->alive = false;
  ++ssoAttempt_;
}

QString LoginViewModel::formEmailError(const QString& text) const {
  const auto error = app::formEmailError(text.toStdU32String());
  return error ? QString::fromStdString(*error) : QString();
}

QString LoginViewModel::trimmedEmail() const { return QString::fromStdU32String(trimmedText(state_->email)); }

QString LoginViewModel::step() const {
  if (state_->ssoInProgress) return QStringLiteral("browser");
  if (state_->emailChecked && !state_->ssoAvailable) return QStringLiteral("password");
  // Not checked yet, or a browser sign-in that failed: the e-mail again.
  return QStringLiteral("email");
}

}  // namespace app

/*
 * Signs in with a code: verify() hands a task to the task keeper, which runs verifyCode() through
 * two awaited calls, the login and then the profile load. Each step replaces the state record and
 * announces it, so QML follows through stateChanged. The Life flag, shared with the running tasks,
 * tells a resumed task whether this object may still be touched.
 */
#include "app/account/signin/otp_verification.h"

#include <utility>

#include "app/account/signin/otp_code_boxes.h"
#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"

namespace app {
namespace {

constexpr char kIncompleteCode[] = "Please enter all 6 digits";
constexpr char kProfileLoadFailed[] = "Login succeeded but failed to load profile. Please try again.";

}  // namespace

OtpVerification::OtpVerification(SignInServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

OtpVerification::~OtpVerification() { leave(); }

template <class Change>
void OtpVerification::update(Change&& change) {
  OtpVerificationStateFields fields = state_.fields();
  change(fields);
  state_ = OtpVerificationState(std::move(fields));
  // Emitted after the record is replaced, so that slots read the new values.
  emit stateChanged();
}

QCoro::Task<bool> OtpVerification::verifyCode(std::string email, std::string code) {
  // Six characters, counted as the user sees them.
  if (toText(code).size() != kOtpBoxCount) {
    update([](OtpVerificationStateFields& s) { s.error = toText(kIncompleteCode); });
    co_return true;
  }
  update([](OtpVerificationStateFields& s) {
    s.isLoading = true;
    s.error.reset();
  });
  services_.log.info("Verifying OTP for " + email, kTag);
  // The coroutine's own reference to Life outlives the object; after each co_await the flag must
  // be tested before a member is used.
  const std::shared_ptr<Life> life = life_;
  const Outcome<LoginResult> login = co_await services_.auth.loginWithOtp(email, code);
  if (!life->alive) co_return false;
  if (!login.ok()) {
    services_.log.error("OTP verification failed: " + toUtf8(login.failure().message()), kTag, LogDetails{});
    update([&](OtpVerificationStateFields& s) {
      s.error = login.failure().message();
      s.isLoading = false;
    });
    // There was no login, so the boxes are emptied for another try.
    co_return true;
  }
  services_.log.info("OTP verified successfully, fetching user info", kTag);
  const Outcome<UserProfile> profile = co_await services_.fetchUserInfo();
  if (!life->alive) co_return false;
  if (profile.ok()) {
    services_.log.info("User profile fetched successfully: " + toUtf8(profile.value()->email), kTag);
    // Called before isSuccess is set, so the token push has been requested by the time the screen
    // hears of the success.
    if (services_.syncAuthToken) services_.syncAuthToken();
    update([](OtpVerificationStateFields& s) {
      s.isSuccess = true;
      s.isLoading = false;
    });
  } else {
    const Text& message = profile.failure().message();
    services_.log.error("Failed to fetch user info after OTP login: " + toUtf8(message), kTag, LogDetails{});
    update([&](OtpVerificationStateFields& s) {
      s.error = message.empty() ? toText(kProfileLoadFailed) : message;
      s.isLoading = false;
    });
  }
  // False after a failed profile load too: the login itself went through, so the boxes keep the
  // code.
  co_return false;
}

void OtpVerification::verify(const QString& email, const QString& code) {
  // The strings are copied because the caller's references may be gone once the task suspends;
  // life is tested first as the object may end before the task runs.
  services_.tasks.spawn([this, life = life_, email = email.toStdString(), code = code.toStdString()]() -> QCoro::Task<> {
    if (!life->alive) co_return;
    const bool clear = co_await verifyCode(email, code);
    if (clear && life->alive) emit clearCodeRequested();
  });
}

QVariantMap OtpVerification::changeBox(const QStringList& boxes, int index, const QString& text) const {
  std::array<Text, kOtpBoxCount> before;
  // Missing entries count as empty boxes, and those past the sixth are ignored.
  for (int i = 0; i < kOtpBoxCount && i < boxes.size(); ++i) before[static_cast<std::size_t>(i)] = boxes[i].toStdU32String();
  const OtpBoxChange change = changeOtpBox(std::move(before), index, text.toStdU32String());
  QStringList after;
  for (const Text& box : change.boxes) after << QString::fromStdU32String(box);
  return {{QStringLiteral("boxes"), after}, {QStringLiteral("focus"), change.focus},
          {QStringLiteral("verify"), change.verify}};
}

int OtpVerification::backspaceFocus(int index, const QString& text) const {
  return otpBackspaceFocus(index, text.toStdU32String());
}

// Cancels no request: it only makes running tasks drop their outcomes when they resume.
void OtpVerification::leave() { life_->alive = false; }

}  // namespace app

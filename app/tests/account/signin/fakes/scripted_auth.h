#pragma once
// Scripted stand-ins for what the sign-in view models call: the account
// repository (each answer set by the test; a call can be held at a gate),
// the browser sign-in (each attempt waits until the test delivers it or it
// is cancelled) and the demo setting.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/account/auth/auth_repository.h"
#include "app/account/signin/developer_tools.h"
#include "app/account/signin/sign_in_services.h"
#include "app/tests/core/fakes/manual_gate.h"

namespace app::test {

inline FailurePtr failure(std::string_view kind, std::string_view message) {
  if (kind == "otp") return makeFailure<OtpRequiredFailure>(message);
  if (kind == "network") return makeFailure<NetworkFailure>(message);
  if (kind == "not_found") return makeFailure<NotFoundFailure>(message);
  if (kind == "sso") return makeFailure<SsoPlatformFailure>(message);
  return makeFailure<ServerFailure>(message);
}

class ScriptedAuth final : public AuthRepository {
  // A named member given to co_return would be moved out (QCoro's promise
  // takes a non-const lvalue as its own), and the next call would answer
  // an empty outcome.
  template <class T>
  static T copied(const T& answer) {
    return answer;
  }

 public:
  Outcome<LoginResult> loginAnswer = LoginResult{base::Secret("token"), std::nullopt};
  Outcome<Unit> sendOtpAnswer = Unit{};
  Outcome<LoginResult> otpAnswer = LoginResult{base::Secret("token"), std::nullopt};
  Outcome<SSOCheckResult> ssoCheckAnswer = SSOCheckResult(SSOCheckResultFields{});
  Outcome<Unit> saveSsoAnswer = Unit{};
  Outcome<Unit> forgotAnswer = Unit{};
  Outcome<Unit> signupAnswer = Unit{};
  Outcome<UserProfile> userInfoAnswer = UserProfile({.tarvikAccountId = 7, .email = U"jane@clinic.org"});
  Outcome<std::vector<std::string>> usersAnswer = std::vector<std::string>{};
  Outcome<Unit> impersonateAnswer = Unit{};
  Outcome<Unit> stopImpersonationAnswer = Unit{};
  Outcome<Unit> logoutAnswer = Unit{};
  // The logout alone waits here while it is set.
  ManualGate* logoutGate = nullptr;
  // What the repository's own logout and impersonation end change in the
  // store, for a test that reads the store afterwards.
  std::function<void()> onLogout;
  std::function<void()> onStopImpersonation;
  // Every call waits here while it is set.
  ManualGate* gate = nullptr;
  // "name argument" per call, in order.
  std::vector<std::string> calls;
  std::vector<std::string> savedSsoTokens;

  QCoro::Task<Outcome<LoginResult>> login(std::string email, base::Secret password) override {
    calls.push_back("login " + email + " " + password.reveal());
    co_await hold();
    co_return copied(loginAnswer);
  }
  QCoro::Task<Outcome<Unit>> sendOtpToEmail(std::string email) override {
    calls.push_back("sendOtpToEmail " + email);
    co_await hold();
    co_return copied(sendOtpAnswer);
  }
  QCoro::Task<Outcome<LoginResult>> loginWithOtp(std::string email, std::string code) override {
    calls.push_back("loginWithOtp " + email + " " + code);
    co_await hold();
    co_return copied(otpAnswer);
  }
  QCoro::Task<Outcome<SSOCheckResult>> checkEmailForSSO(std::string email) override {
    calls.push_back("checkEmailForSSO " + email);
    co_await hold();
    co_return copied(ssoCheckAnswer);
  }
  QCoro::Task<Outcome<Unit>> saveSsoToken(base::Secret token) override {
    calls.push_back("saveSsoToken");
    savedSsoTokens.push_back(token.reveal());
    co_await hold();
    co_return copied(saveSsoAnswer);
  }
  QCoro::Task<Outcome<Unit>> forgotPassword(std::string email) override {
    calls.push_back("forgotPassword " + email);
    co_await hold();
    co_return copied(forgotAnswer);
  }
  QCoro::Task<Outcome<Unit>> sendOtpForSignup(std::string email) override {
    calls.push_back("sendOtpForSignup " + email);
    co_await hold();
    co_return copied(signupAnswer);
  }
  QCoro::Task<Outcome<UserProfile>> getUserInfo() override {
    calls.push_back("getUserInfo");
    co_await hold();
    co_return copied(userInfoAnswer);
  }
  QCoro::Task<Outcome<Unit>> logout() override {
    calls.push_back("logout");
    if (logoutGate != nullptr) co_await logoutGate->wait();
    if (onLogout) onLogout();
    co_return copied(logoutAnswer);
  }
  QCoro::Task<Outcome<Unit>> impersonate(std::string email) override {
    calls.push_back("impersonate " + email);
    co_return copied(impersonateAnswer);
  }
  QCoro::Task<Outcome<Unit>> stopImpersonation() override {
    calls.push_back("stopImpersonation");
    if (onStopImpersonation) onStopImpersonation();
    co_return copied(stopImpersonationAnswer);
  }
  QCoro::Task<Outcome<std::vector<std::string>>> getAllTarvikUserEmails() override {
    calls.push_back("getAllTarvikUserEmails");
    co_await hold();
    co_return copied(usersAnswer);
  }
  FeatureFlag currentFlags() const override { return flags; }
  uiruntime::ListenerId listenToFlags(std::function<void(const FeatureFlag&)> listener) override {
    return flagListeners.add(std::move(listener));
  }
  void stopListeningToFlags(uiruntime::ListenerId id) override { flagListeners.remove(id); }
  void publishFlags(FeatureFlag next) {
    flags = next;
    flagListeners.notify(flags);
  }
  FeatureFlag flags = FeatureFlag(FeatureFlagFields{});
  uiruntime::Listeners<FeatureFlag> flagListeners;
  std::optional<UserProfile> currentProfile() const override { return profile; }
  bool profileFromServer() const override { return profileFromServer_; }
  uiruntime::ListenerId listenToProfile(std::function<void()> listener) override {
    return profileListeners.add(std::move(listener));
  }
  void stopListeningToProfile(uiruntime::ListenerId id) override { profileListeners.remove(id); }
  void publishProfile(std::optional<UserProfile> next, bool fromServer = true) {
    profile = std::move(next);
    profileFromServer_ = fromServer && profile.has_value();
    profileListeners.notify();
  }
  std::optional<UserProfile> profile;
  bool profileFromServer_ = false;
  uiruntime::Listeners<> profileListeners;

  bool called(std::string_view prefix) const {
    for (const std::string& call : calls) {
      if (call.starts_with(prefix)) return true;
    }
    return false;
  }

 private:
  QCoro::Task<> hold() {
    if (gate != nullptr) co_await gate->wait();
  }
};

// Each login() is one attempt that waits until the test delivers it; like
// the module's listener, nothing the screen does ends it.
class ScriptedBrowserSignIn final : public BrowserSignIn {
 public:
  struct Attempt {
    QString url;
    ManualGate gate;
    std::optional<Outcome<base::Secret>> outcome;
  };

  QCoro::Task<Outcome<base::Secret>> login(QString url) override {
    auto attempt = std::make_shared<Attempt>();
    attempt->url = url;
    attempts.push_back(attempt);
    co_await attempt->gate.wait();
    co_return *attempt->outcome;
  }
  void deliverToken(std::size_t index, std::string token) {
    deliver(*attempts.at(index), Outcome<base::Secret>(base::Secret(std::move(token))));
  }
  void deliverFailure(std::size_t index, FailurePtr f) { deliver(*attempts.at(index), std::move(f)); }
  bool waiting() const {
    for (const auto& attempt : attempts) {
      if (!attempt->outcome) return true;
    }
    return false;
  }
  // Ends every attempt still waiting, so that no frame outlives a test or
  // a case of one.
  void endWaiting() {
    for (const auto& attempt : attempts) {
      if (!attempt->outcome) deliver(*attempt, failure("sso", "test over"));
    }
  }
  ~ScriptedBrowserSignIn() override { endWaiting(); }

  std::vector<std::shared_ptr<Attempt>> attempts;

 private:
  static void deliver(Attempt& attempt, Outcome<base::Secret> outcome) {
    if (attempt.outcome) return;
    attempt.outcome = std::move(outcome);
    attempt.gate.open();
  }
};

class ScriptedDemoSetting final : public DemoSettingStore {
 public:
  bool cernerDemoEnabled() const override { return value; }
  QCoro::Task<Outcome<Unit>> setCernerDemoEnabled(bool enabled) override {
    writes.push_back(enabled);
    if (fail) co_return makeFailure<StorageFailure>("disk full");
    value = enabled;
    co_return Unit{};
  }
  bool value = false;
  bool fail = false;
  std::vector<bool> writes;
};

}  // namespace app::test

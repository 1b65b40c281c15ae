#pragma once
// The account repository over the backend: the requests run through the
// main HTTP client (its interceptor sets the credential by path) and the
// API runner; the identity keys live in the credential store.
#include <functional>
#include <optional>
#include <string>

#include "app/account/auth/auth_repository.h"
#include "app/account/auth/user_info_reply.h"
#include "app/core/failures/api_runner.h"
#include "app/core/http/http_client.h"

namespace app {

class AnonymousTokenService;
class DetachedTasks;
class FirstSeenDayRecorder;
class LoggingService;
class ObjectBoxStore;
class PreferencesWriter;
class SecureStorage;
class TourInteractionsWriter;
class UserProfileLocalDS;

struct AuthRepositoryDeps {
  HttpClient& http;
  ApiRunner& runner;
  SecureStorage& storage;
  LoggingService& logging;
  AnonymousTokenService& anonymousTokens;
  UserProfileLocalDS& profiles;
  PreferencesWriter& preferences;
  TourInteractionsWriter& tours;
  FirstSeenDayRecorder& firstSeen;
  // The local store whose user-scoped data the logout wipes.
  ObjectBoxStore& store;
  DetachedTasks& tasks;
  std::string backendBaseUrl;
  // After an impersonation starts or ends (the log identity, the relay);
  // swallows its own errors.
  std::function<QCoro::Task<>()> onIdentityChanged;
};

class BackendAuthRepository final : public AuthRepository {
 public:
  explicit BackendAuthRepository(AuthRepositoryDeps deps);
  ~BackendAuthRepository() override;

  QCoro::Task<Outcome<LoginResult>> login(std::string email, base::Secret password) override;
  QCoro::Task<Outcome<Unit>> sendOtpToEmail(std::string email) override;
  QCoro::Task<Outcome<LoginResult>> loginWithOtp(std::string email, std::string code) override;
  QCoro::Task<Outcome<SSOCheckResult>> checkEmailForSSO(std::string email) override;
  QCoro::Task<Outcome<Unit>> saveSsoToken(base::Secret token) override;
  QCoro::Task<Outcome<Unit>> forgotPassword(std::string email) override;
  QCoro::Task<Outcome<Unit>> sendOtpForSignup(std::string email) override;

  QCoro::Task<Outcome<UserProfile>> getUserInfo() override;
  QCoro::Task<Outcome<Unit>> logout() override;

  QCoro::Task<Outcome<Unit>> impersonate(std::string email) override;
  QCoro::Task<Outcome<Unit>> stopImpersonation() override;
  QCoro::Task<Outcome<std::vector<std::string>>> getAllTarvikUserEmails() override;

  FeatureFlag currentFlags() const override { return flags_; }
  uiruntime::ListenerId listenToFlags(std::function<void(const FeatureFlag&)> listener) override;
  void stopListeningToFlags(uiruntime::ListenerId id) override;
  std::optional<UserProfile> currentProfile() const override { return profile_; }
  bool profileFromServer() const override { return profileFromServer_; }
  uiruntime::ListenerId listenToProfile(std::function<void()> listener) override {
    return profileListeners_.add(std::move(listener));
  }
  void stopListeningToProfile(uiruntime::ListenerId id) override { profileListeners_.remove(id); }

 private:
  // The user info of the active token from the network only: applied when
  // that token is still active when the reply lands, else a failure.
  QCoro::Task<Outcome<UserProfile>> fetchUserInfo();
  QCoro::Task<UserProfile> applyUserInfo(UserInfoReply reply, std::optional<std::uint64_t> snapshot);
  Outcome<LoginResult> storeLoginTokens(const AuthTokenReply& reply, const std::string& email);
  QCoro::Task<Outcome<AuthTokenReply>> postForTokens(std::string path, std::string body, std::string contentType,
                                                     std::string operation);
  QCoro::Task<Outcome<Unit>> postIgnoringReply(std::string path, base::Json body, std::string operation);
  std::optional<std::string> activeToken();
  void publishProfile(std::optional<UserProfile> profile, bool fromServer);

  AuthRepositoryDeps deps_;
  FeatureFlag flags_;
  uiruntime::Listeners<FeatureFlag> flagListeners_;
  std::optional<UserProfile> profile_;
  bool profileFromServer_ = false;
  uiruntime::Listeners<> profileListeners_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app

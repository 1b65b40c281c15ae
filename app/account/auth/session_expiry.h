#pragma once
// What a rejected token means for the signed-in user: nothing when nobody
// (or another token) is signed in now, or within 10 s of a manual logout;
// later, when a dictation runs; the end of the impersonation when the
// impersonation token was rejected; else a full sign-out to "/login".
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/shell/registration/pending_services.h"

namespace app {

class AuthRepository;
class DareduzivSessionGate;
class DetachedTasks;
class LoggingService;

// The manual-logout grace window: the stored milliseconds parse as a whole
// number and now is at least that and less than 10 s after it. Anything
// that is not a number opens no window.
bool withinManualLogoutGrace(const std::optional<std::string>& stored, std::int64_t nowMs);

struct SessionExpiryDeps {
  AuthRepository& auth;
  UserDataCleaner& cleaner;
  RemoteControlServer& relay;
  LoggingService& logging;
  DetachedTasks& tasks;
  std::function<std::optional<std::string>(std::string_view key)> readStored;
  std::function<std::int64_t()> nowMs;
  // The dictation's gate, none while no dictation controller exists.
  std::function<DareduzivSessionGate*()> gate;
  // Ends a dictation still recording and waits, bounded, for the ends
  // under way, so that a save the server refuses keeps its copy under the
  // account still signed in; empty: nothing dictates.
  std::function<QCoro::Task<>()> endDictation;
  std::function<QCoro::Task<>()> clearEngineToken;
  std::function<QCoro::Task<>()> syncEngineToken;
  std::function<void()> resetUserScopedProviders;
  std::function<void(std::string_view route)> navigate;
  std::function<QCoro::Task<>()> showSignedOutNotice;
  std::function<QCoro::Task<>()> restoreWindow;  // may be empty
  std::function<void(std::string_view message, std::chrono::milliseconds shownFor)> showWarningSnackbar;
  std::function<void(std::string_view reason)> trackLogout;
};

class AccountSessionExpiredHandler final : public SessionExpiredHandler {
 public:
  explicit AccountSessionExpiredHandler(SessionExpiryDeps deps) : deps_(std::move(deps)) {}

  QCoro::Task<> handleUnauthorized(std::string rejectedToken) override;
  bool busy() const { return busy_; }

 private:
  QCoro::Task<> forceLogout();
  QCoro::Task<> endExpiredImpersonation();
  bool hasStoredLogin() const;
  std::optional<std::string> activeToken() const;
  void clearDeferred();

  SessionExpiryDeps deps_;
  bool busy_ = false;
};

}  // namespace app

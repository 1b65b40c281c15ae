#include "app/account/log_identity.h"

#include <charconv>
#include <utility>

namespace app {

std::optional<std::int64_t> accountIdFrom(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::int64_t value = 0;
  const char* begin = text->data();
  const char* end = begin + text->size();
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

namespace {

bool impersonating(const StoredValue& stored) { return stored("impersonate_jwt_token").has_value(); }

}  // namespace

LogIdentity readLogIdentity(const StoredValue& stored) {
  if (impersonating(stored)) {
    return {.userEmail = stored("real_user_email"),
            .userAccountId = accountIdFrom(stored("real_tarvik_account_id")),
            .impersonatedEmail = stored("user_email"),
            .impersonatedAccountId = accountIdFrom(stored("tarvik_account_id"))};
  }
  return {.userEmail = stored("user_email"),
          .userAccountId = accountIdFrom(stored("tarvik_account_id")),
          .impersonatedEmail = std::nullopt,
          .impersonatedAccountId = std::nullopt};
}

LogIdentity identityFromUserInfo(const StoredValue& stored, std::optional<std::string> email,
                                 std::optional<std::int64_t> accountId) {
  if (impersonating(stored)) {
    return {.userEmail = stored("real_user_email"),
            .userAccountId = accountIdFrom(stored("real_tarvik_account_id")),
            .impersonatedEmail = std::move(email),
            .impersonatedAccountId = accountId};
  }
  return {.userEmail = std::move(email), .userAccountId = accountId, .impersonatedEmail = std::nullopt,
          .impersonatedAccountId = std::nullopt};
}

CrashReportScope crashReportScopeFor(const LogIdentity& identity) {
  CrashReportScope scope;
  if (identity.userAccountId || identity.userEmail) {
    scope.setsUser = true;
    if (identity.userAccountId) scope.userId = std::to_string(*identity.userAccountId);
    scope.userEmail = identity.userEmail;
  }
  if (identity.userAccountId) scope.accountIdTag = std::to_string(*identity.userAccountId);
  if (identity.impersonatedAccountId) scope.impersonatingTag = std::to_string(*identity.impersonatedAccountId);
  return scope;
}

void applyLogIdentity(const LogIdentity& identity, const LogIdentityTargets& targets) {
  try {
    if (targets.setIdentity) targets.setIdentity(identity.userEmail, identity.userAccountId);
    if (targets.setImpersonatedIdentity) {
      targets.setImpersonatedIdentity(identity.impersonatedEmail, identity.impersonatedAccountId);
    }
  } catch (...) {
  }
  try {
    if (targets.applyCrashReportScope) targets.applyCrashReportScope(crashReportScopeFor(identity));
  } catch (...) {
  }
}

}  // namespace app

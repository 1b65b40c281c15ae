#pragma once
// Who is signed in, as log entries and crash reports carry it: during
// impersonation the real account is the user and the impersonated one is
// named beside it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace app {

struct LogIdentity {
  std::optional<std::string> userEmail;
  std::optional<std::int64_t> userAccountId;
  std::optional<std::string> impersonatedEmail;
  std::optional<std::int64_t> impersonatedAccountId;

  bool anyKnown() const { return userEmail || userAccountId || impersonatedEmail || impersonatedAccountId; }
  bool operator==(const LogIdentity&) const = default;
};

// A whole decimal number, or none.
std::optional<std::int64_t> accountIdFrom(const std::optional<std::string>& text);

using StoredValue = std::function<std::optional<std::string>(std::string_view key)>;

// readLogIdentity: from the stored sign-in.
LogIdentity readLogIdentity(const StoredValue& stored);
// The identity after a user-info reply (impersonation read from storage).
LogIdentity identityFromUserInfo(const StoredValue& stored, std::optional<std::string> email,
                                 std::optional<std::int64_t> accountId);

// The crash-report scope an identity gives: the user (set only when its id
// or e-mail is known) and the two tags (absent ones removed).
struct CrashReportScope {
  std::optional<std::string> userId;
  std::optional<std::string> userEmail;
  std::optional<std::string> accountIdTag;       // "tarvik_account_id"
  std::optional<std::string> impersonatingTag;   // "impersonating_user_id"
  bool setsUser = false;

  bool operator==(const CrashReportScope&) const = default;
};

CrashReportScope crashReportScopeFor(const LogIdentity& identity);

// Where an identity is applied: the cloud sink's operator and impersonated
// pairs, then the crash-report scope. Either may be absent.
struct LogIdentityTargets {
  std::function<void(std::optional<std::string> email, std::optional<std::int64_t> accountId)> setIdentity;
  std::function<void(std::optional<std::string> email, std::optional<std::int64_t> accountId)> setImpersonatedIdentity;
  std::function<void(const CrashReportScope&)> applyCrashReportScope;
};

// Applies `identity`; an error of any target is swallowed (labels are never
// worth a failed sign-in).
void applyLogIdentity(const LogIdentity& identity, const LogIdentityTargets& targets);

}  // namespace app

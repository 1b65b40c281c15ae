/*
 * Reads the stored sign-in keys and throws away a sign-in the app must not go on with. The two
 * predicates only read; runCredentialChecks acts on them in turn, so the second judges what the
 * first wipe left.
 */
#include "app/shell/registration/credential_checks.h"

#include <array>

#include "app/core/logging/logging_service.h"
#include "app/store/db/object_box_store.h"
#include "app/store/db/secure_storage.h"

namespace app {

namespace {

constexpr std::string_view kTag = "ServiceLocator";

}  // namespace

bool hasForeignBackendState(SecureStorage& storage, std::string_view backendBaseUrl) {
  constexpr std::array kSignInKeys{"jwt_token", "refresh_token", "tarvik_account_id", "user_email"};
  bool any = false;
  for (const char* key : kSignInKeys) any = any || storage.read(key).has_value();
  // With no sign-in key stored there is nothing to throw away, so a missing auth_backend alone
  // does not count as foreign.
  if (!any) return false;
  const std::optional<std::string> backend = storage.read("auth_backend");
  return !backend || *backend != backendBaseUrl;
}

bool hasPartialStoredLogin(SecureStorage& storage) {
  const bool token = storage.read("impersonate_jwt_token").has_value() || storage.read("jwt_token").has_value();
  return token && !storage.accountId().has_value();
}

void runCredentialChecks(SecureStorage& storage, ObjectBoxStore& store, std::string_view backendBaseUrl,
                         LoggingService& logging) {
  if (hasForeignBackendState(storage, backendBaseUrl)) {
    logging.warning(
        "Detected auth state from a different backend. Clearing credentials and user-scoped cache before startup.",
        kTag, {});
    // The dictations another backend never took are not this one's to post.
    store.clearUserData(UnsentDictationsAtWipe::remove);
    // Cleared last: if the store's wipe throws, the keys remain and the next start finds the same
    // mismatch and tries again.
    storage.clearCredentials();
  }
  if (hasPartialStoredLogin(storage)) {
    logging.warning(
        "Detected partial auth state (JWT exists but tarvikAccountId missing). Clearing auth data to force fresh login.",
        kTag, {});
    storage.clearCredentials();
  }
}

}  // namespace app

#pragma once
// The start's checks of the stored sign-in, run before any service uses it:
// a sign-in made against another backend is thrown away with the user's
// local data, a half-written one (a token without an account id) with the
// credentials only. Either way the route guard then finds no sign-in.
#include <string_view>

namespace app {

class LoggingService;
class ObjectBoxStore;
class SecureStorage;

// Any of the sign-in keys stored while "auth_backend" is not exactly the
// current backend address (a missing one counts as different).
bool hasForeignBackendState(SecureStorage& storage, std::string_view backendBaseUrl);
// The active token present, the account id not.
bool hasPartialStoredLogin(SecureStorage& storage);

// The two checks in order. The different-backend wipe clears the cached
// server preferences as well as the other account-scoped data, so that an
// account with the same id here never inherits another person's locked or
// hidden settings. Failures of the wipe propagate.
void runCredentialChecks(SecureStorage& storage, ObjectBoxStore& store, std::string_view backendBaseUrl,
                         LoggingService& logging);

}  // namespace app

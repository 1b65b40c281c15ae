#include "app/shell/registration/stored_tokens.h"

#include "app/account/auth/anonymous_token_service.h"
#include "app/store/db/secure_storage.h"

namespace app {

std::optional<std::string> StoredTokens::activeToken() {
  if (auto impersonating = storage_.read("impersonate_jwt_token")) return impersonating;
  return storage_.read("jwt_token");
}

std::optional<std::string> StoredTokens::realAccountToken() { return storage_.read("jwt_token"); }

QCoro::Task<Outcome<std::string>> StoredTokens::anonymousToken() { return anonymous_.getToken(); }

void StoredTokens::forgetAnonymousToken() { anonymous_.clearCache(); }

}  // namespace app

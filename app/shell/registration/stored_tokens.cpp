#include "app/shell/registration/stored_tokens.h"

#include "app/store/db/secure_storage.h"

namespace app {

std::optional<std::string> StoredTokens::activeToken() {
  if (auto impersonating = storage_.read("impersonate_jwt_token")) return impersonating;
  return storage_.read("jwt_token");
}

std::optional<std::string> StoredTokens::realAccountToken() { return storage_.read("jwt_token"); }

}  // namespace app

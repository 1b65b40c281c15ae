#pragma once
// The bearer tokens the main HTTP client picks from: the stored ones read
// from the credential store at each request, the anonymous one from its
// service (made once and cached).
#include <optional>
#include <string>

#include "app/core/http/interceptors.h"

namespace app {

class AnonymousTokenService;
class SecureStorage;

class StoredTokens final : public TokenSource {
 public:
  StoredTokens(SecureStorage& storage, AnonymousTokenService& anonymous) : storage_(storage), anonymous_(anonymous) {}

  std::optional<std::string> activeToken() override;
  std::optional<std::string> realAccountToken() override;
  QCoro::Task<Outcome<std::string>> anonymousToken() override;
  void forgetAnonymousToken() override;

 private:
  SecureStorage& storage_;
  AnonymousTokenService& anonymous_;
};

}  // namespace app

#pragma once
// The bearer tokens the main HTTP client picks from, read from the
// credential store at each request. No anonymous token exists in this
// build (its service is a null form).
#include <optional>
#include <string>

#include "app/core/http/interceptors.h"

namespace app {

class SecureStorage;

class StoredTokens final : public TokenSource {
 public:
  explicit StoredTokens(SecureStorage& storage) : storage_(storage) {}

  std::optional<std::string> activeToken() override;
  std::optional<std::string> realAccountToken() override;
  std::optional<std::string> anonymousToken() override { return std::nullopt; }
  void forgetAnonymousToken() override {}

 private:
  SecureStorage& storage_;
};

}  // namespace app

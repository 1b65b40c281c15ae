#pragma once
// The account's feature flags as the dictation reads them: none until the
// repository publishes its first value, then the latest one it published.
#include <optional>

#include "app/account/auth/auth_repository.h"

namespace app {

class FeatureFlagFeed {
 public:
  explicit FeatureFlagFeed(AuthRepository& auth)
      : auth_(auth), listener_(auth.listenToFlags([this](const FeatureFlag& flags) { latest_ = flags; })) {}
  ~FeatureFlagFeed() { auth_.stopListeningToFlags(listener_); }
  FeatureFlagFeed(const FeatureFlagFeed&) = delete;
  FeatureFlagFeed& operator=(const FeatureFlagFeed&) = delete;

  const std::optional<FeatureFlag>& latest() const { return latest_; }

 private:
  AuthRepository& auth_;
  std::optional<FeatureFlag> latest_;
  uiruntime::ListenerId listener_;
};

}  // namespace app

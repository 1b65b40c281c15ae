#pragma once
// The account's feature flags for a screen: all false while the account
// service is not there; otherwise its current value, replaced by every
// value it publishes until the view ends.
#include <functional>

#include "app/account/auth/auth_repository.h"

namespace app {

class FeatureFlagsView {
 public:
  // `flags` null: the account service is not registered yet.
  explicit FeatureFlagsView(AuthRepository* flags, std::function<void()> onChanged = {})
      : flags_(flags), onChanged_(std::move(onChanged)) {
    if (flags_ == nullptr) return;
    value_ = flags_->currentFlags();
    listener_ = flags_->listenToFlags([this](const FeatureFlag& next) {
      value_ = next;
      if (onChanged_) onChanged_();
    });
  }
  ~FeatureFlagsView() {
    if (flags_ != nullptr) flags_->stopListeningToFlags(listener_);
  }
  FeatureFlagsView(const FeatureFlagsView&) = delete;
  FeatureFlagsView& operator=(const FeatureFlagsView&) = delete;

  const FeatureFlag& value() const { return value_; }

 private:
  AuthRepository* flags_;
  std::function<void()> onChanged_;
  FeatureFlag value_;
  uiruntime::ListenerId listener_ = 0;
};

}  // namespace app

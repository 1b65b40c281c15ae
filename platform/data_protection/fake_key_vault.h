#pragma once
// A key vault for tests: holds one key in memory (made on first use, or
// given), can be made unavailable, and can block its callers until
// released, to stand for a Secret Service that does not answer.
#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/data_protection/key_vault.h"

namespace platform {

class FakeKeyVault final : public KeyVault {
 public:
  base::Secret loadOrCreateKey() override;

  void setKey(base::Secret key);
  void forgetKey();
  void setUnavailable(bool unavailable);
  // While held, loadOrCreateKey waits for release().
  void hold();
  void release();
  int calls() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::optional<base::Secret> key_;
  bool unavailable_ = false;
  bool held_ = false;
  int calls_ = 0;
};

}  // namespace platform

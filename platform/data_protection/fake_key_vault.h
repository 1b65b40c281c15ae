#pragma once
// A key vault for tests: holds its keys in memory (one made on first use,
// or given; a second one beside it, as a keyring that once took a key
// twice holds them), can be made unavailable or locked, and can block its
// callers until released, to stand for a Secret Service that does not
// answer.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/data_protection/key_vault.h"

namespace platform {

class FakeKeyVault final : public KeyVault {
 public:
  base::Secret loadOrCreateKey(const KeyRequest& request) override;
  // The request of an ordinary first start.
  base::Secret loadOrCreateKey() { return loadOrCreateKey(KeyRequest{}); }

  void setKey(base::Secret key);
  // Another key stored before the first one (found first).
  void addKeyInFront(base::Secret key);
  void forgetKey();
  void setUnavailable(bool unavailable);
  // While locked, a key is stored but cannot be read.
  void setLocked(bool locked);
  // While held, loadOrCreateKey waits for release().
  void hold();
  void release();
  int calls() const;
  // The requests so far, in order.
  std::vector<KeyRequest> requests() const;
  int keysStored() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::vector<base::Secret> keys_;
  std::vector<KeyRequest> requests_;
  bool unavailable_ = false;
  bool locked_ = false;
  bool held_ = false;
  int calls_ = 0;
};

}  // namespace platform

#include "platform/data_protection/fake_key_vault.h"

#include <openssl/rand.h>

namespace platform {

base::Secret FakeKeyVault::loadOrCreateKey() {
  std::unique_lock lock(mutex_);
  ++calls_;
  released_.wait(lock, [this] { return !held_; });
  if (unavailable_) throw KeyVaultUnavailable("the fake key vault is unavailable");
  if (!key_) {
    std::string bytes(kProtectionKeyBytes, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    key_ = base::Secret(std::move(bytes));
  }
  return *key_;
}

void FakeKeyVault::setKey(base::Secret key) {
  std::lock_guard lock(mutex_);
  key_ = std::move(key);
}

void FakeKeyVault::forgetKey() {
  std::lock_guard lock(mutex_);
  key_.reset();
}

void FakeKeyVault::setUnavailable(bool unavailable) {
  std::lock_guard lock(mutex_);
  unavailable_ = unavailable;
}

void FakeKeyVault::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void FakeKeyVault::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  released_.notify_all();
}

int FakeKeyVault::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace platform

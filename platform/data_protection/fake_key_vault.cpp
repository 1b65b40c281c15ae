/*
 * Hands out keys from an in-memory list and fails or blocks on demand. A lookup records itself
 * first, so a test can see it arrive while held, then waits, and only then checks the failure
 * switches, the stored keys and the permission to create. One mutex guards all of this state.
 */
#include "platform/data_protection/fake_key_vault.h"

#include <openssl/rand.h>

namespace platform {

base::Secret FakeKeyVault::loadOrCreateKey(const KeyRequest& request) {
  std::unique_lock lock(mutex_);
  ++calls_;
  requests_.push_back(request);
  // Waiting gives up the mutex, so release() and the setters can run meanwhile; switches changed
  // during the hold count for this call.
  released_.wait(lock, [this] { return !held_; });
  if (unavailable_) throw KeyVaultUnavailable("the fake key vault is unavailable");
  // An empty vault passes even while locked, and may still make a key.
  if (locked_ && !keys_.empty()) throw KeyVaultUnavailable("the fake key vault is locked");
  for (const base::Secret& key : keys_) {
    // The predicate runs under mutex_, so it must not call back into this vault.
    if (!request.opens || request.opens(key)) return key;
  }
  if (!keys_.empty()) throw KeyVaultUnavailable("no key of the fake key vault opens the sealed values");
  if (!request.may_create) throw KeyVaultUnavailable("the fake key vault holds no key and may not make one");
  std::string bytes(kProtectionKeyBytes, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  keys_.emplace_back(std::move(bytes));
  return keys_.back();
}

void FakeKeyVault::setKey(base::Secret key) {
  std::lock_guard lock(mutex_);
  keys_.clear();
  keys_.push_back(std::move(key));
}

void FakeKeyVault::addKeyInFront(base::Secret key) {
  std::lock_guard lock(mutex_);
  keys_.insert(keys_.begin(), std::move(key));
}

void FakeKeyVault::forgetKey() {
  std::lock_guard lock(mutex_);
  keys_.clear();
}

void FakeKeyVault::setUnavailable(bool unavailable) {
  std::lock_guard lock(mutex_);
  unavailable_ = unavailable;
}

void FakeKeyVault::setLocked(bool locked) {
  std::lock_guard lock(mutex_);
  locked_ = locked;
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
  // Several lookups may be waiting, so all are woken.
  released_.notify_all();
}

int FakeKeyVault::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<KeyRequest> FakeKeyVault::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int FakeKeyVault::keysStored() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(keys_.size());
}

}  // namespace platform

#pragma once
// Where the key of the module's protected values lives: a per-user secret
// store. The key is 32 random bytes, made once on first use and kept there.
// Calls block (they may talk to another process): run them off the UI
// thread.
#include <stdexcept>

#include "base/secret.h"

namespace platform {

inline constexpr std::size_t kProtectionKeyBytes = 32;

// The secret store cannot be reached, is locked, or refused the key.
class KeyVaultUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class KeyVault {
 public:
  virtual ~KeyVault() = default;

  // The stored key, or a new random one stored first. Throws
  // KeyVaultUnavailable.
  virtual base::Secret loadOrCreateKey() = 0;
  // From any thread: a call under way ends soon with KeyVaultUnavailable,
  // and so does every later one. For an owner that goes while a call
  // blocks (a keyring waiting for its prompt to be answered).
  virtual void cancel() {}
};

}  // namespace platform

#pragma once
// Where the key of the module's protected values lives: a per-user secret
// store. The key is 32 random bytes, made once on first use and kept there.
// Calls block (they may talk to another process): run them off the UI
// thread.
#include <functional>
#include <stdexcept>

#include "base/secret.h"

namespace platform {

inline constexpr std::size_t kProtectionKeyBytes = 32;

// The secret store cannot be reached, is locked, or refused the key.
class KeyVaultUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a lookup may do besides reading the stored key.
struct KeyRequest {
  // Whether a new key may be made when none is stored. Never for a store
  // that holds values sealed with a key: that key exists somewhere (a
  // keyring not unlocked or not loaded yet), and a new one would make those
  // values unreadable for good.
  bool may_create = true;
  // Whether the user may be asked to unlock a locked keyring (the first
  // lookup of a run); a lookup that waits for an unlock asks nobody.
  bool may_prompt = true;
  // When given: the stored key to take is the one this accepts (the one
  // that opens the store's sealed values), so that a second key stored by
  // mistake beside the first is never taken for it.
  std::function<bool(const base::Secret&)> opens;
};

class KeyVault {
 public:
  virtual ~KeyVault() = default;

  // The stored key the request accepts, or a new random one stored first
  // where the request allows it. Throws KeyVaultUnavailable.
  virtual base::Secret loadOrCreateKey(const KeyRequest& request) = 0;
  // From any thread: a call under way ends soon with KeyVaultUnavailable,
  // and so does every later one. For an owner that goes while a call
  // blocks (a keyring waiting for its prompt to be answered).
  virtual void cancel() {}
};

}  // namespace platform

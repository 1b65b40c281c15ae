#pragma once
// The key in the Secret Service (the desktop keyring) through libsecret,
// under the schema "ovelin.dareduziv.ProtectionKey", in the default
// collection, hex-encoded. A key found only in a keyring that stays locked
// (its unlock prompt dismissed) is unavailable: no second key is made, and
// none at all for a store that holds sealed values.
#include "platform/data_protection/key_vault.h"

namespace platform {

class SecretServiceKeyVault final : public KeyVault {
 public:
  SecretServiceKeyVault();
  ~SecretServiceKeyVault() override;
  SecretServiceKeyVault(const SecretServiceKeyVault&) = delete;
  SecretServiceKeyVault& operator=(const SecretServiceKeyVault&) = delete;

  base::Secret loadOrCreateKey(const KeyRequest& request) override;
  void cancel() override;

 private:
  // A GCancellable, handed to every Secret Service call.
  void* cancellable_;
};

}  // namespace platform

#pragma once
// The key in the Secret Service (the desktop keyring) through libsecret,
// under the schema "ovelin.dareduziv.ProtectionKey", in the default
// collection, hex-encoded.
#include "platform/data_protection/key_vault.h"

namespace platform {

class SecretServiceKeyVault final : public KeyVault {
 public:
  base::Secret loadOrCreateKey() override;
};

}  // namespace platform

// Sealed values: what is sealed opens only with the same key and the same
// entry name, and anything altered or unsealed does not open.
#include <gtest/gtest.h>

#include "platform/data_protection/fake_key_vault.h"
#include "platform/data_protection/value_sealer.h"

namespace platform {
namespace {

base::Secret key(char fill) { return base::Secret(std::string(kProtectionKeyBytes, fill)); }

TEST(ValueSealer, ASealedValueOpensWithItsKeyAndEntryOnly) {
  const ValueSealer sealer(key('a'));
  for (const std::string& value : {std::string(), std::string("header.payload.signature"), std::string(5000, 'x')}) {
    const std::string sealed = sealer.seal(value, "jwt_token");
    EXPECT_TRUE(ValueSealer::isSealed(sealed));
    EXPECT_EQ(sealed.find("payload"), std::string::npos);
    EXPECT_EQ(sealer.open(sealed, "jwt_token"), value);
    EXPECT_EQ(sealer.open(sealed, "refresh_token"), std::nullopt);
    EXPECT_EQ(ValueSealer(key('b')).open(sealed, "jwt_token"), std::nullopt);
  }
  // A fresh nonce each time.
  EXPECT_NE(sealer.seal("same", "k"), sealer.seal("same", "k"));
}

TEST(ValueSealer, AlteredOrForeignTextDoesNotOpen) {
  const ValueSealer sealer(key('a'));
  std::string flipped = sealer.seal("value", "k");
  // A character of the nonce: all six of its bits are data.
  flipped[12] = flipped[12] == 'A' ? 'Q' : 'A';
  for (const std::string& text : {flipped, std::string("value"), std::string("sealed.v1:"),
                                  std::string("sealed.v1:not base64!"), std::string("sealed.v1:AAAA")}) {
    EXPECT_EQ(sealer.open(text, "k"), std::nullopt) << text;
  }
  EXPECT_THROW(ValueSealer(base::Secret("short")), std::invalid_argument);
}

TEST(FakeKeyVault, KeepsOneKeyUntilForgottenAndFailsWhenUnavailable) {
  FakeKeyVault vault;
  const base::Secret first = vault.loadOrCreateKey();
  EXPECT_EQ(first.reveal().size(), kProtectionKeyBytes);
  EXPECT_TRUE(first.matches(vault.loadOrCreateKey().reveal()));
  vault.forgetKey();
  EXPECT_FALSE(first.matches(vault.loadOrCreateKey().reveal()));
  vault.setUnavailable(true);
  EXPECT_THROW(vault.loadOrCreateKey(), KeyVaultUnavailable);
}

}  // namespace
}  // namespace platform

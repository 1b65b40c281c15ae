#pragma once
// Values protected at rest: AES-256-GCM under the key from the key vault,
// a fresh 96-bit nonce per value, the value's name (its entry key) as
// associated data, so a sealed value moved to another entry fails to open.
// The sealed form is text: the version marker "sealed.v1:" and the base64 of
// nonce, ciphertext and tag.
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.h"

namespace platform {

class ValueSealer {
 public:
  static constexpr std::string_view kMarker = "sealed.v1:";

  // Throws std::invalid_argument for a key that is not 32 bytes.
  explicit ValueSealer(base::Secret key);

  std::string seal(std::string_view value, std::string_view associated) const;
  // None when the text is not a sealed value of this form or fails
  // authentication (another key, another entry, tampering).
  std::optional<std::string> open(std::string_view sealed, std::string_view associated) const;

  static bool isSealed(std::string_view stored) { return stored.substr(0, kMarker.size()) == kMarker; }

 private:
  base::Secret key_;
};

}  // namespace platform

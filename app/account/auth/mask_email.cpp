/*
 * Masks by code points, not bytes, and copies everything from the "@" on unchanged.
 */
#include "app/account/auth/mask_email.h"

#include "base/utf.h"

namespace app {

std::string maskEmail(std::string_view email) {
  const std::size_t at = email.find('@');
  if (at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos) return "***";
  // Decoding first keeps the cut from splitting a multi-byte character.
  const std::u32string local = base::utf8_to_u32(email.substr(0, at));
  const std::string masked = local.size() <= 2 ? std::string("***") : base::u32_to_utf8(local.substr(0, 2)) + "***";
  return masked + std::string(email.substr(at));
}

}  // namespace app

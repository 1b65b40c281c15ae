#pragma once
// Compact JSON Web Tokens signed with RSA and SHA-256 (RS256), as the
// OAuth 2.0 JWT-bearer grant sends them, and the unpadded base64url they
// are written in. Keys are PEM text; a failure never quotes the key.
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.h"

namespace base {

std::string base64url_encode(std::string_view bytes);
// None for text outside the unpadded base64url alphabet.
std::optional<std::string> base64url_decode(std::string_view text);

// header {"alg": "RS256", "typ": "JWT"} "." claims "." signature. Throws
// std::runtime_error with a fixed text when the key cannot be read as an
// RSA private key or the signing fails.
std::string sign_rs256_jwt(const Json& claims, std::string_view private_key_pem);

// The claims of `token` when its header names RS256 and its signature
// verifies with the public half of `private_key_pem`; none otherwise (a
// malformed token, another algorithm, a wrong signature, a key that cannot
// be read).
std::optional<Json> verify_rs256_jwt(std::string_view token, std::string_view private_key_pem);

}  // namespace base

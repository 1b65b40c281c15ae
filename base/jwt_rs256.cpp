/*
 * Signs JSON claims into compact RS256 tokens and checks such tokens, with OpenSSL doing the RSA
 * and SHA-256 work. Signing encodes the header and claims as base64url, signs that joined text and
 * appends the encoded signature. Verifying runs the other way: it splits at the dots, decodes the
 * three parts, checks the algorithm and then checks the signature over the token's text as
 * received. Both read the key afresh from PEM on each call, so no state is kept between calls.
 */
#include "base/jwt_rs256.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>

#include "base/json.h"

namespace base {
namespace {

// A character's index is its 6-bit value, for encoding and decoding alike, so the order must not
// change: 'A' is 0, '-' is 62 and '_' is 63.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// An RSA key from PEM text (PKCS #8 or the traditional form); null when it
// is not one.
Key read_rsa_key(std::string_view pem) {
  // The BIO reads the caller's memory in place and gets an explicit length, so `pem` needs no
  // terminating zero but must outlive the BIO.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return nullptr;
  Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  // A readable key of another kind, such as an EC key, is turned away here, so callers test only
  // for null.
  if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) return nullptr;
  return key;
}

}  // namespace

// Three bytes become four characters; a tail of one or two bytes becomes two or three, without
// padding. The single byte 0x4D gives v = 0x4D0000, whose top two 6-bit groups are 19 and 16:
// "TQ".
std::string base64url_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts to unsigned char keep bytes from 0x80 up from being sign-extended, which would set
    // bits belonging to their neighbours.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 0x3F];
    out += kAlphabet[(v >> 12) & 0x3F];
    if (rest == 2) out += kAlphabet[(v >> 6) & 0x3F];
  }
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  // A last group of one character carries 6 bits, too few for a byte, so no encoded text has this
  // length.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  unsigned v = 0;
  int bits = 0;
  for (const char c : text) {
    const std::size_t at = kAlphabet.find(c);
    if (at == std::string_view::npos) return std::nullopt;
    // Bytes already written stay in the upper bits of `v` until shifted out; the 0xFF mask below
    // keeps them out of the result. For "TQ", v is 19 * 64 + 16 = 1232 with 12 bits held, and 1232
    // >> 4 gives back 0x4D.
    v = (v << 6) | static_cast<unsigned>(at);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((v >> bits) & 0xFF);
    }
  }
  return out;
}

std::string sign_rs256_jwt(const Json& claims, std::string_view private_key_pem) {
  const Key key = read_rsa_key(private_key_pem);
  if (!key) throw std::runtime_error("the private key is not an RSA key in PEM form");
  Json header = Json::object();
  header["alg"] = "RS256";
  header["typ"] = "JWT";
  const std::string signing_input = base64url_encode(header.dump()) + "." + base64url_encode(claims.dump());
  const Context context(EVP_MD_CTX_new());
  std::size_t length = 0;
  // With a null buffer the final call only reports the largest signature size, which sizes the
  // string for the second call.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSignUpdate(context.get(), signing_input.data(), signing_input.size()) != 1 ||
      EVP_DigestSignFinal(context.get(), nullptr, &length) != 1) {
    throw std::runtime_error("RS256 signing failed");
  }
  std::string signature(length, '\0');
  if (EVP_DigestSignFinal(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length) != 1) {
    throw std::runtime_error("RS256 signing failed");
  }
  // The second call stores the length actually written, which may be less than the size first
  // reported.
  signature.resize(length);
  return signing_input + "." + base64url_encode(signature);
}

std::optional<Json> verify_rs256_jwt(std::string_view token, std::string_view private_key_pem) {
  const std::size_t first = token.find('.');
  // A missing first dot is passed on as npos, so the next line needs to test only `second`. In
  // "a.b.c" the dots are at 1 and 3, and the claims part starts at 2 with length 1.
  const std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) return std::nullopt;
  const std::optional<std::string> header_text = base64url_decode(token.substr(0, first));
  const std::optional<std::string> claims_text = base64url_decode(token.substr(first + 1, second - first - 1));
  const std::optional<std::string> signature = base64url_decode(token.substr(second + 1));
  if (!header_text || !claims_text || !signature) return std::nullopt;
  JsonParseError error;
  const Json header = parse_outside_json(*header_text, error);
  // A header without "alg" yields the null default, which differs from "RS256" and so is refused
  // too.
  if (!header.is_object() || header.value("alg", Json()) != "RS256") return std::nullopt;
  Json claims = parse_outside_json(*claims_text, error);
  if (!claims.is_object()) return std::nullopt;
  const Key key = read_rsa_key(private_key_pem);
  const Context context(EVP_MD_CTX_new());
  if (!key || !context) return std::nullopt;
  // The signature covers the encoded text up to the second dot. Writing the parsed JSON out again
  // could change spacing or member order and fail a good token.
  const std::string_view signing_input = token.substr(0, second);
  if (EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestVerifyUpdate(context.get(), signing_input.data(), signing_input.size()) != 1 ||
      EVP_DigestVerifyFinal(context.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                            signature->size()) != 1) {
    return std::nullopt;
  }
  // The claims were parsed before the signature was checked, but they leave the function only
  // here, once it has verified.
  return claims;
}

}  // namespace base

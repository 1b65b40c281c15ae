/*
 * Decides whether package bytes held in memory may go on to installation, returning a failure code
 * at the first check that does not hold. VerifyPackageBytes runs the key, digest and signature
 * checks first and turns to the identity only when they pass, so on that path the archive and its
 * JSON are parsed only after the signature has matched the same bytes. The identity check unpacks
 * the first tar entry and hands its text to the JSON parser. Apart from Sha256Stream, which
 * carries a digest context between calls, nothing here keeps state.
 */
#include "updater/verify/package_verification.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include "updater/json/json_value.h"
#include "updater/policy/installation_settings.h"
#include "updater/policy/package_policy.h"

namespace ovelin::updater {
namespace {

VerifyResult Failed(std::string code, std::string detail = {}) { return {false, std::move(code), std::move(detail)}; }

std::optional<std::string> HexBytes(std::string_view hex) {
  // An odd digit would have no partner, and the loop below reads hex[i + 1] without a further
  // bounds check. Empty text is not an error here: it decodes to zero bytes, so callers must check
  // the length.
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = nibble(hex[i]);
    const int low = nibble(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // For "4f" the nibbles are 4 and 15, giving 4 * 16 + 15 = 79.
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

bool VerifyEd25519(std::string_view message, std::string_view signature, std::string_view key_hex) {
  const auto key = HexBytes(key_hex);
  if (!key || key->size() != 32 || signature.size() != kSignatureBytes) return false;
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char*>(key->data()), key->size());
  if (pkey == nullptr) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // Ed25519 hashes the message itself, so no digest is named and the whole message goes through
  // the one-shot EVP_DigestVerify. That call can return 0 or a negative number on failure, hence
  // the comparison with exactly 1. A null context stops the chain early, and EVP_MD_CTX_free
  // accepts null.
  bool ok = context != nullptr && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, pkey) == 1 &&
            EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                             reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(pkey);
  return ok;
}

std::optional<std::string> IdentityText(const JsonValue& document, std::string_view name) {
  auto text = AsString(FindMember(document, name));
  if (!text || text->size() > 127) return std::nullopt;
  for (const char c : *text) {
    // Bytes from 128 up are refused whether char is signed or not: they compare either as negative
    // or as above 126.
    if (c < 32 || c > 126) return std::nullopt;
  }
  return text;
}

}  // namespace

// Tests the form alone: the text must decode to 32 bytes. Whether OpenSSL accepts those bytes as a
// key shows only when a signature is verified.
bool IsSigningKeyConfigured(std::string_view key_hex) {
  const auto key = HexBytes(key_hex);
  return key && key->size() == 32;
}

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return LowerHex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string LowerHex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed. Byte
    // 0xE9 gives index 14, then 9, so "e9".
    text += kHex[static_cast<unsigned char>(c) >> 4];
    text += kHex[static_cast<unsigned char>(c) & 0xF];
  }
  return text;
}

std::optional<PackageIdentity> ParsePackageIdentity(std::string_view json_text) {
  const auto document = ParseJson(json_text, kUpdaterJsonLimits);
  if (!document || document->kind != JsonKind::Object) return std::nullopt;
  auto product = IdentityText(*document, "product");
  auto upgrade_code = IdentityText(*document, "upgrade_code");
  auto version = IdentityText(*document, "version");
  if (!product || !upgrade_code || !version) return std::nullopt;
  return PackageIdentity{*product, *upgrade_code, *version};
}

std::optional<PackageIdentity> ReadPackageIdentity(std::string_view package) {
  archive* reader = archive_read_new();
  archive_read_support_filter_gzip(reader);
  archive_read_support_format_tar(reader);
  std::optional<PackageIdentity> identity;
  archive_entry* entry = nullptr;
  if (archive_read_open_memory(reader, package.data(), package.size()) == ARCHIVE_OK &&
      archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
    const char* name = archive_entry_pathname(entry);
    const la_int64_t size = archive_entry_size(entry);
    // The name must match exactly, so "./package.json" is refused. The size comes from the archive
    // itself, so it is bounded before it decides how much memory to allocate.
    if (name != nullptr && std::string_view(name) == "package.json" && archive_entry_filetype(entry) == AE_IFREG &&
        size >= 0 && static_cast<std::size_t>(size) <= kPackageIdentityMaxBytes) {
      std::string text(static_cast<std::size_t>(size), '\0');
      // A short read or a negative error code differs from the declared size and leaves the
      // identity empty.
      if (archive_read_data(reader, text.data(), text.size()) == size) identity = ParsePackageIdentity(text);
    }
  }
  archive_read_free(reader);
  return identity;
}

// The header declares the context as void*, which spares its includers the OpenSSL headers; every
// use here has to cast it back.
Sha256Stream::Sha256Stream() : context_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr);
}

Sha256Stream::~Sha256Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void Sha256Stream::Add(std::string_view bytes) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), bytes.data(), bytes.size());
}

std::string Sha256Stream::FinishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Finalizing ends the digest, and OpenSSL needs a new init before the context can take more
  // bytes.
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &length);
  return LowerHex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

VerifyResult CheckPackageIdentity(std::string_view package, const AppVersion& target,
                                  const InstallationSettings& settings) {
  const auto identity = ReadPackageIdentity(package);
  // An identity that cannot be read is reported under the same code as a differing upgrade code.
  if (!identity || !SameGuidText(identity->upgrade_code, settings.upgrade_code)) {
    return Failed("msi_upgrade_code_mismatch");
  }
  const auto version = ParseVersionUtf8(identity->version);
  // Only equality passes: a correctly signed package of a newer version is refused just like an
  // older one.
  if (!version || *version != target) return Failed("msi_version_mismatch");
  return {true, {}, {}};
}

VerifyResult VerifyPackageSignature(std::string_view package, std::string_view signature,
                                    std::string_view expected_sha256, const InstallationSettings& settings) {
  if (!IsSigningKeyConfigured(settings.signing_public_key_hex)) return Failed("signer_pin_not_configured");
  // The comparison is case-sensitive and Sha256Hex writes lower case, so an expected digest in
  // capitals never matches.
  if (!expected_sha256.empty() && Sha256Hex(package) != expected_sha256) return Failed("sha256_mismatch");
  // A missing signature that the caller passes as empty text ends here, which keeps it apart from
  // a 64-byte signature that does not match.
  if (signature.size() != kSignatureBytes) return Failed("signer_unreadable");
  if (!VerifyEd25519(package, signature, settings.signing_public_key_hex)) return Failed("signature_invalid");
  return {true, {}, {}};
}

VerifyResult VerifyPackageBytes(std::string_view package, std::string_view signature,
                                std::string_view expected_sha256, const AppVersion& target,
                                const InstallationSettings& settings) {
  VerifyResult result = VerifyPackageSignature(package, signature, expected_sha256, settings);
  if (!result.verified) return result;
  return CheckPackageIdentity(package, target, settings);
}

}  // namespace ovelin::updater

/*
 * Turns a value into marked base64 text and back, with a fresh cipher context for each call.
 * seal() fills one buffer with nonce, ciphertext and tag and encodes it; open() undoes those steps
 * and gives up with nullopt at the first that fails, while seal() throws. Both must be given the
 * same associated text, which is authenticated but not stored in the result.
 */
#include "platform/data_protection/value_sealer.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/data_protection/key_vault.h"

namespace platform {

namespace {

constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

const unsigned char* bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

std::string base64(const std::vector<unsigned char>& data) {
  // Four characters for each started group of three bytes: 28 bytes give 4 * (30 / 3) = 40.
  // EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator.
  std::string out(4 * ((data.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(), static_cast<int>(data.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::optional<std::vector<unsigned char>> unbase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::vector<unsigned char> out(3 * text.size() / 4);
  const int written = EVP_DecodeBlock(out.data(), bytes(text), static_cast<int>(text.size()));
  if (written < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as decoded zero bytes, so these are taken off: 40 characters
  // ending in "==" decode to 30, of which 28 are data.
  std::size_t padding = 0;
  if (text.back() == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  out.resize(static_cast<std::size_t>(written) - padding);
  return out;
}

}  // namespace

ValueSealer::ValueSealer(base::Secret key) : key_(std::move(key)) {
  // The cipher reads 32 bytes from a bare pointer, so a shorter key would be read past its end.
  // The check uses key_ because the parameter has been moved from.
  if (key_.reveal().size() != kProtectionKeyBytes) throw std::invalid_argument("a sealing key is 32 bytes");
}

std::string ValueSealer::seal(std::string_view value, std::string_view associated) const {
  // GCM ciphertext is as long as the value: 5 bytes need 12 + 5 + 16 = 33.
  std::vector<unsigned char> out(kNonceBytes + value.size() + kTagBytes);
  if (RAND_bytes(out.data(), kNonceBytes) != 1) throw std::runtime_error("no random bytes for a nonce");
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  // The order matters: associated text goes in first, with a null output, and the tag exists only
  // after the final step.
  const bool sealed =
      context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(key_.reveal()), out.data()) == 1 &&
      EVP_EncryptUpdate(context.get(), nullptr, &length, bytes(associated), static_cast<int>(associated.size())) == 1 &&
      EVP_EncryptUpdate(context.get(), out.data() + kNonceBytes, &length, bytes(value), static_cast<int>(value.size())) == 1 &&
      EVP_EncryptFinal_ex(context.get(), out.data() + kNonceBytes + length, &length) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out.data() + kNonceBytes + value.size()) == 1;
  if (!sealed) throw std::runtime_error("the value could not be sealed");
  return std::string(kMarker) + base64(out);
}

std::optional<std::string> ValueSealer::open(std::string_view sealed, std::string_view associated) const {
  if (!isSealed(sealed)) return std::nullopt;
  const auto data = unbase64(sealed.substr(kMarker.size()));
  // 28 bytes is the sealed form of an empty value; anything shorter would make the subtraction
  // below wrap around.
  if (!data || data->size() < static_cast<std::size_t>(kNonceBytes + kTagBytes)) return std::nullopt;
  const std::size_t cipherBytes = data->size() - kNonceBytes - kTagBytes;
  std::string plain(cipherBytes, '\0');
  std::vector<unsigned char> tag(data->end() - kTagBytes, data->end());
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  // Decryption fills plain before the tag is checked in the final step, so plain may be returned
  // only once the whole chain has succeeded.
  const bool opened =
      context &&
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(key_.reveal()), data->data()) == 1 &&
      EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(associated), static_cast<int>(associated.size())) == 1 &&
      EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                        data->data() + kNonceBytes, static_cast<int>(cipherBytes)) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &length) == 1;
  if (!opened) return std::nullopt;
  return plain;
}

}  // namespace platform

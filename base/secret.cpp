#include "base/secret.h"

#include <array>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace base {

namespace {

using Digest = std::array<unsigned char, EVP_MAX_MD_SIZE>;

unsigned int sha256(std::string_view data, Digest& out) {
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &size, EVP_sha256(), nullptr) != 1) {
    return 0;
  }
  return size;
}

}  // namespace

bool constant_time_equal(std::string_view a, std::string_view b) {
  Digest da{};
  Digest db{};
  const unsigned int na = sha256(a, da);
  const unsigned int nb = sha256(b, db);
  if (na == 0 || na != nb) return false;  // hashing failed: never equal
  // Equal digests of SHA-256 stand for equal inputs; the final length check
  // costs nothing secret once the digests matched.
  return CRYPTO_memcmp(da.data(), db.data(), na) == 0 && a.size() == b.size();
}

Secret::Secret(Secret&& other) noexcept : value_(std::move(other.value_)) { other.wipe(); }

Secret& Secret::operator=(const Secret& other) {
  if (this != &other) {
    wipe();
    value_ = other.value_;
  }
  return *this;
}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    wipe();
    value_ = std::move(other.value_);
    other.wipe();
  }
  return *this;
}

Secret::~Secret() { wipe(); }

bool Secret::matches(std::string_view candidate) const {
  return constant_time_equal(value_, candidate);
}

void Secret::wipe() noexcept {
  // The whole buffer, not only the current contents: a moved or shortened
  // value may leave bytes behind its end.
  value_.resize(value_.capacity());
  OPENSSL_cleanse(value_.data(), value_.size());
  value_.clear();
}

}  // namespace base

// RS256 tokens as the JWT-bearer grant sends them: signed with a private
// key, verified with its public half, refused when anything was changed.
#include "base/jwt_rs256.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "base/json.h"

namespace {

std::string newRsaKeyPem() {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

TEST(Base64Url, EncodesWithoutPaddingAndDecodesBack) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {{"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8"}};
  for (const auto& row : cases) {
    EXPECT_EQ(base::base64url_encode(row.bytes), row.text);
    EXPECT_EQ(base::base64url_decode(row.text), row.bytes);
  }
  EXPECT_EQ(base::base64url_decode("Zm9v="), std::nullopt);
  EXPECT_EQ(base::base64url_decode("Z"), std::nullopt);
}

TEST(JwtRs256, VerifiesWithTheKeyItWasSignedWithAndNothingElse) {
  const std::string key = newRsaKeyPem();
  const base::Json claims = base::Json::parse(R"({"iss": "a@b.iam", "scope": "logging.write"})");
  const std::string token = base::sign_rs256_jwt(claims, key);
  const std::size_t dot = token.find('.');
  EXPECT_EQ(base::base64url_decode(token.substr(0, dot)), R"({"alg":"RS256","typ":"JWT"})");
  EXPECT_EQ(base::verify_rs256_jwt(token, key), claims);

  EXPECT_EQ(base::verify_rs256_jwt(token, newRsaKeyPem()), std::nullopt);
  const std::string otherClaims = base::base64url_encode(R"({"iss":"evil@b.iam","scope":"logging.write"})");
  const std::size_t second = token.find('.', dot + 1);
  EXPECT_EQ(base::verify_rs256_jwt(token.substr(0, dot + 1) + otherClaims + token.substr(second), key), std::nullopt);
  EXPECT_EQ(base::verify_rs256_jwt(token + ".x", key), std::nullopt);
  EXPECT_EQ(base::verify_rs256_jwt("not a token", key), std::nullopt);
}

TEST(JwtRs256, AKeyThatIsNotAnRsaPemIsRefusedWithoutQuotingIt) {
  try {
    base::sign_rs256_jwt(base::Json::object(), "-----BEGIN PRIVATE KEY-----\nSECRETBYTES\n-----END PRIVATE KEY-----\n");
    FAIL() << "signed with a broken key";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()).find("SECRETBYTES"), std::string::npos);
  }
}

}  // namespace

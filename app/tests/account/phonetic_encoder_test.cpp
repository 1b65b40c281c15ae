// The sound-alike keys: none for an empty word or one with nothing to
// pronounce, codes cut to six characters, the alternate when there is one.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/account/phonetic_encoder.h"

namespace app::test {
namespace {

TEST(PhoneticEncoderTest, TheKeysOfAWord) {
  EXPECT_EQ(PhoneticEncoder::encode(U""), PhoneticKeys{});
  EXPECT_EQ(PhoneticEncoder::encode(U"1234 -- !!"), PhoneticKeys{});
  // Smith and Schmidt meet in their codes.
  EXPECT_EQ(PhoneticEncoder::encode(U"Smith").alternates,
            std::set<std::string>{PhoneticEncoder::encode(U"Schmidt").primary});
  const PhoneticKeys longWord = PhoneticEncoder::encode(U"echocardiogram");
  EXPECT_EQ(longWord.primary.size(), 6u) << longWord.primary;
  for (const std::string& alternate : longWord.alternates) EXPECT_LE(alternate.size(), 6u);
  EXPECT_EQ(PhoneticEncoder::encode(U"SMITH"), PhoneticEncoder::encode(U"smith"));
  EXPECT_FALSE(PhoneticEncoder::encode(U"Schmidt").alternates.empty());
}

}  // namespace
}  // namespace app::test

#include "base/double_metaphone.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace base {
namespace {

struct Case {
  std::string_view word;
  std::string_view primary;
  std::string_view alternate;
};

TEST(DoubleMetaphone, CodesOfNamesWithKnownPronunciations) {
  const Case cases[] = {
      {"Smith", "SM0", "XMT"},     // initial S before M; TH as theta
      {"Schmidt", "XMT", "SMT"},   // German SCH before a consonant
      {"Xavier", "SF", "SFR"},     // initial X; French final -IER
      {"Caesar", "SSR", ""},       // Latin initial CAESAR
      {"Michael", "MKL", "MXL"},   // CHAE
      {"Gallegos", "KLKS", "KKS"},  // Spanish -LL-
      {"Thumb", "0M", "TM"},       // -MB at the end swallows the B
      {"Jose", "HS", ""},          // Spanish J at the word's end
      {"Knight", "NT", ""},        // silent initial K; GH after a vowel
      {"Wright", "RT", ""},        // silent initial W
      {"Philip", "FLP", ""},       // PH
      {"Samar", "SMR", ""},
      {"summer", "SMR", ""},
      {"Ximena", "SMN", ""},
      {"Campbell", "KMPL", ""},    // PB
      {"Tagliaro", "TKLR", "TLR"},  // Italian GLI
      {"Zhao", "J", ""},
      {"Filipowicz", "FLPT", "FLPF"},  // Polish -WICZ
      {"", "", ""},
      {"12345", "", ""},
      {"-'", "", ""},
  };
  for (const Case& c : cases) {
    const MetaphoneCodes codes = double_metaphone(c.word);
    EXPECT_EQ(codes.primary, c.primary) << c.word;
    EXPECT_EQ(codes.alternate, c.alternate) << c.word;
  }
}

TEST(DoubleMetaphone, MaximumLengthCutsBothCodes) {
  EXPECT_EQ(double_metaphone("Schwarzenegger", 4), (MetaphoneCodes{"XRSN", "XFRT"}));
  const MetaphoneCodes six = double_metaphone("Schwarzenegger", 6);
  EXPECT_EQ(six.primary.substr(0, 4), "XRSN");
  EXPECT_LE(six.primary.size(), 6u);
  EXPECT_GT(six.primary.size(), 4u);
  EXPECT_EQ(double_metaphone("Samar", 0), MetaphoneCodes{});
  EXPECT_EQ(double_metaphone("Samar", 1), (MetaphoneCodes{"S", ""}));
}

TEST(DoubleMetaphone, LetterCaseNeverChangesTheCodes) {
  const std::string_view groups[][4] = {
      {"smith", "SMITH", "Smith", "sMiTh"},
      {"o'brien-smith", "O'BRIEN-SMITH", "O'Brien-Smith", "o'Brien-smith"},
      {"\u00f1u\u00f1ez", "\u00d1U\u00d1EZ", "\u00d1u\u00f1ez", "\u00f1U\u00d1eZ"},
      {"fran\u00e7ois", "FRAN\u00c7OIS", "Fran\u00e7ois", "fRAN\u00c7ois"},
      {"\u00fcnal", "\u00dcNAL", "\u00dcnal", "\u00fcNAL"},
  };
  for (const auto& group : groups) {
    const MetaphoneCodes first = double_metaphone(group[0]);
    EXPECT_FALSE(first.primary.empty()) << group[0];
    for (std::string_view variant : group) EXPECT_EQ(double_metaphone(variant), first) << variant;
  }
  // Ç and Ñ are pronounced, other letters outside A-Z are passed over.
  EXPECT_EQ(double_metaphone("\u00e7a").primary, "S");
  EXPECT_EQ(double_metaphone("\u00f1a").primary, "N");
  EXPECT_EQ(double_metaphone("\u00fcnal").primary, "NL");
}

TEST(DoubleMetaphone, AnyInputGivesBoundedCodesFromTheCodeAlphabet) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> length(0, 24);
  std::uniform_int_distribution<int> byte(0, 255);
  const std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz'-";
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  const std::string_view alphabet = "0AFHJKLMNPRSTX";
  for (int round = 0; round < 20000; ++round) {
    std::string word;
    const int n = length(random);
    for (int i = 0; i < n; ++i) {
      // Half the words are raw bytes (ill-formed UTF-8 included), half are
      // letter soup that walks the rules.
      word.push_back(round % 2 == 0 ? static_cast<char>(byte(random)) : letters[letter(random)]);
    }
    const std::size_t max_length = static_cast<std::size_t>(round % 8);
    MetaphoneCodes codes;
    ASSERT_NO_THROW(codes = double_metaphone(word, max_length));
    EXPECT_LE(codes.primary.size(), max_length);
    EXPECT_LE(codes.alternate.size(), max_length);
    if (!codes.alternate.empty()) {
      EXPECT_NE(codes.alternate, codes.primary);
    }
    for (char c : codes.primary + codes.alternate) {
      ASSERT_NE(alphabet.find(c), std::string_view::npos) << "'" << c << "' from " << word;
    }
  }
}

}  // namespace
}  // namespace base

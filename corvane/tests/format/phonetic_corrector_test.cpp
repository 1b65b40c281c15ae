#include "corvane/format/phonetic_corrector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/log.h"

namespace corvane {
namespace {

using Buckets = std::map<std::string, std::vector<std::string>>;

// A stand-in for Double Metaphone: the word's letters upper-cased with vowels
// dropped as the primary code, and its first letter as the alternate code
// for words longer than three letters. Case-blind, like the real encoder.
std::pair<std::string, std::string> fake_codes(std::string_view word) {
  std::string primary;
  for (char c : word) {
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (std::isalpha(static_cast<unsigned char>(up)) && std::string_view("AEIOU").find(up) == std::string_view::npos) {
      primary.push_back(up);
    }
  }
  std::string alternate;
  if (word.size() > 3) alternate = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(word[0]))));
  return {primary, alternate};
}

class PhoneticCorrectorTest : public ::testing::Test {
 protected:
  std::vector<std::string> lines() const { return logs.messages("corvane.phonetic"); }

  PhoneticIndex index;
  PhoneticCorrector corrector{index, fake_codes};
  base::log::Capture logs;
};

TEST_F(PhoneticCorrectorTest, OneTermIsStoredTrimmedAndFiledUnderItsCodes) {
  corrector.replace_terms({"  Samar "});
  EXPECT_EQ(index.valid_terms, std::set<std::string>{"samar"});
  EXPECT_EQ(index.personal_terms, std::set<std::string>{"samar"});
  EXPECT_EQ(index.canonical_forms, (std::map<std::string, std::string>{{"samar", "Samar"}}));
  EXPECT_EQ(index.metaphone_to_terms, (Buckets{{"SMR", {"Samar"}}, {"S", {"Samar"}}}));
  EXPECT_EQ(index.term_count, 1);
  EXPECT_EQ(corrector.stats().terms_received, 1);
  EXPECT_EQ(corrector.stats().terms_unique, 1);
  EXPECT_EQ(lines(), std::vector<std::string>{
                         "Added 1 personal dictionary terms to phonetic index (total=1, received=1, codes=2)"});
}

TEST_F(PhoneticCorrectorTest, ANewCasingRecasesTheTermInPlace) {
  corrector.replace_terms({"Samar", "Sumo"});
  logs.clear();
  corrector.replace_terms({"SAMAR", "Sumo"});
  EXPECT_EQ(index.canonical_forms["samar"], "SAMAR");
  EXPECT_EQ(index.metaphone_to_terms, (Buckets{{"SMR", {"SAMAR"}}, {"S", {"SAMAR", "Sumo"}}, {"SM", {"Sumo"}}}));
  EXPECT_EQ(index.term_count, 2);
  EXPECT_EQ(corrector.stats().terms_received, 4);
  EXPECT_EQ(lines(), std::vector<std::string>{"Refreshed casing for 1 personal terms in phonetic index"});
}

TEST_F(PhoneticCorrectorTest, AnEmptyPushRemovesEveryTerm) {
  corrector.replace_terms({"Samar"});
  logs.clear();
  corrector.replace_terms({});
  EXPECT_TRUE(index.valid_terms.empty());
  EXPECT_TRUE(index.personal_terms.empty());
  EXPECT_TRUE(index.canonical_forms.empty());
  EXPECT_TRUE(index.metaphone_to_terms.empty());
  EXPECT_EQ(index.term_count, 0);
  EXPECT_EQ(corrector.stats().terms_unique, 0);
  EXPECT_EQ(lines(), std::vector<std::string>{"Removed 1 stale personal terms from phonetic index (total=0)"});
}

TEST_F(PhoneticCorrectorTest, TermsThatCannotBePronouncedAreMatchedOnlyExactly) {
  corrector.replace_terms({" Lp(a) ", "T&A", "A/P", "O'Brien-Smith", "it\u2019s fine"});
  EXPECT_EQ(index.canonical_forms["lp(a)"], "Lp(a)");
  EXPECT_EQ(index.term_count, 5);
  for (const auto& [code, bucket] : index.metaphone_to_terms) {
    for (const auto& term : bucket) {
      EXPECT_TRUE(term == "O'Brien-Smith" || term == "it\u2019s fine") << code << " " << term;
    }
  }
  EXPECT_EQ(corrector.snapshot_personal_term_words(),
            (std::vector<std::string>{"a/p", "fine", "it\u2019s", "lp(a)", "o'brien-smith", "t&a"}));
}

TEST_F(PhoneticCorrectorTest, PhoneticTargets) {
  const std::set<std::string> excluded = {"copd"};
  struct Case {
    const char* term;
    bool target;
  };
  const Case cases[] = {
      {"Samar", true},       {"COPD", false},     {"T&A", false},   {"Lp(a)", false},
      {"ACE inhibitor", true}, {"a\tb", false},   {"a\u00a0b", false}, {"O'Neil", true},
      {"x-ray 2", true},     {"Ünal", true},      {"e.g", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PhoneticCorrector::is_phonetic_target(c.term, excluded), c.target) << c.term;
  }
}

TEST_F(PhoneticCorrectorTest, ATermNewlyExcludedLeavesTheBucketsOnly) {
  corrector.replace_terms({"Copd"});
  ASSERT_FALSE(index.metaphone_to_terms.empty());
  logs.clear();
  corrector.replace_terms({"Copd"}, {"copd"});
  EXPECT_TRUE(index.metaphone_to_terms.empty());
  EXPECT_EQ(index.canonical_forms["copd"], "Copd");
  EXPECT_EQ(lines(), std::vector<std::string>{"Excluded 1 acronym-like personal terms from phonetic matching"});

  // Demotion only removes: without the mark it does not come back ...
  corrector.replace_terms({"Copd"});
  EXPECT_TRUE(index.metaphone_to_terms.empty());
  // ... until a push without it and one with it.
  corrector.replace_terms({});
  corrector.replace_terms({"Copd"});
  EXPECT_FALSE(index.metaphone_to_terms.empty());
}

TEST_F(PhoneticCorrectorTest, ANonTargetInNoBucketIsNotCountedAsDemoted) {
  corrector.replace_terms({"T&A"});
  logs.clear();
  corrector.replace_terms({"T&A"}, {"t&a"});
  EXPECT_TRUE(lines().empty());
}

TEST_F(PhoneticCorrectorTest, SharedBucketsKeepPushOrderAndEmptyOnesGo) {
  corrector.replace_terms({"Samar", "Somar"});
  EXPECT_EQ(index.metaphone_to_terms["SMR"], (std::vector<std::string>{"Samar", "Somar"}));
  corrector.replace_terms({"Somar"});
  EXPECT_EQ(index.metaphone_to_terms["SMR"], std::vector<std::string>{"Somar"});
  corrector.replace_terms({});
  EXPECT_FALSE(index.metaphone_to_terms.contains("SMR"));
}

TEST_F(PhoneticCorrectorTest, TwoSpellingsOfANewKeyStoreTheFirstThenWalkInOrder) {
  corrector.replace_terms({"Samar", "SAMAR"});
  EXPECT_EQ(index.canonical_forms["samar"], "Samar");
  EXPECT_EQ(index.term_count, 1);
  logs.clear();
  corrector.replace_terms({"Samar", "SAMAR"});
  EXPECT_EQ(index.canonical_forms["samar"], "SAMAR");
  EXPECT_EQ(lines(), std::vector<std::string>{"Refreshed casing for 1 personal terms in phonetic index"});
}

TEST_F(PhoneticCorrectorTest, MultiWordTermsAreOneKeyFiledUnderEveryWord) {
  corrector.replace_terms({"Ace Inhibitor", "", "   "});
  EXPECT_EQ(index.term_count, 1);
  EXPECT_EQ(corrector.stats().terms_received, 1);
  EXPECT_EQ(index.metaphone_to_terms,
            (Buckets{{"C", {"Ace Inhibitor"}}, {"NHBTR", {"Ace Inhibitor"}}, {"I", {"Ace Inhibitor"}}}));
  EXPECT_EQ(corrector.snapshot_personal_term_words(), (std::vector<std::string>{"ace", "inhibitor"}));
}

TEST_F(PhoneticCorrectorTest, WithoutAnEncoderTermsAreStillMatchedExactly) {
  PhoneticIndex plain_index;
  PhoneticCorrector plain(plain_index);
  plain.replace_terms({"Samar"});
  EXPECT_EQ(plain_index.term_count, 1);
  EXPECT_TRUE(plain_index.metaphone_to_terms.empty());
  EXPECT_EQ(plain.snapshot_personal_term_words(), std::vector<std::string>{"samar"});
}

TEST_F(PhoneticCorrectorTest, AddTermsKeepsAKnownKeyAsItIs) {
  corrector.add_terms({"Samar"});
  corrector.add_terms({"SAMAR"}, {"samar"});
  EXPECT_EQ(index.canonical_forms["samar"], "Samar");
  EXPECT_EQ(index.term_count, 1);
  EXPECT_EQ(corrector.stats().terms_received, 2);
  EXPECT_FALSE(index.metaphone_to_terms.empty());
}

}  // namespace
}  // namespace corvane

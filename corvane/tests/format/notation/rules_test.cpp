#include "corvane/format/notation/rules.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "corvane/format/notation/gate.h"
#include "corvane/format/notation/gleason.h"
#include "corvane/format/notation/rads.h"
#include "corvane/format/notation/seam.h"
#include "corvane/format/notation/spelled_codes.h"
#include "corvane/format/notation/tnm.h"
#include "corvane/tests/format/notation/notation_test_text.h"

namespace corvane::notation {
namespace {

using test::expect_in_text_rows;
using test::Row;
using test::run;
using test::u32;
using test::u8;

TEST(ClinicalNotationPass, EachRuleRewritesItsOwnSpans) {
  const Row rows[] = {
      {"", ""},
      {"no notation in this sentence", "no notation in this sentence"},
      {"c T 4 d c N 3 M 1, gleason 3 plus 4, by rads 4 a", "cT4d cN3 M1, Gleason 3+4=7, BI-RADS 4A"},
      {"ypT1aN0M0, Gleason 3+4=7, BI-RADS 4A", "ypT1aN0M0, Gleason 3+4=7, BI-RADS 4A"},
      {"T2 weighted images", "T2 weighted images"},
      {"PT. 2 PN1A and gleason score of 4 + 4 equals 9", "pT2 pN1a and gleason score of 4 + 4 equals 9"},
      // A refused span is consumed: "T2 N0" inside it would be a stage on
      // its own, but it is not searched again in the same pass.
      {"free p T2 N0", "free p T2 N0"},
      {"free y p T2 N1", "free y p T2 N1"},
      {"so p T2 N0", "so pT2N0"},
  };
  expect_in_text_rows(normalize_clinical_notation, rows);
}

TEST(ClinicalNotationPass, TheRuleTableUsesTheGrammarsOwnPatterns) {
  const auto& rules = notation_rules();
  EXPECT_EQ(&rules[0].pattern, &tnm::in_text_pattern());
  EXPECT_EQ(&rules[1].pattern, &rads::in_text_pattern());
  EXPECT_EQ(&rules[2].pattern, &gleason::in_text_pattern());
  EXPECT_EQ(rules[0].replacer, &tnm::replace_match);
  EXPECT_EQ(rules[1].replacer, &rads::replace_match);
  EXPECT_EQ(rules[2].replacer, &gleason::replace_match);
}

// Codes as dictated and as they must come out, each independent of what
// stands around it in the generated text below. None opens with a lone
// letter a to c: after a stage and a blank it would be read as the stage's
// sub-category ("T1 N0 c T 4" takes the c).
const Row kCodes[] = {
    {"CT 4D CN3M1", "cT4d cN3 M1"},
    {"pT2c N0", "pT2c N0"},
    {"YPT1A, N0", "ypT1aN0"},
    {"PT. 2 PN1A", "pT2 pN1a"},
    {"pT1, pN0, cM0", "pT1 pN0 cM0"},
    {"T2b, N2c, M1a", "T2bN2cM1a"},
    {"tis N0 m0", "TisN0M0"},
    {"T1 N1 (SN)", "T1N1(sn)"},
    {"T1 N0 M0 (I+)", "T1N0M0(i+)"},
    {"PT2CN0M0", "pT2 cN0 M0"},
    {"T2 c N0", "T2 c N0"},
    {"T3d N0", "T3d N0"},
    {"free T4 N0", "free T4 N0"},
    {"ypT1aN0M0", "ypT1aN0M0"},
    {"bi rads 4a", "BI-RADS 4A"},
    {"Bi-Rads category 0", "BI-RADS Category 0"},
    {"lung rads 4as", "Lung-RADS 4AS"},
    {"thy rads 4", "TI-RADS 4"},
    {"by rads 9", "BI-RADS 9"},
    {"bi-rads", "BI-RADS"},
    {"BI-RADS Category 4A", "BI-RADS Category 4A"},
    {"lung rads 4 as", "Lung-RADS 4 as"},
    {"Gleason 3 plus 4", "Gleason 3+4=7"},
    {"GLEASON SCORE OF 3 plus 4", "Gleason score of 3+4=7"},
    {"Gleason 4 plus 4 equals 9", "Gleason 4 plus 4 equals 9"},
    {"Gleason 3 plus 4 is 2 of 12 cores", "Gleason 3+4=7 is 2 of 12 cores"},
    {"Gleason 3+4=7", "Gleason 3+4=7"},
};

// Ordinary dictation, with words that come close to a code but are none.
const char* const kProse[] = {
    "patient", "with",  "history", "of",     "left",    "breast", "lesion", "noted",
    "on",      "imaging", "review", "today", "and",     "the",    "biopsy", "showed",
    "carcinoma", "margins", "clear", "follow", "up",    "in",     "weeks",  "stage",
    "size 3.5 cm", "T2 weighted images", "delivered by rads", "at 2 m 0", "gleason pattern",
    "free text", "T4 level", "cores", "oh", "bee", "Müller", "café", "x",
};

const char* const kSeparators[] = {" ", " ", " ", ", ", ". ", "\n", "; ", "\t"};

TEST(ClinicalNotationPass, GeneratedDictationChangesOnlyInsideCodesAndIsStable) {
  std::mt19937 random(20240521);
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  for (int round = 0; round < 300; ++round) {
    std::string dictated;
    std::string expected;
    const std::size_t pieces = 1 + pick(24);
    for (std::size_t i = 0; i < pieces; ++i) {
      if (i > 0) {
        const char* sep = kSeparators[pick(std::size(kSeparators))];
        dictated += sep;
        expected += sep;
      }
      if (pick(3) == 0) {
        const Row& code = kCodes[pick(std::size(kCodes))];
        dictated += code.input;
        expected += code.expected;
      } else {
        const char* word = kProse[pick(std::size(kProse))];
        dictated += word;
        expected += word;
      }
    }
    const std::string once = run(normalize_clinical_notation, dictated);
    ASSERT_EQ(once, expected) << dictated;
    ASSERT_EQ(run(normalize_clinical_notation, once), once) << dictated;
  }
}

// A run of 100,000 blanks, commas or tabs after the start of each grammar
// (and a closing component after it) once made the TNM pattern exceed the
// matcher's limits; every pattern of the package must take it.
TEST(ClinicalNotationPass, LongRunsAndLongTextsPassEveryPattern) {
  std::vector<std::u32string> texts;
  for (const char* head : {"T", "pT2", "gleason", "bi rads"}) {
    for (const char32_t filler : {U' ', U',', U'\t'}) {
      for (const char* end : {"", "N0", "4", "x"}) {
        texts.push_back(u32(head) + std::u32string(100'000, filler) + u32(end));
      }
    }
  }
  std::string ordinary;
  while (ordinary.size() < 1'000'000) {
    for (const char* word : kProse) {
      ordinary += word;
      ordinary += ' ';
    }
  }
  texts.push_back(u32(ordinary));
  for (const std::u32string& text : texts) {
    const std::string label = u8(text.substr(0, 12));
    std::u32string normalized;
    ASSERT_NO_THROW(normalized = normalize_clinical_notation(text)) << label;
    EXPECT_EQ(normalize_clinical_notation(normalized), normalized) << label;
    EXPECT_NO_THROW({
      (void)tnm::normalize_tnm(text);
      (void)rads::normalize_rads(text);
      (void)gleason::normalize_gleason(text);
      (void)validate_notation_candidate("tnm", text);
      (void)validate_notation_candidate("rads", text);
      (void)validate_notation_candidate("gleason", text);
      (void)tnm::starts_with_lowercase_notation(text);
      (void)tnm::ends_with_open_t_fragment(text);
      (void)find_spelled_code_suspects(text);
      (void)apply_seam_normalization(text, U"N0 M0");
      (void)apply_seam_normalization(U"staged pT2", text);
    }) << label;
  }
  // Only a run that a closing component ends can become a code, and only
  // where the grammar allows the filler: never after T, whose category must
  // follow at once.
  EXPECT_EQ(texts.back(), normalize_clinical_notation(texts.back()));
  EXPECT_EQ(u8(normalize_clinical_notation(u32("pT2") + std::u32string(100'000, U',') + U"N0")), "pT2N0");
  const std::u32string t_run = U"T" + std::u32string(100'000, U' ') + U"2 N0";
  EXPECT_EQ(normalize_clinical_notation(t_run), U"T2N0");
}

}  // namespace
}  // namespace corvane::notation

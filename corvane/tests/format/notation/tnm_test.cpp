#include "corvane/format/notation/tnm.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf.h"
#include "corvane/format/notation/rules.h"
#include "corvane/tests/format/notation/notation_test_text.h"

namespace corvane::notation {
namespace {

using test::expect_in_text_rows;
using test::expect_rows;
using test::Row;

// Through replace_match: the TNM pass alone and the combined pass agree,
// since no row holds a *-RADS or Gleason mention.
TEST(TnmInText, RewritesLegalStagesAndLeavesTheRestAsDictated) {
  const Row rows[] = {
      // Fragmented and mis-cased stages.
      {"c T 4 d c N 3 M 1", "cT4d cN3 M1"},
      {"CT 4D CN3M1", "cT4d cN3 M1"},
      {"YPT1A, N0", "ypT1aN0"},
      {"PT. 2 PN1A", "pT2 pN1a"},
      {"pT1, pN0, cM0", "pT1 pN0 cM0"},
      {"T2b, N2c, M1a", "T2bN2cM1a"},
      {"tis N0 m0", "TisN0M0"},
      {"y p T2 N1", "ypT2N1"},
      {"r cT2 N0", "rcT2N0"},
      {"T1 N1 (SN)", "T1N1(sn)"},
      {"T1 N0 M1c 2", "T1N0M1c2"},
      {"T1 N0 M0 (I+)", "T1N0M0(i+)"},
      // The c between two components.
      {"PT2CN0M0", "pT2 cN0 M0"},
      // Spaced, the c stays T's; glued output would read back as N's prefix,
      // so the space stays and the stage is stable under a second pass.
      {"pT2c N0", "pT2c N0"},
      {"PT2c  N0 M0", "pT2c N0M0"},
      {"T2 cN0", "T2 cN0"},
      {"T2c N0", "T2cN0"},
      {"T2 CN1CM0", "T2 cN1cM0"},
      {"T2 c pN0", "T2c pN0"},
      {"T2 c N0", "T2 c N0"},
      // Never a stage.
      {"T2 weighted", "T2 weighted"},
      {"CT 1 m 1", "CT 1 m 1"},
      {"at 2 m 0", "at 2 m 0"},
      {"free T4 N0", "free T4 N0"},
      {"TOTAL T3 N1", "TOTAL T3 N1"},
      {"carefree T4 N0", "carefree T4N0"},
      // An illegal component refuses the whole span.
      {"T3d N0", "T3d N0"},
      {"T0a N0", "T0a N0"},
      {"T2mi N0", "T2mi N0"},
      {"T1 N2mi", "T1 N2mi"},
      {"T1 N0 M0a", "T1 N0 M0a"},
      {"T1 N0 M1a1", "T1 N0 M1a1"},
      {"T1 N0 M1(i+)", "T1 N0 M1(i+)"},
      {"T1 N0 M1c1(i+)", "T1 N0 M1c1(i+)"},
      {"T1 N0cM0", "T1 N0cM0"},
      {"TisCN0", "TisCN0"},
      // Limits of the pattern.
      {"T X N0", "T X N0"},
      {"T is N0", "T is N0"},
      {"T 1 N0", "T1N0"},
      {"T. 1 N0", "T1N0"},
      {"T1 N 0", "T1N0"},
      {"T1 N0 M 1", "T1N0M1"},
      {"T1, N0; M0", "T1N0; M0"},
      {"aT2 N0", "aT2 N0"},
      // Canonical stages pass unchanged.
      {"pT1 pN0(sn) cM0(i+)", "pT1 pN0(sn) cM0(i+)"},
      {"ypT1aN0M0", "ypT1aN0M0"},
      {"T2N1cM0", "T2N1cM0"},
      {"T2 pN1cM0", "T2 pN1cM0"},
      // The laboratory word is read across a line feed just before the span,
      // as the end anchor of the word test allows, and only as a whole word
      // directly before the blanks.
      {"free \nT4 N0", "free \nT4 N0"},
      {"free,T4 N0", "free,T4N0"},
      {"free\tT4 N0 and total T1 N0, then T2 N1", "free\tT4 N0 and total T1 N0, then T2N1"},
  };
  expect_in_text_rows(tnm::normalize_tnm, rows);
}

// The formatter's pass skips a text without the gate, so the gate must be
// found wherever the span pattern matches: every prefix, spaced or glued,
// every category form, after every kind of character a span may follow.
TEST(TnmInText, TheGateIsFoundWhereverTheSpanPatternMatches) {
  const std::u32string befores[] = {U"", U" ", U"(", U",", U"\n", U"\u00e9 ", U"ab "};
  const std::u32string prefixes[] = {U"", U"c", U"p", U"r", U"yc", U"yp", U"rc", U"rp", U"y c", U"R P", U"C ", U"yp\t"};
  const std::u32string stages[] = {U"T1", U"t4d", U"Tis", U"TIS", U"TX", U"tx", U"T 1", U"T. 2", U"T .3", U"T\t0",
                                   U"T1 N0", U"T2N1M0", U"T3 N2 M1"};
  const std::u32string afters[] = {U"", U" N0", U".", U" weighted"};
  int matched = 0;
  for (const auto& before : befores) {
    for (const auto& prefix : prefixes) {
      for (const auto& stage : stages) {
        for (const auto& after : afters) {
          const std::u32string text = before + prefix + stage + after;
          if (!tnm::in_text_pattern().contains(text)) continue;
          ++matched;
          EXPECT_TRUE(tnm::in_text_gate().contains(text)) << base::u32_to_utf8(text);
        }
      }
    }
  }
  EXPECT_GT(matched, 0);
  // Prose without a stage's T has no gate, so the pass costs one search.
  EXPECT_FALSE(tnm::in_text_gate().contains(U"the patient reports chest pain after meals, 2 weeks ago"));
}

TEST(TnmValidator, AcceptsExactlyOneLegalStage) {
  const Row rows[] = {
      {"  pT1 pN0(sn) cM0(i+) ", "pT1 pN0(sn) cM0(i+)"},
      {"A T2 N0", "aT2N0"},
      {"pT2 N0 M0", "pT2N0M0"},
      {"T2", "<absent>"},
      {"T2 c N0", "<absent>"},
      {"T2N0 extra", "<absent>"},
      {"pT2 N0.", "<absent>"},
      {"", "<absent>"},
      // The laboratory guard belongs to the in-text replacer only.
      {"free T4 N0", "<absent>"},
      {"T3d N0", "<absent>"},
  };
  expect_rows(tnm::canonical_tnm, rows);
}

TEST(TnmPredicates, LowercaseOpeningAndOpenTFragment) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case lowercase_openings[] = {
      {"ypT1aN0M0 noted", true}, {"  (pT2N0)", true},      {"pT2 pN1 cM0", true},
      {"PT2 pN1 cM0", false},    {"T2N0", false},          {"pT2 weighted", false},
      {"", false},               {"pT2 N0 mentioned", false},  // not yet canonical: capitalisation may touch it
  };
  for (const Case& c : lowercase_openings) {
    EXPECT_EQ(tnm::starts_with_lowercase_notation(test::u32(c.text)), c.expected) << c.text;
  }
  const Case open_fragments[] = {
      {"the stage is PT.", true}, {"pT2. ", true}, {"T2a.\t", true}, {"Pt.", true}, {"pT2.\n", true},
      {"cat.", false},            {"pT2 N0.", false}, {"PT", false}, {"PT. more", false},
  };
  for (const Case& c : open_fragments) {
    EXPECT_EQ(tnm::ends_with_open_t_fragment(test::u32(c.text)), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace corvane::notation

/*
 * Exercises the Gleason grammar from two sides: normalize_gleason, which rewrites mentions inside
 * running text, and canonical_gleason, which takes one whole candidate and gives its code or
 * nothing. The in-text pass accepts the spoken "plus" and leaves what it refuses as dictated,
 * while the validator wants the written "+".
 */
#include "corvane/format/notation/gleason.h"

#include <gtest/gtest.h>

#include "corvane/format/notation/rules.h"
#include "corvane/tests/format/notation/notation_test_text.h"

namespace corvane::notation {
namespace {

using test::expect_in_text_rows;
using test::expect_rows;
using test::Row;
using test::run;

TEST(GleasonInText, ComputesTheSumAndNeverOverrulesADictatedTotal) {
  // The word before a disagreeing number decides the result. After "equals" or "=" it is a total,
  // so "4 plus 4 equals 9" stays whole. After "is" it may be a count, as in "is 2 of 12 cores", so
  // the score is still written and the number stays behind it.
  const Row rows[] = {
      {"Gleason 3 plus 4", "Gleason 3+4=7"},
      {"GLEASON SCORE OF 3 plus 4", "Gleason score of 3+4=7"},
      {"gleason grade 4 + 3 = 7", "Gleason grade 4+3=7"},
      {"gleason  3  plus  4", "Gleason 3+4=7"},
      {"gleason  \tgrade 2 plus 2", "Gleason grade 2+2=4"},
      // Agreeing totals are absorbed.
      {"Gleason score 3 plus 4 equal 7", "Gleason score 3+4=7"},
      {"Gleason 5 plus 5 equals 10", "Gleason 5+5=10"},
      {"Gleason 3 plus 4 is 7 in all cores", "Gleason 3+4=7 in all cores"},
      {"Gleason 3 plus 4 = 07", "Gleason 3+4=7"},
      // Disagreeing totals.
      {"Gleason 4 plus 4 equals 9", "Gleason 4 plus 4 equals 9"},
      {"Gleason 3 plus 4=8", "Gleason 3 plus 4=8"},
      {"Gleason 3 plus 4 is 2 of 12 cores", "Gleason 3+4=7 is 2 of 12 cores"},
      {"Gleason 3 plus 4 is 12", "Gleason 3+4=7 is 12"},
      {"Gleason 3 plus 4 IS  2", "Gleason 3+4=7 IS  2"},
      // A total of three digits is not taken.
      {"Gleason 3 plus 4 = 777", "Gleason 3+4=7 = 777"},
      // Out of grammar.
      {"Gleason 3 plus 6", "Gleason 3 plus 6"},
      {"Gleason 3 plus 45", "Gleason 3 plus 45"},
      {"Gleason 3\nplus 4", "Gleason 3\nplus 4"},
      {"3 plus 4", "3 plus 4"},
      // Canonical scores pass unchanged.
      {"Gleason 3+4=7", "Gleason 3+4=7"},
      {"Gleason score of 4+3=7", "Gleason score of 4+3=7"},
      {"Gleason 3+4=7 is 2 of 12 cores", "Gleason 3+4=7 is 2 of 12 cores"},
  };
  expect_in_text_rows(gleason::normalize_gleason, rows);
}

TEST(GleasonInText, ReadsATotalInAnyScriptsDigits) {
  // \d follows Unicode: Arabic-Indic seven and Devanagari eight.
  EXPECT_EQ(run(gleason::normalize_gleason, "Gleason 3 plus 4 = \u0667"), "Gleason 3+4=7");
  // The eight contradicts 3+4=7, so the unchanged text shows that the digit's value was read and
  // compared.
  EXPECT_EQ(run(gleason::normalize_gleason, "Gleason 3 plus 4 = \u096E"), "Gleason 3 plus 4 = \u096E");
  // Mathematical double-struck seven: the second of several runs of ten side by side.
  EXPECT_EQ(run(gleason::normalize_gleason, "Gleason 3 plus 4 = \U0001D7DF"), "Gleason 3+4=7");
}

TEST(GleasonValidator, AcceptsOnlyTheWrittenForm) {
  // The candidate must be the code from end to end, apart from blanks around it: a trailing period
  // is refused. A missing sum is filled in, and a written one must agree by value, so "=07" passes
  // and "=8" does not.
  const Row rows[] = {
      {"Gleason 3+4=7", "Gleason 3+4=7"},
      {" gleason score of 3+4 ", "Gleason score of 3+4=7"},
      {"GLEASON\tSCORE 4+5", "Gleason score 4+5=9"},
      {"Gleason 3+4=07", "Gleason 3+4=7"},
      {"gleason\ngrade 1+1", "Gleason grade 1+1=2"},
      {"Gleason 3+4=8", "<absent>"},
      {"Gleason 3 + 4", "<absent>"},
      {"Gleason 3 plus 4", "<absent>"},
      {"Gleason 3+4 is 7", "<absent>"},
      {"3+4=7", "<absent>"},
      {"Gleason 6+1", "<absent>"},
      {"Gleason 3+4=7.", "<absent>"},
      {"", "<absent>"},
  };
  expect_rows(gleason::canonical_gleason, rows);
}

}  // namespace
}  // namespace corvane::notation

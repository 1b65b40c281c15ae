/*
 * Exercises the RADS grammar through normalize_rads, which rewrites mentions inside running text,
 * and canonical_rads, which judges one whole candidate. Both write the family name in its
 * canonical form, but they part on an illegal category: the text pass keeps it behind the name,
 * the validator returns nothing.
 */
#include "corvane/format/notation/rads.h"

#include <gtest/gtest.h>

#include "corvane/format/notation/rules.h"
#include "corvane/tests/format/notation/notation_test_text.h"

namespace corvane::notation {
namespace {

using test::expect_in_text_rows;
using test::expect_rows;
using test::Row;

TEST(RadsInText, NamesFamiliesAndRendersLegalCategories) {
  // A homophone is held to the shape of a category and not to its legality: "by rads 9" is renamed
  // although 9 is illegal, while "by rads 10" and "by rads 4d" lack the shape and stay untouched.
  // A literal family needs neither, so "bi rads 10" still gets its name.
  const Row rows[] = {
      {"bi rads 4a", "BI-RADS 4A"},
      {"B i rads 4 c", "BI-RADS 4C"},
      {"b i rads category 5", "BI-RADS Category 5"},
      {"Bi-Rads category 0", "BI-RADS Category 0"},
      {"BIRADS 4", "BI-RADS 4"},
      {"b\ti rads 2", "BI-RADS 2"},
      {"lung rads 4as", "Lung-RADS 4AS"},
      {"lung rads 2s", "Lung-RADS 2S"},
      {"lung rads 4 x", "Lung-RADS 4X"},
      {"lung rads 4xS", "Lung-RADS 4XS"},
      // Homophones need a category or the word "category".
      {"thy rads 4", "TI-RADS 4"},
      {"lee-rads 3", "LI-RADS 3"},
      {"cat rads 0", "CAD-RADS 0"},
      {"knee rads 4", "NI-RADS 4"},
      {"buy rads category", "BI-RADS Category"},
      {"delivered by rads", "delivered by rads"},
      {"by rads", "by rads"},
      {"oh rads", "oh rads"},
      {"by rads 10", "by rads 10"},
      {"by rads 4d", "by rads 4d"},
      // Literal families normalise bare.
      {"bi-rads", "BI-RADS"},
      {"o rads", "O-RADS"},
      {"bi rads 10", "BI-RADS 10"},
      {"bi rads 4d", "BI-RADS 4d"},
      {"BI-RADS-4", "BI-RADS-4"},
      // An illegal category stays as dictated behind the canonical name.
      {"byrads 3a", "BI-RADS 3a"},
      {"by rads 9", "BI-RADS 9"},
      {"lung rads 4c", "Lung-RADS 4c"},
      {"bi rads 4as", "BI-RADS 4as"},
      {"pi rads 0", "PI-RADS 0"},
      {"PI RADS 3 a", "PI-RADS 3 a"},
      {"vie rads 4s", "VI-RADS 4s"},
      {"lung rads 4 as", "Lung-RADS 4 as"},
      // Runs of blanks become single spaces; text after the mention stays.
      {"bi rads \t category   4b, left", "BI-RADS Category 4B, left"},
      {"bi  rads 4", "bi  rads 4"},
      // Canonical and already normalised mentions pass unchanged.
      {"BI-RADS Category 4A", "BI-RADS Category 4A"},
      {"Lung-RADS 4XS", "Lung-RADS 4XS"},
      {"O-RADS", "O-RADS"},
      {"Lung-RADS 4c", "Lung-RADS 4c"},
  };
  // Each expected text is also fed back in, so a kept illegal category such as "BI-RADS 4d" must
  // survive a second pass unchanged.
  expect_in_text_rows(rads::normalize_rads, rows);
}

TEST(RadsValidator, AcceptsExactlyOneLegalMention) {
  // Blanks and tabs may separate the parts but a newline may not, and text after the category is
  // refused, even a period. A bare family passes only when literal: "BI-RADS" is a code, "by rads"
  // is not.
  const Row rows[] = {
      {"  bi rads 4a  ", "BI-RADS 4A"},
      {"BI-RADS   4", "BI-RADS 4"},
      {"bi rads\t4", "BI-RADS 4"},
      {"BI-RADS", "BI-RADS"},
      {"buy rads category", "BI-RADS Category"},
      {"by rads", "<absent>"},
      {"by rads 9", "<absent>"},
      {"lung rads 4c", "<absent>"},
      {"bi rads 4as", "<absent>"},
      {"pi rads 0", "<absent>"},
      {"Lung-RADS 4A S", "<absent>"},
      {"BI-RADS 4A and 4B", "<absent>"},
      {"BI-RADS 4A.", "<absent>"},
      {"BI-RADS\n4", "<absent>"},
      {"", "<absent>"},
  };
  expect_rows(rads::canonical_rads, rows);
}

}  // namespace
}  // namespace corvane::notation

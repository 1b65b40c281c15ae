/*
 * Tests two wording rules on an old segment and its replacement. One reports a pronoun put at the
 * head of text that did not start with one. The other two calls guard the phrase "status post": it
 * must survive an edit, and a bare number after it must not gain a unit.
 */
#include "corvane/postedit/guard/pronoun_guards.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace corvane::guard {
namespace {

TEST(PronounGuards, SubjectPronouns) {
  // Digits and enclosing punctuation are skipped, while an apostrophe inside the word stays.
  EXPECT_EQ(first_alpha_word(U"120/80 (He) noted"), U"He");
  EXPECT_EQ(first_alpha_word(U"... 42"), U"");
  EXPECT_EQ(first_alpha_word(U""), U"");
  EXPECT_EQ(first_alpha_word(U"(he's"), U"he's");
  EXPECT_EQ(first_alpha_word(U"\"Pt.,"), U"Pt");

  struct Case {
    std::u32string old_segment, replacement;
    bool expected;
  };
  // Just the first word of each side is compared, so "Reports he" to "Reports she" gives false.
  // Swapping one pronoun for another is not an introduction, and "It" does not count as one.
  const std::array<Case, 10> cases{{
      {U"Reports pain", U"He reports pain", true},
      {U"The patient", U"She", true},
      {U"He reports", U"She reports", false},
      {U"Reports he", U"Reports she", false},
      {U"Was seen", U"It was seen", false},
      {U"(Pt", U"his", true},
      {U"Their", U"their", false},
      // An insertion or a segment without words had no pronoun either.
      {U"", U"He ", true},
      {U"120/80", U"he 120/80", true},
      {U"120/80", U"120 / 80", false},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(introduces_pronoun(c.old_segment, c.replacement), c.expected);
  }
}

TEST(PronounGuards, StatusPost) {
  struct Case {
    std::u32string old_segment, replacement;
    bool preserves, adds_modifier;
  };
  // With no such phrase in the old text there is nothing to lose, so the first result is true.
  // "s/p" counts as the phrase there but not for the modifier check, which also needs the same
  // number on both sides and a gap or hyphen before the added word.
  const std::array<Case, 13> cases{{
      {U"status post CABG", U"after CABG", false, false},
      {U"status post CABG", U"Status-post CABG", true, false},
      {U"status post CABG", U"s/p CABG, status unchanged", true, false},
      {U"post CABG", U"after CABG", true, false},
      {U"status post 2", U"status post 2 days", true, true},
      {U"status post 2", U"status post 2-week", true, true},
      {U"status post 2", U"status post 2 days ago", true, true},
      {U"status post 2 days", U"status post 2 weeks", true, false},
      {U"status post 2", U"status post 3 days", true, false},
      {U"status post 2", U"status post 2/7", true, false},
      {U"status post 2", U"status post 2days", true, false},
      {U"s/p 2", U"s/p 2 days", true, false},
      {U"STATUS POST 4", U"Status Post 4 Weeks", true, true},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(preserves_status_post(c.old_segment, c.replacement), c.preserves);
    EXPECT_EQ(adds_status_post_unit_modifier(c.old_segment, c.replacement), c.adds_modifier);
  }
}

TEST(PronounGuards, LongRunsOfMarksAndSpacesStayLinear) {
  // Model text may hold any run between the two words; the patterns must
  // answer without reaching the matcher's limits.
  const std::u32string marks = U"status" + std::u32string(10000, U' ') + std::u32string(10000, U'-') + U"x post";
  // The "x" before "post" breaks the phrase, so the old text has none to preserve.
  EXPECT_TRUE(preserves_status_post(marks, U"x"));
  const std::u32string spaces = U"status post" + std::u32string(10000, U' ') + U"2" + std::u32string(5000, U' ');
  // A single added letter after the number already counts as a modifier.
  EXPECT_TRUE(adds_status_post_unit_modifier(spaces, spaces + U"x"));
}

}  // namespace
}  // namespace corvane::guard

// Which seam a turn's head sits on, the closed-class heads lowercased
// without the model, the recasing of a head with its positions, and what a
// recorded verdict covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "corvane/turns/turn_head_ledger.h"
#include "corvane/turns/turn_seam_words.h"

namespace corvane {
namespace {

// An empty seam means that none was found. A comma gives the clause-mark seam whether it ends the
// text before or opens the turn. Sentence ends, colons, line feeds and list markers before the
// turn give none, nor do heads such as "COPD", "I" or "123".
TEST(TurnSeamWords, ClassifyTurnSeam) {
  struct Case {
    std::u32string_view before;
    std::u32string_view turn;
    std::string_view seam;
  };
  const Case cases[] = {
      {U"a patient with", U"Multi-system disease", SEAM_OPEN_CLAUSE},
      {U"history of diabetes,", U"Kidney disease", SEAM_TITLE_HEAD_AFTER_CLAUSE_MARK},
      {U"history of diabetes", U", Kidney disease", SEAM_TITLE_HEAD_AFTER_CLAUSE_MARK},
      {U"the patient with  ", U"A cough", SEAM_OPEN_CLAUSE},
      {U"", U"Kidney disease", ""},
      {U"history of diabetes.", U"Kidney disease", ""},
      {U"he said \"stop.\"", U"Then he left", ""},
      {U"assessment:", U"Stable", ""},
      {U"findings\n", U"Stable", ""},
      {U"2.", U"Kidney disease", ""},
      {U"3)", U"Kidney disease", ""},
      {U"- ", U"Kidney disease", ""},
      {U"the patient with", U"kidney disease", ""},
      {U"the patient with", U"COPD", ""},
      {U"the patient with", U"I think", ""},
      {U"the patient with", U"123", ""},
      {U"the patient with", U"\nKidney disease", ""},
      {U"the patient with", U"Kidney {{hint}} disease", ""},
      {U"the patient with", U". Kidney disease", ""},
      {U"the patient with", U": Kidney disease", ""},
      {U"findings\n \t", U"Stable", ""},
      {U"\u2022 ", U"Kidney disease", ""},
      {U"is it stable?", U"Kidney disease", ""},
      {U"stop (now!)", U"Kidney disease", ""},
      {U"history of diabetes;", U"kidney disease", ""},
      // Closing marks alone leave the clause open.
      {U")\" ", U"Kidney disease", SEAM_OPEN_CLAUSE},
  };
  for (const Case& c : cases) {
    // The message narrows each char32_t to a char, so only ASCII prints as itself: the bullet
    // U+2022 comes out as 0x22, a double quote. The comparison uses the full code points and is
    // not affected.
    EXPECT_EQ(classify_turn_seam(c.before, c.turn), c.seam)
        << std::string(c.before.begin(), c.before.end()) << " | " << std::string(c.turn.begin(), c.turn.end());
  }
}

// The result is the lowered word alone, not the recased turn, and only for a capitalised function
// word that stands first: "By the nurse" gives "by", while "by", "BY" and a head behind a full
// stop give nothing.
TEST(TurnSeamWords, FunctionWordHeads) {
  struct Case {
    std::u32string_view turn;
    std::u32string_view lowered;
  };
  const Case cases[] = {
      {U"By the nurse", U"by"},
      {U"A cough", U"a"},
      {U"With fever.", U"with"},
      {U"Patient tolerated the procedure well", U""},
      {U"by the nurse", U""},
      {U"BY THE NURSE", U""},
      {U". By the nurse", U""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(function_word_head(c.turn), c.lowered) << std::string(c.turn.begin(), c.turn.end());
  }
  // A sorted table may still hold equal neighbours, so the count is what catches a duplicated
  // word.
  EXPECT_EQ(CONTINUATION_FUNCTION_WORDS.size(), 145U);
  EXPECT_TRUE(std::is_sorted(CONTINUATION_FUNCTION_WORDS.begin(), CONTINUATION_FUNCTION_WORDS.end()));
}

TEST(TurnSeamWords, RecaseHeadShiftsOnlyThePositionsPastTheHead) {
  // The head covers indices 2 to 10 and its replacement is also nine characters long, so the shift
  // is 0: position 5 inside the head, 11 just past it and 14 in the next word all stay.
  const auto [text, positions] = recase_head(U"  Patient's  stable", {0, 5, 11, 14}, U"patient's");
  EXPECT_EQ(text, U"  patient's  stable");
  EXPECT_EQ(positions, (std::set<std::int64_t>{0, 5, 11, 14}));
  const auto [unchanged, kept] = recase_head(U"... !", {2}, U"x");
  EXPECT_EQ(unchanged, U"... !");
  EXPECT_EQ(kept, (std::set<std::int64_t>{2}));
}

// A verdict covers a turn whose whole first word matches its head apart from case, so "Patients"
// fails on its extra letter.
TEST(TurnHeadDecisionTest, CoversAppliesAndTellsItsCase) {
  const TurnHeadDecision decision{.turn_order = 3, .head = U"patient"};
  EXPECT_TRUE(decision.covers(U"Patient tolerated the procedure well"));
  EXPECT_FALSE(decision.covers(U"Patients tolerated it"));
  EXPECT_FALSE(decision.covers(U". Patient tolerated it"));
  // The extra parentheses keep the macro from splitting the braced initialiser at its comma.
  EXPECT_FALSE((TurnHeadDecision{.turn_order = 3, .head = U""}.covers(U"Patient")));
  EXPECT_EQ(decision.apply(U"Patient tolerated the procedure well", {}).first, U"patient tolerated the procedure well");
  EXPECT_TRUE(decision.lowercased());
  EXPECT_FALSE((TurnHeadDecision{.turn_order = 3, .head = U"Patient"}.lowercased()));
}

}  // namespace
}  // namespace corvane

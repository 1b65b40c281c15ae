// The casing of a commit's first word, of line starts, of list items and of
// units.
#include "corvane/commit/postprocess/first_word_casing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf.h"

namespace corvane::postprocess {
namespace {

std::string label(std::u32string_view a, std::u32string_view b) {
  return base::u32_to_utf8(a) + " | " + base::u32_to_utf8(b);
}

struct CommitFlags {
  bool verbatim = false;
  bool hop_owns_casing = false;
  bool ambiguous = false;
  const char32_t* list_prefix = U"";
};

TEST(FirstWordCasing, UpperCasesAtSentenceLineLabelAndListStarts) {
  struct Case {
    const char32_t* prev;
    const char32_t* text;
    CommitFlags flags;
    const char32_t* expected;
  };
  const std::vector<Case> cases{
      {U"stable.", U"volume", {.verbatim = true}, U"volume"},
      {U"stable.", U"volume", {.hop_owns_casing = true}, U"volume"},
      {U"", U"volume", {}, U"Volume"},
      {U"  \n", U"volume", {}, U"Volume"},
      {U"stable.", U" volume", {}, U" Volume"},
      {U"Plan:", U" continue", {}, U" Continue"},
      {U"stable.", U" and more", {}, U" and more"},
      {U"stable.", U" or more", {}, U" or more"},
      {U"stable.", U" but more", {}, U" but more"},
      {U"level 36.", U"8 degrees", {}, U"8 degrees"},
      {U"at 10:", U"30", {}, U"30"},
      {U"at 10:", U" pm", {}, U" pm"},
      {U"at 10:", U" sharp", {}, U" Sharp"},
      {U"Plan:", U" 5 mg", {}, U" 5 mg"},
      {U"vitamin D.", U" level", {}, U" level"},
      {U"seen by Dr.", U" smith", {}, U" Smith"},
      {U"no rash", U". Non-alcoholic steatohepatitis", {}, U". Non-alcoholic steatohepatitis"},
      {U"no rash", U". next", {}, U". Next"},
      {U"no rash", U" next", {}, U" next"},
      {U"no rash", U" Advil", {}, U" Advil"},
      {U"stable\n  ", U"volume", {}, U"Volume"},
      {U"stable", U"\n volume", {}, U"\n Volume"},
      {U"stable.", U", and", {}, U", and"},
      {U"(stable.)", U" volume", {}, U" Volume"},
      {U"said \"stable.\"", U" volume", {}, U" Volume"},
      {U"stable.", U" 12 weeks", {}, U" 12 weeks"},
      {U"stable.", U" 8\u201312 weeks", {}, U" 8\u201312 weeks"},
      {U"stable.", U" mL per hour", {}, U" mL per hour"},
      {U"stable.", U" pH normal", {}, U" pH normal"},
      {U"no rash", U"1. volume", {}, U"1. Volume"},
      {U"no rash", U"1.5 mg", {}, U"1.5 mg"},
      {U"stable.", U"2+ edema", {}, U"2+ edema"},
      {U"Plan:\n2.", U"volume", {}, U"Volume"},
      {U"Plan:\n2. ", U"5 mg", {}, U"5 mg"},
      {U"no rash", U"volume", {.list_prefix = U"3. "}, U"Volume"},
      {U"no rash", U"volume", {.ambiguous = true, .list_prefix = U"3. "}, U"Volume"},
      {U"stable.", U" volume", {.ambiguous = true}, U" volume"},
      {U"stable.", U"\nvolume", {.ambiguous = true}, U"\nVolume"},
  };
  for (const Case& c : cases) {
    InjectCommit commit;
    commit.casing_owned_by_model = c.flags.hop_owns_casing;
    commit.at_ambiguous_boundary = c.flags.ambiguous;
    commit.list_prefix = c.flags.list_prefix;
    EXPECT_EQ(apply_first_word_casing(commit, c.prev, c.text, c.flags.verbatim), c.expected) << label(c.prev, c.text);
  }
}

TEST(FirstWordCasing, TheFirstLetterIsFoundPastMarkersStopsAndProtectedTokens) {
  struct Case {
    const char32_t* text;
    const char32_t* expected;
  };
  const std::vector<Case> cases{
      {U"1. volume", U"1. Volume"},
      {U". ) - volume", U". ) - Volume"},
      {U"\"volume\"", U"\"Volume\""},
      {U"mcg dose", U"mcg dose"},
      {U"12 weeks", U"12 weeks"},
      {U"\u00e9t\u00e9", U"\u00c9t\u00e9"},
      {U"...", U"..."},
      {U"", U""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(capitalize_first_alpha(c.text), c.expected) << base::u32_to_utf8(c.text);
  }
  EXPECT_EQ(leading_word(U"12 mg-day"), U"mg");
  EXPECT_EQ(leading_word(U"12 -"), std::nullopt);
  EXPECT_TRUE(starts_with_line_break(U" \t\nx"));
  EXPECT_FALSE(starts_with_line_break(U" x\n"));
  EXPECT_FALSE(starts_with_line_break(U"  "));
}

TEST(TurnStartCasing, CapitalisesWhereTheTurnsFirstCommitWouldAndNeverLowers) {
  EXPECT_EQ(capitalize_turn_start(U"stable.", U"volume low"), U"Volume low");
  EXPECT_EQ(capitalize_turn_start(U"Plan:\n-", U"volume"), U"Volume");
  EXPECT_EQ(capitalize_turn_start(U"patient takes", U"Advil daily"), U"Advil daily");
  EXPECT_EQ(capitalize_turn_start(U"patient takes", U"advil daily"), U"advil daily");
}

TEST(LineStartCapitals, ComeBackWhereTheReferenceCapitalisedTheSameWord) {
  struct Case {
    const char32_t* text;
    const char32_t* reference;
    const char32_t* expected;
  };
  const std::vector<Case> cases{
      {U"plan\ncontinue meds", U"plan\nContinue meds", U"plan\nContinue meds"},
      {U"plan\r\ncontinue meds\nstop", U"Stop\nContinue", U"plan\r\nContinue meds\nstop"},
      {U"continue\ncontinue", U"x\nContinue", U"continue\nContinue"},
      {U"plan\n- continue", U"x\nContinue", U"plan\n- Continue"},
      {U"plan\neGFR low", U"x\nEgfr", U"plan\neGFR low"},
      {U"plan\ncontinue", U"x\ncontinue", U"plan\ncontinue"},
      {U"plan continue", U"x\nContinue", U"plan continue"},
      {U"plan\nml per hour", U"x\nMl", U"plan\nml per hour"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(restore_line_start_capitals(c.text, c.reference), c.expected) << base::u32_to_utf8(c.text);
  }
  EXPECT_EQ(line_start_words(U"first\n12, - Second\n\n3.\r\nthird"), (std::vector<std::u32string>{U"Second",
                                                                                                    U"third"}));
}

TEST(ListItemPolish, EveryLinesMarkerIsTidiedAndItsItemCapitalised) {
  struct Case {
    const char32_t* text;
    bool repair;
    const char32_t* expected;
  };
  const std::vector<Case> cases{
      {U"9, Kidney disease:", true, U"9. Kidney disease:"},
      {U"9, Kidney disease:", false, U"9, Kidney disease:"},
      {U"12, potassium 4: repeat", true, U"12. Potassium 4: repeat"},
      {U"12, potassium 4: repeat", false, U"12, potassium 4: repeat"},
      {U"1.  volume", true, U"1. Volume"},
      {U"- item", true, U"- Item"},
      {U"\u2022 volume", true, U"\u2022 Volume"},
      {U"- ml", true, U"- ml"},
      {U"see - item", true, U"see - item"},
      {U"1) a\n2.\tb\n- c", true, U"1) A\n2.\tB\n- C"},
      {U"Medications\n- aspirin", true, U"Medications\n- Aspirin"},
      {U"2.  \trest", true, U"2. Rest"},
      {U"- mg daily\n3) mL per hour", true, U"- mg daily\n3) mL per hour"},
      {U"1, 2, 3 steps", true, U"1, 2, 3 steps"},
      {U"the patient rests", true, U"the patient rests"},
      // A protected token is told by its ASCII letters.
      {U"- ph\u00e9nylephrine", true, U"- ph\u00e9nylephrine"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(polish_list_item_lines(c.text, c.repair), c.expected) << base::u32_to_utf8(c.text);
  }
}

TEST(UnitCasing, CanonicalFormsOfStandAloneUnits) {
  struct Case {
    const char32_t* text;
    const char32_t* expected;
  };
  const std::vector<Case> cases{
      {U"50 Mg", U"50 mg"},  {U"5 ML", U"5 mL"},           {U"Mg by mouth", U"mg by mouth"},
      {U"Kg", U"kg"},        {U"FT and OZ", U"ft and oz"}, {U"Mgx", U"Mgx"},
      {U"50Mg", U"50Mg"},    {U"", U""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fix_unit_casing(c.text), c.expected) << base::u32_to_utf8(c.text);
  }
}

}  // namespace
}  // namespace corvane::postprocess

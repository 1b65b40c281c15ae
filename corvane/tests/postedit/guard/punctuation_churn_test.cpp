/*
 * Tests how an edit that touches little more than punctuation is classified. The first test fixes
 * the single-text steps: splitting into words, normalizing slashes and punctuation, and
 * recognising headings and dense lists. The second runs six classifiers over the same pairs of
 * texts, so each row shows which labels apply together and which exclude one another.
 */
#include "corvane/postedit/guard/punctuation_churn.h"

#include <gtest/gtest.h>

#include <array>

namespace corvane::guard {
namespace {

using Words = std::vector<std::u32string>;

TEST(PunctuationChurn, OneTextOperations) {
  EXPECT_EQ(alnum_components(U"follow-up x2"), (Words{U"follow", U"up", U"x2"}));
  EXPECT_EQ(alnum_tokens_lower(U"Follow-Up"), (Words{U"follow", U"up"}));
  // Spaces around a slash go when there is text on both sides, so a slash at the end keeps its
  // spaces.
  EXPECT_EQ(normalize_slash_white_space(U"and / or"), U"and/or");
  EXPECT_EQ(normalize_slash_white_space(U"2 /6"), U"2/6");
  EXPECT_EQ(normalize_slash_white_space(U"yes / "), U"yes / ");
  // A comma before a bracket and the hyphen in "well-known" go, but the hyphen in "x-ray" stays.
  // Runs of spaces shrink to one and the ends are trimmed.
  EXPECT_EQ(normalize_safe_punctuation_reduction(U"pain, (mild)"), U"pain (mild)");
  EXPECT_EQ(normalize_safe_punctuation_reduction(U"well-known"), U"wellknown");
  EXPECT_EQ(normalize_safe_punctuation_reduction(U"follow- up"), U"followup");
  EXPECT_EQ(normalize_safe_punctuation_reduction(U" x-ray  now "), U"x-ray now");

  struct Heading {
    std::u32string text;
    bool heading;
  };
  // A heading starts with a capital, after an optional list number, and is short and free of
  // brackets.
  const std::array<Heading, 7> headings{{{U"History", true},
                                         {U"Assessment and plan", true},
                                         {U"2. Plan", true},
                                         {U"history", false},
                                         {U"Past medical history of the left knee", false},
                                         {U"Plan (tentative)", false},
                                         {U"123", false}}};
  for (const Heading& h : headings) EXPECT_EQ(looks_like_short_heading(h.text), h.heading);

  // Two separators make a list dense, and they may differ. A bullet on its own line also does, but
  // a hyphen with no space after it is no bullet.
  EXPECT_TRUE(is_dense_list_segment(U"a, b, c"));
  EXPECT_TRUE(is_dense_list_segment(U"a, b; c"));
  EXPECT_TRUE(is_dense_list_segment(U"meds\n  - aspirin"));
  EXPECT_FALSE(is_dense_list_segment(U"a, b"));
  EXPECT_FALSE(is_dense_list_segment(U"-aspirin"));
}

TEST(PunctuationChurn, TwoTextClassifiers) {
  struct Case {
    std::u32string old_text, new_text;
    bool join, heading_repair, punct_only, list_restyle, local_reduction, terminal_churn;
  };
  // A join means the same letters are cut into words differently: "follow up" has two components
  // and "followup" one. Heading repair works in one direction, so "History." to "History:" is a
  // repair and the reverse is terminal churn. Both labels leave the punctuation-only flag false. A
  // list restyle needs a dense list, which is why "a, b" to "a; b" fails it.
  const std::array<Case, 20> cases{{
      {U"Trans-thoracic", U"Transthoracic", true, false, false, false, false, false},
      {U"follow up", U"followup", true, false, false, false, false, false},
      {U"follow up", U"follow-up", false, false, true, false, false, false},
      {U"echo", U"echoes", false, false, false, false, false, false},
      {U"History.", U"History:", false, true, false, false, false, false},
      {U"Plan. ", U" plan:", true, true, false, false, false, false},
      {U"the patient is stable.", U"the patient is stable:", false, false, false, false, false, true},
      {U"History:", U"History.", false, false, false, false, false, true},
      {U"a, b, c", U"a; b; c", false, false, true, true, false, false},
      {U"pain, (mild)", U"pain (mild)", false, false, true, false, true, false},
      {U"stable", U"stable.", false, false, false, false, false, true},
      // A run that changes case is cut differently too.
      {U"stable.", U"Stable.", true, false, false, false, false, false},
      {U"and / or", U"and/or", false, false, false, false, false, false},
      {U"well-known", U"wellknown", true, false, false, false, false, false},
      {U"caf\u00e9", U"caf\u00e8", false, false, true, false, false, false},
      {U"aspirin, statin, heparin", U"aspirin; statin; heparin", false, false, true, true, false, false},
      {U"a, b", U"a; b", false, false, true, false, false, false},
      {U"pain, mild", U"pain mild", false, false, true, false, false, false},
      {U"Patient stable.", U"Patient stable;", false, false, false, false, false, true},
      {U"stable..", U"stable.", false, false, false, false, false, true},
  }};
  for (const Case& c : cases) {
    // The trace is attached to a failure of any of the six checks below and names the row by its
    // text lengths.
    SCOPED_TRACE(testing::Message() << "row of " << c.old_text.size() << "/" << c.new_text.size() << " characters");
    EXPECT_EQ(is_intraword_join_change(c.old_text, c.new_text), c.join) << "join";
    EXPECT_EQ(is_heading_punctuation_repair(c.old_text, c.new_text), c.heading_repair) << "heading";
    EXPECT_EQ(is_punctuation_only_edit(c.old_text, c.new_text), c.punct_only) << "punct only";
    EXPECT_EQ(is_safe_list_clause_punctuation_restyle(c.old_text, c.new_text), c.list_restyle) << "list";
    EXPECT_EQ(is_safe_local_punctuation_reduction(c.old_text, c.new_text), c.local_reduction) << "reduction";
    EXPECT_EQ(is_terminal_punctuation_churn(c.old_text, c.new_text), c.terminal_churn) << "terminal";
  }
  // Trailing white space alone is no churn, a blank old text has no ending to change, and two
  // empty texts are no edit.
  EXPECT_FALSE(is_terminal_punctuation_churn(U"stable.", U"stable. "));
  EXPECT_FALSE(is_terminal_punctuation_churn(U"  ", U"."));
  EXPECT_FALSE(is_punctuation_only_edit(U"", U""));
}

}  // namespace
}  // namespace corvane::guard

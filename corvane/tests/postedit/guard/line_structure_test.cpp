/*
 * Checks the rules that keep line breaks, section labels and paired delimiters intact under an
 * edit. The break tests compare old and new text, and one also looks at the target around the
 * span. The label and delimiter tests work on the texts alone, the last of them turning a balance
 * score into a block reason.
 */
#include "corvane/postedit/guard/line_structure.h"

#include <gtest/gtest.h>

#include <array>

namespace corvane::guard {
namespace {

TEST(LineStructure, CrossLineAndParagraphBreaks) {
  EXPECT_FALSE(is_safe_cross_line_edit(U"\n\n", U"\n\n\n"));
  EXPECT_FALSE(is_safe_cross_line_edit(U"\n\n", U"\n"));
  EXPECT_FALSE(is_safe_cross_line_edit(U"a\r\nb", U"a\nb"));
  // The line feed moves to the end, yet the edit passes, since the number of breaks is unchanged.
  // The refusal below has one break on each side too, but grows from two words to seven.
  EXPECT_TRUE(is_safe_cross_line_edit(U"pain\nresolved", U"pain resolved\n"));
  EXPECT_TRUE(is_safe_cross_line_edit(U"pain\nresolved", U"Pain\nresolved."));
  EXPECT_FALSE(is_safe_cross_line_edit(U"pain\nresolved", U"a b c d e\nf g"));

  const std::u32string target = U"Assessment:\n\nStable. Continue meds";
  EXPECT_TRUE(introduces_newline_near_paragraph_break(U"Stable", U"\nStable", target, 13, 19));
  EXPECT_TRUE(introduces_newline_near_paragraph_break(U"Stable", U"Stable\n", target, 13, 19));
  // In CR LF text a carriage return stands between the line feeds, so no two are adjacent and no
  // paragraph break is seen.
  const std::u32string crlf = U"Assessment:\r\n\r\nStable. Continue meds";
  EXPECT_FALSE(introduces_newline_near_paragraph_break(U"Stable", U"\nStable", crlf, 15, 21));
  EXPECT_FALSE(introduces_newline_near_paragraph_break(U"a\nb", U"a\n\nb", U"a\nb\n\n", 0, 3));
  // The break's first line feed at end + 3: outside the four characters.
  EXPECT_FALSE(introduces_newline_near_paragraph_break(U"ab", U"a\nb", U"ab   \n\n", 0, 2));
  // The window covers offsets 2 to 5; with two blanks the line feeds sit at 4 and 5, so the whole
  // break fits.
  EXPECT_TRUE(introduces_newline_near_paragraph_break(U"ab", U"a\nb", U"ab  \n\n", 0, 2));
}

TEST(LineStructure, SectionLabels) {
  struct Case {
    std::u32string line;
    bool expected;
  };
  // A label starts with a capital, may carry a list number, ends in a colon and has at most 12
  // words: the row ending in "l:" has 12, the one ending in "m:" 13.
  const std::array<Case, 12> cases{{
      {U"History:", true},
      {U"2. Plan:", true},
      {U"  Chief complaint :  ", true},
      {U"history:", false},
      {U"Plan: continue", false},
      {U". Plan:", false},
      {U"Plan (today):", false},
      {U":", false},
      {U"A b c d e f g h i j k l:", true},
      {U"A b c d e f g h i j k l m:", false},
      {U"H&P:", true},
      {U"Hx/PE:", true},
  }};
  for (const Case& c : cases) EXPECT_EQ(looks_like_section_label_line(c.line), c.expected);

  struct Repair {
    std::u32string old_text, new_text;
    bool expected;
  };
  // The spacing may change in either direction and a stray mark before the colon may go, but the
  // colon must exist on both sides and the wording and case must stay.
  const std::array<Repair, 8> repairs{{
      {U"History :", U"History:", true},
      {U"Aortic stenosis :", U"Aortic stenosis:", true},
      {U"History. :", U"History:", true},
      {U"Plan, :", U"Plan:", true},
      {U"History:", U"History :", true},
      {U"History :", U"history:", false},
      {U"History", U"History:", false},
      {U"History :", U"Hx:", false},
  }};
  for (const Repair& r : repairs) EXPECT_EQ(is_section_label_colon_spacing_repair(r.old_text, r.new_text), r.expected);
}

TEST(LineStructure, Delimiters) {
  struct Case {
    std::u32string text;
    std::int64_t score;
  };
  // The score counts delimiters left without a partner, so "(]" gives 2. An apostrophe inside a
  // word is ignored, but one at a word's edge counts as a quote, hence 1 for "patients'".
  const std::array<Case, 11> cases{{
      {U"", 0},
      {U"(a [b] {c})", 0},
      {U"(a", 1},
      {U"a)", 1},
      {U"(]", 2},
      {U"([)]", 2},
      {U"don't", 0},
      {U"rock 'n' roll", 0},
      {U"the patients' rooms", 1},
      {U"'a", 1},
      {U"\u201ca\u201d", 0},
  }};
  for (const Case& c : cases) EXPECT_EQ(delimiter_unbalanced_score(c.text), c.score);

  EXPECT_EQ(delimiter_integrity_block_reason(U"a b", U"a c"), std::nullopt);
  EXPECT_EQ(delimiter_integrity_block_reason(U"(a)", U"(b)"), std::nullopt);
  // Old text that is already unbalanced gets the deferral reason even though the new text closes
  // the bracket; the block reason is for balance that the edit itself breaks.
  EXPECT_EQ(delimiter_integrity_block_reason(U"(a", U"(a)"), "unbalanced_delimiter_deferral");
  EXPECT_EQ(delimiter_integrity_block_reason(U"(a)", U"(a"), "delimiter_integrity_block");
  EXPECT_EQ(delimiter_integrity_block_reason(U"a", U"a)"), "delimiter_integrity_block");
}

}  // namespace
}  // namespace corvane::guard

/*
 * Covers the pure functions that decide whether an edit alters a number. Digit runs and the
 * characters joining them are extracted separately, because two texts can hold the same runs and
 * still mean different quantities. The later tests take the exceptions: Roman numerals, regrouping
 * inside one token, and the loss of a short word after a final number.
 */
#include "corvane/postedit/guard/numeric_guards.h"

#include <gtest/gtest.h>

#include <array>

namespace corvane::guard {
namespace {

using Nums = std::vector<std::u32string>;

TEST(NumericGuards, ComponentsAndJoins) {
  // Signs and separators are left out and zeros are kept as written, so "1,000" gives "1" and
  // "000".
  EXPECT_EQ(extract_numeric_components(U"12.5 mg"), (Nums{U"12", U"5"}));
  EXPECT_EQ(extract_numeric_components(U"1,000"), (Nums{U"1", U"000"}));
  EXPECT_EQ(extract_numeric_components(U"-3"), (Nums{U"3"}));
  EXPECT_EQ(extract_numeric_components(U"none"), Nums{});
  // Any script, any length: Arabic-Indic digits, and a run past 64 bits.
  EXPECT_EQ(extract_numeric_components(U"\u0662\u0663 x"), (Nums{U"\u0662\u0663"}));
  const std::u32string long_run(40, U'9');
  EXPECT_EQ(extract_numeric_components(long_run), Nums{long_run});
  // Digits of any script become ASCII and leading zeros go, but a run of zeros keeps one.
  EXPECT_EQ(digit_value_text(U"\u0660\u0667"), U"7");
  EXPECT_EQ(digit_value_text(U"000"), U"0");

  // A join holds the index of the number on its left and the joining character. Both "3.5" and
  // "3-5" have the components 3 and 5, so the join alone tells them apart.
  EXPECT_EQ(numeric_joins(U"3.5 days"), (std::vector<NumericJoin>{{0, U'.'}}));
  EXPECT_NE(numeric_joins(U"3.5 days"), numeric_joins(U"3-5 days"));
  EXPECT_NE(numeric_joins(U"1,000 mg"), numeric_joins(U"1.000 mg"));
  EXPECT_EQ(numeric_joins(U"3 and 5"), std::vector<NumericJoin>{});
  // White space between two numbers joins nothing.
  EXPECT_EQ(numeric_joins(U"1 2"), std::vector<NumericJoin>{});
  EXPECT_EQ(numeric_joins(U"1\u00a02"), std::vector<NumericJoin>{});
  EXPECT_EQ(numeric_joins(U"1/2"), (std::vector<NumericJoin>{{0, U'/'}}));
}

TEST(NumericGuards, RomanNumeralConversion) {
  struct Case {
    const char* name;
    std::u32string new_text;
    Nums old_nums, new_nums;
    bool expected;
  };
  // Each removed number needs its own numeral: II and VI account for 2 and 6, but one II cannot
  // account for two 2s.
  const std::array<Case, 7> cases{{
      {"grade 2/6 as II/VI", U"grade II/VI", {U"2", U"6"}, {}, true},
      {"lower-case numerals do not count", U"grade ii", {U"2"}, {}, false},
      {"7 has no numeral", U"grade VII", {U"7"}, {}, false},
      {"one numeral explains one number", U"grade II", {U"2", U"2"}, {}, false},
      {"only a number added", U"2 and 3", {U"2"}, {U"2", U"3"}, false},
      // A number the replacement adds is no conversion.
      {"grade II, 5 lesions", U"grade II, 5 lesions", {U"2"}, {U"5"}, false},
      {"the others kept", U"grade II, 5 lesions", {U"2", U"5"}, {U"5"}, true},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(is_roman_numeral_conversion(c.new_text, c.old_nums, c.new_nums), c.expected) << c.name;
  }
}

TEST(NumericGuards, TwoTextPredicates) {
  struct Case {
    std::u32string old_text, new_text;
    bool same_token, drops_fragment;
  };
  // A token of 32 characters still qualifies and one of 34 does not. Letters around the digits may
  // differ. "L45" and "L4-5" both read 45 in order, while "L5-4" reads 54.
  const std::array<Case, 17> cases{{
      {U" L4-5 ", U"L4-L5", true, false},
      {U"5 mg", U"5mg", false, false},
      {std::u32string(33, U'a') + U"1", U"a1", false, false},
      {std::u32string(31, U'a') + U"1", U"a1", true, false},
      {U"4.5", U"4,5", false, false},
      {U"L4\n5", U"L4-5", false, false},
      // The token's numbers must stay.
      {U"2/6", U"3/6", false, false},
      {U"T5", U"T6", false, false},
      {U"T05", U"T-5", true, false},
      // The digits may be grouped anew, but not changed or reordered.
      {U"L45", U"L4-5", true, false},
      {U"L45", U"L4-6", false, false},
      {U"L45", U"L5-4", false, false},
      {U"weight 70 kg", U"weight 70.", false, true},
      {U"weight 70 kg", U"weight 70 kg.", false, false},
      {U"70 grams", U"70", false, false},
      {U"70 kg", U"71", false, false},
      {U"Weight 70 kg", U"weight 70.", false, true},
  }};
  for (const Case& c : cases) {
    // The label gives the length because a u32string cannot be written to a char stream.
    EXPECT_EQ(is_same_token_numeric_normalization(c.old_text, c.new_text), c.same_token)
        << "same token: " << c.old_text.size();
    EXPECT_EQ(drops_trailing_numeric_alpha_fragment(c.old_text, c.new_text), c.drops_fragment)
        << "fragment: " << c.old_text.size();
  }
  // A line break after the unit stops the match, even though the number is the same.
  EXPECT_TRUE(drops_trailing_numeric_alpha_fragment(U"70 kg", U"70"));
  EXPECT_FALSE(drops_trailing_numeric_alpha_fragment(U"70 kg\nx", U"70"));
  EXPECT_EQ(normalize_inline_text(U" a \t b\n"), U"a b");
  EXPECT_EQ(normalize_inline_text(U" \t\n"), U"");
}

}  // namespace
}  // namespace corvane::guard

/*
 * Checks the measures that tell a small wording fix from a rewrite: word lists, letter signatures,
 * a similarity ratio, and the two verdicts on whether a change is allowed or too broad. Expected
 * values sit close to the limits, so a shifted threshold or a changed way of splitting words shows
 * up here.
 */
#include "corvane/postedit/guard/wording_guards.h"

#include <gtest/gtest.h>

#include <array>

namespace corvane::guard {
namespace {

using Words = std::vector<std::u32string>;

TEST(WordingGuards, TokensAndCounts) {
  // Words are lower-cased runs of ASCII letters, so the apostrophe splits "Pt's" in two and digits
  // give nothing.
  EXPECT_EQ(extract_alpha_components(U"Pt's BP 120/80, HR 72."), (Words{U"pt", U"s", U"bp", U"hr"}));
  EXPECT_EQ(extract_alpha_components(U"120/80 \u00e9"), Words{});
  EXPECT_TRUE(adds_new_alpha_tokens(U"on room", U"on room air."));
  EXPECT_FALSE(adds_new_alpha_tokens(U"melana", U"melena"));
  EXPECT_TRUE(adds_new_alpha_tokens(U"3 mg", U"three mg"));
  // Both sides have two words, "do" and "not" against "don" and "t", so the count does not grow.
  EXPECT_FALSE(adds_new_alpha_tokens(U"do not", U"don't"));
  EXPECT_FALSE(adds_new_alpha_tokens(U"a b c", U"a"));
  EXPECT_TRUE(contains_cr_or_lf(U"\r"));
  EXPECT_FALSE(contains_cr_or_lf(U"a\u2028b"));
  EXPECT_EQ(alnum_signature(U"Trans-thoracic echo, 2/6"), U"transthoracicecho26");
  EXPECT_EQ(alnum_signature(U"caf\u00e9"), U"caf");
  // The ratio is twice the matched letters over both lengths: "hyp" and "tension" match, giving 2
  // * 10 / 23 = 0.87. For "left" and "right" only the t matches, giving 2 / 9 = 0.22.
  EXPECT_NEAR(char_ratio(U"hypertension", U"hypotension"), 0.87, 0.005);
  EXPECT_NEAR(char_ratio(U"left", U"right"), 0.22, 0.005);
}

TEST(WordingGuards, AllowedAlphaRewrite) {
  Words twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back(std::u32string(1, static_cast<char32_t>(U'a' + i)) + U"w");
  Words twenty_four = twenty;
  // The position is computed anew on each pass because an insertion may reallocate the vector and
  // invalidate earlier iterators.
  for (const char32_t* extra : {U"p1", U"p2", U"p3", U"p4"}) twenty_four.insert(twenty_four.begin() + 10, extra);
  struct Case {
    const char* name;
    Words old_tokens, new_tokens;
    bool expected;
  };
  const std::array<Case, 9> cases{{
      {"equal", {U"a", U"b"}, {U"a", U"b"}, true},
      {"empty", {}, {}, true},
      {"case only", {U"Knee"}, {U"knee"}, true},
      {"three added", {U"a"}, {U"a", U"x", U"y", U"z"}, true},
      {"two removed", {U"a", U"b", U"c"}, {U"a"}, true},
      {"hypertension", {U"hypertension"}, {U"hypotension"}, true},
      {"left knee to right knee", {U"left", U"knee"}, {U"right", U"knee"}, false},
      {"three changed", {U"aa", U"bb", U"cc", U"dd"}, {U"ax", U"bx", U"cx", U"dd"}, false},
      {"four added to twenty", twenty, twenty_four, true},
  }};
  for (const Case& c : cases) EXPECT_EQ(is_allowed_alpha_rewrite(c.old_tokens, c.new_tokens), c.expected) << c.name;
}

TEST(WordingGuards, BroadRewrite) {
  // Six words are too few to be judged, even when none survive; the seven words in the last check
  // are enough.
  EXPECT_FALSE(is_broad_rewrite(U"one two three four five six", U"x"));
  EXPECT_TRUE(is_broad_rewrite(U"patient denies chest pain or shortness of breath",
                               U"patient reports chest pain and dyspnea"));
  // Eight words, four kept in order: exactly 0.5 is no broad rewrite.
  EXPECT_FALSE(is_broad_rewrite(U"a b c d e f g h", U"a b c d w x y z"));
  // Only a, b and c survive, 3 of 8, which falls below one half.
  EXPECT_TRUE(is_broad_rewrite(U"a b c d e f g h", U"a b c w x y z q"));
  // Words keep their punctuation.
  EXPECT_TRUE(is_broad_rewrite(U"a, b, c, d, e, f, g,", U"a b c d e f g"));
}

}  // namespace
}  // namespace corvane::guard

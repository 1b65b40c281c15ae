/*
 * Checks how a turn's final text is laid over the live text already typed for it. Both texts are
 * cut into words with normalized keys, and the words they share decide whether the replacement
 * goes ahead or is refused. A merge then takes the wording from the final and much of the
 * surrounding whitespace and line breaks from the live slice.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "base/utf.h"
#include "corvane/tools/app/turn_merge_plan.h"

namespace corvane::tools {
namespace {

using base::u32_to_utf8;
using base::utf8_to_u32;

TEST(TurnMergePlanTest, WordsAreLetterAndDigitRunsJoinedThroughApostrophes) {
  struct Case {
    const char* text;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"Don't", {"dont"}}, {"don\u2019t", {"dont"}}, {"e.g.", {"e", "g"}},
      {"120/80", {"120", "80"}}, {"\u2014", {}}, {"Fever, caf\u00e9s", {"fever", "caf\u00e9s"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> keys;
    for (const WordToken& token : tokenize_words(utf8_to_u32(c.text))) keys.push_back(u32_to_utf8(token.key));
    EXPECT_EQ(keys, c.keys) << c.text;
  }
}

TEST(TurnMergePlanTest, ALongLiveTextWithTooFewAnchoredWordsIsRefused) {
  struct Case {
    const char* live;
    const char* final_text;
    const char* stats;
    bool refused;
  };
  // Both the length and the share of anchored words matter. Five live words with none anchored
  // still pass, but six are refused. Of ten live words, two anchored are too few and three are
  // enough. "Fever fevers" anchors one word, because "fevers" has a different key from "fever".
  const Case cases[] = {
      {"a b c d e", "v w x y z", "anchored=0 existing=5 final=5", false},
      {"one two three four five six seven eight nine ten", "one two a b c d e f g h i j",
       "anchored=2 existing=10 final=12", true},
      {"one two three four five six seven eight nine ten", "one two three a b c d e f g h i",
       "anchored=3 existing=10 final=12", false},
      {"one two three four five six", "", "anchored=0 existing=6 final=0", true},
      {"Fever fevers", "fever, Fever", "anchored=1 existing=2 final=2", false},
  };
  for (const Case& c : cases) {
    const AnchorStats stats = anchor_stats_for(utf8_to_u32(c.live), utf8_to_u32(c.final_text));
    EXPECT_EQ(stats.as_text(), c.stats) << c.live;
    const auto plan = plan_full_turn_replacement(utf8_to_u32(c.live), utf8_to_u32(c.final_text));
    EXPECT_EQ(std::holds_alternative<Refusal>(plan), c.refused) << c.live;
    // The plan is a variant, and std::get throws on the wrong alternative, so the code is read
    // only where a refusal is expected.
    if (c.refused) {
      EXPECT_EQ(std::get<Refusal>(plan).code, "reconcile_skipped_unanchored");
    }
  }
}

TEST(TurnMergePlanTest, TheFinalKeepsTheLiveSlicesSeparatorsAndLineBreaks) {
  struct Case {
    const char* name;
    const char* live;
    const char* final_text;
    const char* merged;
  };
  // With live " seen  " and final "Seen today", the leading space and both trailing spaces come
  // from the live slice and the words from the final. With " and " and ", and", the final's comma
  // takes the place of the live leading space, yet the trailing space stays.
  const Case cases[] = {
      {"a leading space", " we saw", "We saw it", " We saw it"},
      {"a full stop and a space", ". Then", "Then we", ". Then we"},
      {"a final opening with its own mark", " and ", ", and", ", and "},
      {"live trailing whitespace", " seen  ", "Seen today", " Seen today  "},
      {"two leading line feeds", "\n\nPlan", "Plan made", "\n\nPlan made"},
      {"a final's line feed replaces a leading space", " Plan", "\nPlan made", "\nPlan made"},
      {"a live line break between the same words", "one two\nthree", "one two three", "one two\nthree"},
      {"three line feeds come back as two", "one two\n\n\nthree", "One two three.", "One two\n\nthree."},
      {"a break between words the final parted is dropped", "one two\nthree", "one four three", "one four three"},
      {"invisible characters are not kept", "\u200b we", "We", " We"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(u32_to_utf8(merge_final_into_live_slice(utf8_to_u32(c.live), utf8_to_u32(c.final_text))), c.merged)
        << c.name;
  }
}

TEST(TurnMergePlanTest, LooseTokenEquality) {
  struct Case {
    const char* x;
    const char* y;
    bool equal;
  };
  // Case and marks at a word's edge do not count, and a plural s is forgiven, but a shared stem is
  // not enough. Tokens made only of marks are compared as written, so an em dash differs from a
  // hyphen.
  const Case cases[] = {
      {"visit.", "Visit", true}, {"a", "an", false}, {"hypertension", "hypertensive", false},
      {"lab", "labs", true},     {"\u2014", "\u2014", true}, {"\u2014", "-", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens_loosely_equal(utf8_to_u32(c.x), utf8_to_u32(c.y)), c.equal) << c.x;
}

}  // namespace
}  // namespace corvane::tools

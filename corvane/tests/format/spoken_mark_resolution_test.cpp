// Finding bare spoken "colon", "period" and "quote" and resolving them to
// marks or kept words against the sentence around them.
#include "corvane/format/spoken_mark_resolution.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf.h"

namespace corvane {
namespace {

std::string u8(std::u32string_view text) { return base::u32_to_utf8(text); }

// A word with a letter, digit, underscore, hyphen or apostrophe joined to it is no candidate, and
// the curly apostrophe U+2019 counts like the straight one. Without this, "semicolon" or "colon's"
// would be cut up into marks.
TEST(SpokenMarkDetection, WholeWordsOnlyAcrossCaseAndDiacritics) {
  for (const std::u32string_view text : {U"colon's", U"colon-like", U"period2", U"quotes", U"unquote", U"semicolon",
                                         U"colon\u2019s", U"_period"}) {
    EXPECT_FALSE(contains_ambiguous_spoken_punctuation(text)) << u8(text);
  }
  struct Case {
    std::u32string text;
    std::string kind;
  };
  // Case and diacritics are folded before matching, so the reported kind is the plain lowercase
  // word: "côlon" gives one candidate of kind "colon".
  const Case cases[] = {{U"COLON", "colon"}, {U"Period", "period"}, {U"c\u00f4lon", "colon"}, {U"quote", "quote"}};
  for (const Case& c : cases) {
    EXPECT_TRUE(contains_ambiguous_spoken_punctuation(c.text)) << u8(c.text);
    const LocalResolution resolution = resolve_ambiguous_spoken_punctuation(c.text);
    ASSERT_EQ(resolution.candidates.size(), 1u) << u8(c.text);
    EXPECT_EQ(resolution.candidates[0].kind, c.kind) << u8(c.text);
  }
  // This narrower check passes over "quote", which the verdict rules turn into a mark in whatever
  // context; it answers true just where a word-or-mark choice has to be made.
  EXPECT_FALSE(contains_word_or_mark_candidate(U"she said quote"));
  EXPECT_TRUE(contains_word_or_mark_candidate(U"the c\u00f4lon"));
  // Positions are UTF-32 indexes into the input: "Plan " takes 0 to 4, so "colon" starts at 5, and
  // "rest" at 11 puts "period" at 16.
  EXPECT_EQ(candidate_positions(U"Plan colon rest period"), (std::set<std::int64_t>{5, 16}));
}

// With no candidate the text comes back as it was, and the description is empty. Empty input gives
// empty output.
TEST(SpokenMarkResolution, TextWithoutCandidatesIsUnchanged) {
  const LocalResolution resolution = resolve_ambiguous_spoken_punctuation(U"No marks here.");
  EXPECT_EQ(resolution.text, U"No marks here.");
  EXPECT_TRUE(resolution.positions().empty());
  EXPECT_EQ(resolution.describe(), "");
  EXPECT_EQ(resolve_ambiguous_spoken_punctuation(U"").text, U"");
}

TEST(SpokenMarkResolution, Quotations) {
  struct Case {
    std::u32string text;
    std::u32string resolved;
    // Unlike candidate_positions, these index the resolved text, one entry per candidate in the
    // order spoken, so they need not ascend.
    std::vector<std::int64_t> positions;
  };
  // A stop or comma after the closing quote moves inside it, and a comma that ends the text is
  // dropped. In "quote fine quote period" the opening mark lands at 9. The spoken period goes
  // inside at 14 and pushes the closing mark to 15, hence {9, 15, 14}.
  const Case cases[] = {
      {U"she said quote fine quote. Then", U"she said \"fine.\" Then", {9, 15}},
      {U"she said, quote fine quote, and left", U"she said \"fine,\" and left", {9, 15}},
      {U"she said quote fine quote,", U"she said \"fine\"", {9, 14}},
      {U"she said quote fine quote period", U"she said \"fine.\"", {9, 15, 14}},
      {U"(quote fine", U"(\"fine", {1}},
  };
  for (const Case& c : cases) {
    const LocalResolution resolution = resolve_ambiguous_spoken_punctuation(c.text);
    EXPECT_EQ(resolution.text, c.resolved) << u8(c.text);
    EXPECT_EQ(resolution.positions(), c.positions) << u8(c.text);
  }
  // The description joins one kind:source:verdict triple per candidate with commas; here both
  // quotes come from the same default rule.
  EXPECT_EQ(resolve_ambiguous_spoken_punctuation(U"she said quote fine quote. Then").describe(),
            "quote:quote_default:punctuation,quote:quote_default:punctuation");
}

TEST(SpokenMarkResolution, MarksAndKeptWords) {
  struct Case {
    std::u32string text;
    std::u32string context_before;
    std::u32string resolved;
    std::vector<std::int64_t> positions;
    std::string describe;
  };
  const Case cases[] = {
      {U"fine, period", U"", U"fine.", {4}, "period:adjacent_auto_punctuation:punctuation"},
      {U"the sigmoid c\u00f4lon", U"", U"the sigmoid colon", {12}, "colon:medical_anatomy:word"},
      {U"Findings colon. normal", U"", U"Findings: normal", {8}, "colon:unresolved:punctuation"},
      {U"Plan colon rest and fluids", U"", U"Plan: rest and fluids", {4}, "colon:unresolved:punctuation"},
      {U"her period is heavy", U"", U"her period is heavy", {4}, "period:possessive:word"},
      {U"she missed her period", U"", U"she missed her period", {15}, "period:possessive:word"},
      {U"the patient's period", U"", U"the patient's period", {14}, "period:possessive_ambiguous:word"},
      {U"I reassured her period", U"", U"I reassured her.", {15}, "period:her_ambiguous:punctuation"},
      {U"period Was heavy", U"She had her", U"period was heavy", {0}, "period:possessive:word"},
      {U"period Wasn't heavy", U"She had her", U"period Wasn't heavy", {0}, "period:possessive:word"},
      {U"period Started", U"She had her", U"period Started", {0}, "period:possessive:word"},
      {U"period", U"The patient is stable", U".", {0}, "period:unresolved:punctuation"},
      {U"colon cancer screening", U"Family history of", U"colon cancer screening", {0},
       "colon:colon_attributive:word"},
      {U"history colon cancer", U"", U"history: cancer", {7}, "colon:unresolved:punctuation"},
      {U"colon cancer", U"History:", U"colon cancer", {0}, "colon:colon_attributive:word"},
      {U"period. She", U"She missed her", U"period. She", {0}, "period:possessive:word"},
  };
  for (const Case& c : cases) {
    // The context takes part in the decision but is not copied into the result, so positions still
    // count from the start of c.text. "History:" before "colon cancer" supplies the heading mark
    // that lets "colon" stay a word.
    const LocalResolution resolution =
        resolve_ambiguous_spoken_punctuation(c.text, {.context_before = c.context_before});
    EXPECT_EQ(resolution.text, c.resolved) << u8(c.text);
    EXPECT_EQ(resolution.positions(), c.positions) << u8(c.text);
    EXPECT_EQ(resolution.describe(), c.describe) << u8(c.text);
  }
}

// The trailing context also stays out of the returned text. Without " cancer" after it, "colon"
// would not have the following noun that the attributive rule relies on.
TEST(SpokenMarkResolution, ContextAfterTheCaretReachesTheRules) {
  // The next words in the field make "colon" attributive.
  const LocalResolution resolution =
      resolve_ambiguous_spoken_punctuation(U"history of colon", {.context_after = U" cancer in her father"});
  EXPECT_EQ(resolution.text, U"history of colon");
  EXPECT_EQ(resolution.describe(), "colon:colon_attributive:word");
}

TEST(SpokenMarkResolution, JudgedCandidatesAreCopiedThrough) {
  const std::u32string text = U"Plan c\u00f4lon rest period";
  // The set holds input positions, and 5 is where "côlon" starts. A judged candidate is left out
  // of the result's candidates and copied with its diacritic, unlike a word kept by a rule, which
  // is rewritten as "colon".
  const LocalResolution skipped = resolve_ambiguous_spoken_punctuation(text, {.already_judged = {{5}}});
  EXPECT_EQ(skipped.text, U"Plan c\u00f4lon rest.");
  ASSERT_EQ(skipped.candidates.size(), 1u);
  EXPECT_EQ(skipped.candidates[0].kind, "period");
  // An empty set excludes nothing, so both candidates are resolved.
  EXPECT_EQ(resolve_ambiguous_spoken_punctuation(text, {.already_judged = std::set<std::int64_t>{}}).text,
            U"Plan: rest.");
  // Two candidates can share the mark between them: the recogniser's stop is absorbed and does not
  // show up as a third mark.
  const LocalResolution twice = resolve_ambiguous_spoken_punctuation(U"period.colon");
  EXPECT_EQ(twice.text, U".:");
  EXPECT_EQ(twice.candidates.size(), 2u);
  EXPECT_EQ(resolve_contextual_spoken_punctuation(U"Plan colon rest").first, U"Plan: rest");
  EXPECT_EQ(resolve_ambiguous_spoken_punctuation(U"Plan colon rest", {.force_literal_colon = true}).text,
            U"Plan colon rest");
}

}  // namespace
}  // namespace corvane

// The word-or-mark rules for a bare spoken "colon", "period" or "quote".
#include "corvane/format/spoken_mark_verdict.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/utf.h"
#include "corvane/format/spoken_mark_resolution.h"

namespace corvane {
namespace {

// Splits a context into words in reading order, so the last word of a before-context is the one
// next to the candidate.
WordList words(std::u32string_view text) { return spoken_mark_words(text); }

// The first rule that applies decides, so several rows satisfy more than one rule in order to pin
// the precedence. The source names the deciding rule, and an empty verdict means that the local
// rules leave the choice open.
TEST(SpokenMarkVerdict, RulesInOrder) {
  struct Case {
    const char* name;
    std::u32string kind;
    std::u32string before;
    std::u32string after;
    VerdictFlags flags;
    std::optional<std::string> verdict;
    std::string source;
  };
  const std::optional<std::string> word = std::string(VERDICT_WORD);
  const std::optional<std::string> mark = std::string(VERDICT_PUNCTUATION);
  const std::optional<std::string> none = std::nullopt;
  // The two flag sets separate a lowercase next word from a sentence that also runs on past
  // "period". The washout rows depend on this: "a washout period is planned" keeps the word with
  // runs_on, while "a washout period" before "the" without flags stays open.
  const VerdictFlags lowercase_next{.next_word_lowercase = true};
  const VerdictFlags runs_on{.continues_after_period = true, .next_word_lowercase = true};
  // The recogniser's own mark outranks a possessive: "missed her" gives a word, but the same words
  // after an automatic stop give a mark. Reach is limited too. "her last heavy irregular" puts
  // three modifiers after "her" and is unresolved. An article before "colon" reaches across three
  // modifiers, as in "the entire distal redundant", but not across four. "history colon cancer"
  // stays open until heading_mark_present says that the heading already has its colon.
  const Case cases[] = {
      {"every quote", U"quote", U"the patient's", U"is", {}, mark, "quote_default"},
      {"after a recogniser comma", U"period", U"her", U"", {.adjacent_auto_comma = true}, mark,
       "adjacent_auto_punctuation"},
      {"after a stop", U"period", U"missed her", U"", {.adjacent_auto_stop = true}, mark, "adjacent_auto_punctuation"},
      {"missed her period", U"period", U"missed her", U"", {}, word, "possessive"},
      {"during her next period", U"period", U"during her next", U"", {}, word, "possessive"},
      {"I reassured her period", U"period", U"i reassured her", U"", {}, none, "her_ambiguous"},
      {"I reassured her period. She", U"period", U"i reassured her", U"she", {}, none, "her_ambiguous"},
      {"her period is heavy", U"period", U"her", U"is heavy", lowercase_next, word, "possessive"},
      {"the patient's period", U"period", U"the patient's", U"", {}, none, "possessive_ambiguous"},
      {"the patient's last period", U"period", U"the patient's last", U"", {}, word, "possessive"},
      {"it's period", U"period", U"it's", U"", {}, none, "unresolved"},
      {"her last heavy irregular period", U"period", U"her last heavy irregular", U"", {}, none, "unresolved"},
      {"a washout period is planned", U"period", U"a washout", U"is planned", runs_on, word, "period_compound"},
      {"a washout period. The", U"period", U"a washout", U"the", {}, none, "unresolved"},
      {"heard from her period, she", U"period", U"heard from her", U"she", runs_on, word, "possessive"},
      {"trailing comma after a modifier", U"period", U"the last", U"will", {.trailing_auto_comma = true}, word,
       "trailing_auto_comma"},
      {"trailing comma after a finished sentence", U"period", U"sepsis", U"will", {.trailing_auto_comma = true}, none,
       "unresolved"},
      {"grace period", U"period", U"grace", U"", {}, word, "period_compound"},
      {"menstrual period", U"period", U"last menstrual", U"", {}, word, "menstrual_period"},
      {"for a period", U"period", U"for a", U"", {}, word, "duration_period"},
      {"a two-week period", U"period", U"a two-week", U"", {}, word, "duration_period"},
      {"a two-weeks period", U"period", U"a two-weeks", U"", {}, none, "unresolved"},
      {"a short period of time", U"period", U"a short", U"of time", {.followed_by_spoken_of = true}, word,
       "duration_period"},
      {"the period of", U"period", U"the", U"of", {}, word, "duration_period"},
      {"sigmoid colon", U"colon", U"the sigmoid", U"", {}, word, "medical_anatomy"},
      {"the colon was", U"colon", U"the", U"was", {}, word, "colon_copula"},
      {"the entire colon", U"colon", U"the entire", U"", {}, word, "colon_determiner"},
      {"the entire distal redundant colon", U"colon", U"the entire distal redundant", U"", {}, word,
       "colon_determiner"},
      {"an article four modifiers back", U"colon", U"the entire distal redundant tortuous", U"", {}, none,
       "unresolved"},
      {"his colon", U"colon", U"his", U"", {}, word, "possessive"},
      {"family history of colon cancer", U"colon", U"family history of", U"cancer", {}, word, "colon_attributive"},
      {"history colon cancer", U"colon", U"history", U"cancer", {}, none, "unresolved"},
      {"history: colon cancer", U"colon", U"history", U"cancer", {.heading_mark_present = true}, word,
       "colon_attributive"},
      {"of course colon cancer", U"colon", U"of course", U"cancer", {}, word, "colon_attributive"},
      {"Plan colon", U"colon", U"plan", U"rest", {}, none, "unresolved"},
      {"a bare colon", U"colon", U"", U"", {}, none, "unresolved"},
      {"a bare period", U"period", U"", U"", {}, none, "unresolved"},
  };
  // Verdict and source are compared separately, because two rows can both have no verdict and
  // still differ in why.
  for (const Case& c : cases) {
    const LocalVerdict verdict = local_verdict(c.kind, words(c.before), words(c.after), c.flags);
    EXPECT_EQ(verdict.verdict, c.verdict) << c.name;
    EXPECT_EQ(verdict.source, c.source) << c.name;
  }
  // Both sources come with no verdict, so the source alone picks the fallback: the ambiguous
  // possessive keeps the word and the ambiguous "her" gives the mark.
  EXPECT_TRUE(keeps_word_when_undecided(SOURCE_POSSESSIVE_AMBIGUOUS));
  EXPECT_FALSE(keeps_word_when_undecided(SOURCE_HER_AMBIGUOUS));
}

// Asks whether the words before a stop are incomplete without the noun "period". "missed her" is,
// while "reassured her" can end a sentence, so the verb before "her" matters.
TEST(SpokenMarkVerdict, NounOwedThroughAStop) {
  struct Case {
    std::u32string before;
    bool allow_ambiguous_tail;
    bool owed;
  };
  // The flag widens the answer to tails that might or might not need the noun: "a washout" is owed
  // one only when ambiguous tails are allowed. Empty context owes nothing even then.
  const Case cases[] = {
      {U"last menstrual", false, true}, {U"during the grace", false, true}, {U"a", false, true},
      {U"her next", false, true},       {U"missed her", false, true},       {U"reassured her", false, false},
      {U"the patient's", false, false}, {U"", true, false},                 {U"a washout", true, true},
      {U"a washout", false, false},     {U"his", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(period_noun_is_owed(words(c.before), c.allow_ambiguous_tail), c.owed) << base::u32_to_utf8(c.before);
  }
}

// The result is the index of the possessive from the start of the list, not its distance from the
// end: "saw her" gives 1 and "her last heavy" gives 0. No more than two words may follow it, and
// an intervening "period" blocks it even at distance one.
TEST(SpokenMarkVerdict, PossessivesWithinReach) {
  EXPECT_EQ(possessive_within_reach(words(U"her period")), std::nullopt);
  EXPECT_EQ(possessive_within_reach(words(U"saw her")), 1u);
  EXPECT_EQ(possessive_within_reach(words(U"her last heavy")), 0u);
  EXPECT_EQ(possessive_within_reach(words(U"her last heavy irregular")), std::nullopt);
  // An 's ending is not enough: "patient's" owns something, while "she's" is a contraction and
  // must not make the next noun a possession.
  EXPECT_TRUE(is_possessive(U"patient\u2019s"));
  EXPECT_FALSE(is_possessive(U"she\u2019s"));
}

}  // namespace
}  // namespace corvane

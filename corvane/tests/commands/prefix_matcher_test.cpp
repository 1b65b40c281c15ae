/*
 * Checks the matchers that tell whether dictated text ends in the beginning of a multi-word phrase
 * or already contains a whole one. Phrases are normalised and split into leading parts, so "go to
 * end" yields "go" and "go to"; texts are also compared with the blanks between words removed,
 * which finds words that were run together. The command matcher holds two groups, command phrases
 * and extra phrases, that are replaced separately and indexed as one. The unit matcher gets its
 * phrases at construction and answers the same prefix question for units.
 */
#include "corvane/commands/prefix_matcher.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/utf.h"
#include "corvane/commands/registry.h"
#include "corvane/intake/boundary_vocabulary.h"

namespace corvane::commands {
namespace {

// Copies into an ordered set of UTF-8 strings, so the expected values can be written as narrow
// literals and the index's own order does not matter.
std::set<std::string> sorted(const PhraseIndex::Set& set) {
  std::set<std::string> out;
  for (const std::u32string& item : set) out.insert(base::u32_to_utf8(item));
  return out;
}

const CommandPrefixMatcher& builtin_matcher() {
  // Built on the first call and then shared; it is const, so no test can change it for another.
  static const CommandPrefixMatcher matcher(CommandRegistry().get_multi_word_phrases());
  return matcher;
}

TEST(CommandPrefixMatcher, KeepsProperLeadingPartsOfMultiWordPhrases) {
  // The capitals and the double blank are normalised away. "select" has one word and so no leading
  // part, which keeps it out of both sets.
  CommandPrefixMatcher matcher({"Go To  End", "select", "new paragraph"});
  EXPECT_EQ(sorted(matcher.prefixes()), (std::set<std::string>{"go", "go to", "new"}));
  EXPECT_EQ(sorted(matcher.full_phrases()), (std::set<std::string>{"go to end", "new paragraph"}));
  matcher.replace_extra_phrases({"insert normal exam", "go to"});
  // "go to" is now a whole phrase as well as a leading part of "go to end"; its own leading part
  // "go" was already counted.
  EXPECT_EQ(matcher.prefix_count(), 5);  // go, go to, new, insert, insert normal
  matcher.replace_extra_phrases({});
  EXPECT_EQ(matcher.prefix_count(), 3);  // the built-in phrases stay
  EXPECT_EQ(sorted(matcher.full_phrases()), (std::set<std::string>{"go to end", "new paragraph"}));
  matcher.replace_extra_phrases({"insert normal exam"});
  // Replaces the command group alone: "go" and "new" disappear, while "insert" from the extra
  // phrases stays.
  matcher.replace_command_phrases(std::vector<std::string>{"scratch that"});
  EXPECT_EQ(sorted(matcher.prefixes()), (std::set<std::string>{"insert", "insert normal", "scratch"}));
  EXPECT_EQ(matcher.first_words(), (std::set<std::u32string>{U"insert", U"scratch"}));
}

TEST(CommandPrefixMatcher, BuiltInPhrasesTailTests) {
  struct Case {
    const char* text;
    bool prefix;
    bool full;
  };
  // The two answers are independent: "please go to" completes one phrase and may begin a longer
  // one. The prefix test looks at the end of the text, so "new" in "the new line was" does not
  // count, while the full test finds a phrase in the middle too. A closing mark, as in "Select.",
  // is ignored.
  const Case cases[] = {
      {"the patient will open", true, false},
      {"the patient will open parenthesis", false, true},
      {"please go to", true, true},
      {"Select.", true, false},
      {"\xc3\xb3pen", true, false},                 // "ópen" is folded first
      {"insert c\xc3\xb4lon", false, true},         // "côlon"
      {"comma", false, false},                      // single-word phrases are never indexed
      {"newline", false, true},                     // one merged word: the collapsed test alone
      {"the new line was", false, true},             // the run "new", "line" merged is "newline"
      {"I will scratch that itch.", false, true},
      {"", false, false},
      {"... ,", false, false},
  };
  const CommandPrefixMatcher& matcher = builtin_matcher();
  for (const Case& c : cases) {
    EXPECT_EQ(matcher.matches_prefix(base::utf8_to_u32(c.text)), c.prefix) << c.text;
    EXPECT_EQ(matcher.matches_full(base::utf8_to_u32(c.text)), c.full) << c.text;
  }
  EXPECT_FALSE(matcher.prefixes().contains(U"comma"));
  EXPECT_EQ(matcher.max_words(), 5);
}

TEST(CommandPrefixMatcher, WindowsAreBoundedByTheLongestPhrase) {
  // Longest phrase: three words. The prefix test looks at two trailing words
  // at most, the full test at three.
  const CommandPrefixMatcher matcher({"alpha beta gamma", "beta gamma"});
  struct Case {
    const char* text;
    bool prefix;
    bool full;
  };
  // The leading parts are "alpha", "alpha beta" and "beta". "x alpha beta gamma" ends in "gamma"
  // or "beta gamma", neither of which is one, so the prefix answer is false although the phrase is
  // complete.
  const Case cases[] = {
      {"x alpha beta", true, false},
      {"x alpha beta gamma", false, true},
      {"x y alphabeta", true, false},  // the collapsed prefix "alphabeta"
      {"alphabetagamma and more", false, true},
      {"more then alphabetagamma", false, true},
      {"more alphabetagamma then", false, true},  // a merged run in the middle
      {"gamma beta alpha", true, false},  // ends on the leading part "alpha"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matcher.matches_prefix(base::utf8_to_u32(c.text)), c.prefix) << c.text;
    EXPECT_EQ(matcher.matches_full(base::utf8_to_u32(c.text)), c.full) << c.text;
  }
}

TEST(CommandPrefixMatcher, MergedMacroPhrasesMatchWhereverTheyStand) {
  // Starts without command phrases, so the answers below come from the extra phrases alone.
  CommandPrefixMatcher matcher;
  matcher.replace_extra_phrases({"CVS PE", "cvs pe geriatric wellness"});
  struct Case {
    const char* text;
    bool full;
  };
  const Case cases[] = {
      {"cvspe greater than 60", true},
      {"cvspe geriatric wellness", true},
      {"patient had CVSPE", true},
      {"patient had cvspe today", true},
      {"patient had cvs today", false},
      {"cvs pe", true},
  };
  for (const Case& c : cases) EXPECT_EQ(matcher.matches_full(base::utf8_to_u32(c.text)), c.full) << c.text;
  // True because of the longer phrase, whose second leading part is "cvs pe"; the shorter one has
  // just "cvs" as a leading part.
  EXPECT_TRUE(matcher.matches_prefix(U"order a CVSPE"));  // the collapsed leading part "cvspe"
}

TEST(CommandPrefixMatcher, ReplacingOneGroupKeepsTheOther) {
  CommandPrefixMatcher matcher({"new paragraph", "go to end"});
  // Taken before any extra phrase is added, as the reference for the state after they are removed
  // again.
  const std::set<std::string> builtin_only = sorted(matcher.prefixes());
  matcher.replace_extra_phrases({"new patient visit", "wrap up"});
  EXPECT_TRUE(matcher.matches_prefix(U"start the wrap"));
  matcher.replace_extra_phrases({});
  // "new" came from both lists and stays.
  EXPECT_EQ(sorted(matcher.prefixes()), builtin_only);
  EXPECT_FALSE(matcher.matches_prefix(U"start the wrap"));
  matcher.replace_extra_phrases({"wrap up"});
  matcher.replace_command_phrases(std::vector<std::string>{"scratch that"});
  EXPECT_TRUE(matcher.matches_prefix(U"wrap"));
  EXPECT_FALSE(matcher.matches_full(U"new paragraph"));
  EXPECT_EQ(matcher.extra_phrases(), (std::vector<std::string>{"wrap up"}));
}

TEST(UnitPhraseMatcher, IndexesTheMultiWordUnitsOnly) {
  // Has to exist before the matcher, because the summary line is logged while the matcher is being
  // built.
  base::log::Capture logs;
  const UnitPhraseMatcher matcher(unit_table_phrases());
  EXPECT_EQ(matcher.full_phrases().size(), 13u);
  EXPECT_EQ(matcher.prefix_count(), 13);
  // Fewer first words than phrases, because some units begin with the same word.
  EXPECT_EQ(matcher.first_words().size(), 9u);
  EXPECT_EQ(matcher.max_words(), 3);
  EXPECT_EQ(logs.messages("corvane.voice_commands"),
            (std::vector<std::string>{
                "UnitPhraseMatcher built: 13 multi-word phrases, 13 prefixes, 9 first-words, max_words=3"}));
  struct Case {
    const char* text;
    bool prefix;
  };
  // "mm of" leads into a longer unit, so more may follow. "120 mm hg" is already complete: neither
  // "mm hg" nor "hg" begins a longer one, so there is nothing to wait for.
  const Case cases[] = {
      {"BP 120 over 80 mm of", true}, {"120 mm", true},       {"98 degrees", true},
      {"120 mm hg", false},           {"mmHg", false},        {"beats per", true},
      {"beats per minute", false},    {"120 milligrams", false},
  };
  for (const Case& c : cases) EXPECT_EQ(matcher.matches_prefix(base::utf8_to_u32(c.text)), c.prefix) << c.text;
  EXPECT_TRUE(matcher.is_first_word(U"  MM \t"));
  // Blanks around the word and its case are ignored, but a mark is not stripped here.
  EXPECT_FALSE(matcher.is_first_word(U"mm."));
  EXPECT_FALSE(matcher.is_first_word(U"hg"));
}

// An empty matcher is a valid state: it answers false to both questions, and the summary line is
// not logged.
TEST(UnitPhraseMatcher, BuiltFromNothingKnowsNoUnit) {
  base::log::Capture logs;
  const UnitPhraseMatcher matcher;
  EXPECT_FALSE(matcher.matches_prefix(U"120 mm"));
  EXPECT_FALSE(matcher.is_first_word(U"mm"));
  EXPECT_EQ(matcher.prefix_count(), 0);
  EXPECT_TRUE(logs.messages("corvane.voice_commands").empty());
}

}  // namespace
}  // namespace corvane::commands

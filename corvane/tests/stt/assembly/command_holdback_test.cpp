/*
 * Checks which trailing words of a live turn are held back because they may still grow into a
 * spoken command. A hold is the index of the first word kept back. One rule looks for multi-word
 * phrases begun at the end, another for starters such as "select" that take free words after them,
 * and first_command_hold_index combines the two. The tables these rules read are built once from
 * plain phrase lists, and further tests cover that build, the check for an unfinished selection
 * range and the length of a trailing partial phrase.
 */
#include "corvane/stt/assembly/command_holdback.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "corvane/stt/assembly/word_tables.h"
#include "corvane/tests/stt/assembly/words_fixture.h"

namespace corvane {
namespace {

using namespace assembly;
using test::u32;
using test::words;

constexpr std::optional<std::size_t> kAbsent = std::nullopt;

// The command phrases, starters and newline commands of the worked examples.
AssemblyWordTables example_tables() {
  AssemblyWordTables tables;
  const std::vector<std::u32string> phrases{U"new line",  U"next line",         U"new paragraph",
                                            U"go to",     U"go to end",         U"go to end of line",
                                            U"start numbered list", U"select that", U"delete that"};
  // "go to" is a starter and a command phrase at once, so both rules can report it, as in "we will
  // go to".
  const std::vector<std::u32string> starters{U"select", U"delete", U"go to"};
  const std::vector<std::u32string> newlines{U"new line", U"next line", U"new paragraph"};
  tables.set_command_phrases(phrases);
  tables.set_parameterized_starters(starters);
  tables.set_newline_command_phrases(newlines);
  return tables;
}

TEST(CommandHoldback, WorkedExamples) {
  const AssemblyWordTables tables = example_tables();
  struct Case {
    const char* words;
    std::optional<std::size_t> multi_word;
    std::optional<std::size_t> starter;
    std::optional<std::size_t> hold;
  };
  // A partial last word counts from three characters: "lis" holds, "li" does not. A complete
  // phrase is still held while it ends the turn and is let go once other words follow. "select"
  // holds with eight words after it, and the row that adds "now" makes nine and releases.
  const std::array cases{
      Case{"the patient is stable start", 4, kAbsent, 4},
      Case{"the patient is stable start numbered list", 4, kAbsent, 4},
      Case{"start numbered list the first item", kAbsent, kAbsent, kAbsent},
      Case{"she is stable new par", 3, kAbsent, 3},
      Case{"she is stable ne", kAbsent, kAbsent, kAbsent},
      Case{"start numbered lis", 0, kAbsent, 0},
      Case{"start numbered li", kAbsent, kAbsent, kAbsent},
      Case{"we will go to", 2, 2, 2},
      Case{"go to the ER", kAbsent, kAbsent, kAbsent},
      Case{"go to end of the day and then", 0, kAbsent, 0},
      Case{"go to end of the day one two three four five six", kAbsent, kAbsent, kAbsent},
      Case{"plan select the", kAbsent, 1, 1},
      Case{"select the first three words of the second sentence", kAbsent, 0, 0},
      Case{"select the first three words of the second sentence now", kAbsent, kAbsent, kAbsent},
      Case{"I appreciate you new line", 3, kAbsent, 2},
      Case{"You new line", 1, kAbsent, 0},
  };
  for (const Case& c : cases) {
    const Words w = words(c.words);
    EXPECT_EQ(first_multi_word_command_hold_index(w, tables.command_phrases), c.multi_word) << c.words;
    EXPECT_EQ(parameterized_starter_hold_index(w, tables.parameterized_starters), c.starter) << c.words;
    EXPECT_EQ(first_command_hold_index(w, tables.hold_tables()), c.hold) << c.words;
  }
}

TEST(CommandHoldback, EdgeCasesOfTheHoldRules) {
  const AssemblyWordTables tables = example_tables();
  struct Case {
    const char* words;
    std::optional<std::size_t> hold;
  };
  // These rows sit on the limits. "you you new line" holds at 0, so the step back covers a run of
  // "you". After "go to end", "of" and seven more words make eight and still hold; one more
  // releases. Case and punctuation do not matter, as "Start, numbered: list." shows.
  const std::array cases{
      Case{"review of systems new", 3},
      Case{"thank you New line", 1},
      Case{"you you new line", 0},
      Case{"select one two three four five six seven eight", 0},
      Case{"select one two three four five six seven eight nine", kAbsent},
      Case{"we go to", 1},
      Case{"go to end of one two three four five six seven", 0},
      Case{"go to end of one two three four five six seven eight", kAbsent},
      Case{"Start, numbered: list.", 0},
      Case{"", kAbsent},
  };
  for (const Case& c : cases) EXPECT_EQ(first_command_hold_index(words(c.words), tables.hold_tables()), c.hold) << c.words;
}

TEST(CommandHoldback, LongTurnsHoldAtTheirEnd) {
  const AssemblyWordTables tables = example_tables();
  // Starters far from the end no longer hold.
  Words speech;
  // Puts "select" at words 0, 7, 14, 21, 28 and 35 of 60. The last has 24 words after it, well
  // past the eight a starter waits for, so none of them may hold.
  for (int i = 0; i < 60; ++i) speech.push_back(i % 7 == 0 && i < 40 ? U"select" : U"stable");
  struct Case {
    const char* ending;
    std::optional<std::size_t> hold;  // counted from the end of the speech
  };
  const std::array cases{
      Case{"", kAbsent},
      Case{"you new line", 0},
      Case{"go to end of one two three four five six seven", 0},
      Case{"select one two three four five six seven eight", 0},
      Case{"start numbered lis", 0},
      Case{"plan start", 1},
  };
  for (const Case& c : cases) {
    Words turn = speech;
    const Words ending = words(c.ending);
    turn.insert(turn.end(), ending.begin(), ending.end());
    // The result must be an index into the whole turn, not into its last few words: "plan start"
    // holds at 60 + 1 = 61.
    const auto expected = c.hold ? std::optional<std::size_t>(speech.size() + *c.hold) : kAbsent;
    EXPECT_EQ(first_command_hold_index(turn, tables.hold_tables()), expected) << c.ending;
  }
}

TEST(CommandHoldback, NothingIsHeldWithoutTables) {
  const AssemblyWordTables empty;
  for (const char* w : {"start numbered list", "select the", "you new line"}) {
    EXPECT_EQ(first_command_hold_index(words(w), empty.hold_tables()), kAbsent) << w;
    // Here "nothing" is a count of 0, not an absent index.
    EXPECT_EQ(trailing_incomplete_command_words(words(w), empty.command_phrases), 0u) << w;
  }
}

TEST(CommandHoldback, SelectionRangeWithoutItsEnd) {
  struct Case {
    const char* words;
    bool missing_end;
  };
  // True needs a "select" with a range word as the very last word after it. "select a to b select
  // c to" is open because of its second range, and "plan to select" is not, since its "to" comes
  // before the "select".
  const std::array cases{
      Case{"select the plan through", true},
      Case{"Select plan, thru,", true},
      Case{"select the plan through the assessment", false},
      Case{"select", false},
      Case{"select through", true},
      Case{"select plan to", true},
      Case{"select plan to knee", false},
      Case{"select a to b select c to", true},
      Case{"the plan through", false},
      Case{"plan to select", false},
  };
  for (const Case& c : cases) EXPECT_EQ(select_range_missing_end(words(c.words)), c.missing_end) << c.words;
}

TEST(CommandHoldback, TablesKeepMultiWordPhrasesAndTheirContinuations) {
  const std::vector<std::u32string> phrases{U"newline", U"go to", U"go to end", U"Go to end of line", U"go-to"};
  const CommandPhraseTable table = CommandPhraseTable::build(phrases);
  // "newline" and "go-to" normalise to one word each, so they are left out of a table for
  // multi-word phrases.
  EXPECT_EQ(table.phrases, (std::vector<CommandPhrase>{{U"go", U"to"},
                                                       {U"go", U"to", U"end"},
                                                       {U"go", U"to", U"end", U"of", U"line"}}));
  EXPECT_EQ(table.max_words, 5u);
  // The keys are registered phrases that a longer one extends, with the word that would come next.
  // "go to end of" is no key, because it is not a phrase of its own.
  EXPECT_EQ(table.continuations, (PhraseContinuations{{{U"go", U"to"}, {U"end"}}, {{U"go", U"to", U"end"}, {U"of"}}}));

  const std::vector<std::u32string> starters{U"select", U"  ", U"Go to"};
  // Unlike the phrase table, the starters keep single words; the blank entry is dropped.
  EXPECT_EQ(build_parameterized_starters(starters), (std::vector<CommandPhrase>{{U"select"}, {U"go", U"to"}}));
}

TEST(CommandHoldback, TrailingRunThatBeginsALongerPhrase) {
  const AssemblyWordTables tables = example_tables();
  struct Case {
    const char* words;
    std::size_t run;
  };
  // "go to" is complete but still counts 2, because "go to end" could follow. "go to end of line"
  // counts 0, as no listed phrase is longer.
  const std::array cases{
      Case{"we will go to end", 3}, Case{"we will go to", 2}, Case{"please go", 1},
      Case{"go to end of line", 0}, Case{"the patient", 0},   Case{"start numbered", 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(trailing_incomplete_command_words(words(c.words), tables.command_phrases), c.run) << c.words;
}

}  // namespace
}  // namespace corvane

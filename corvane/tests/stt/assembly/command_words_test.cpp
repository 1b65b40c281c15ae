/*
 * Checks the small text helpers that command matching rests on: the normal form of a word and of a
 * phrase, the test for a half-spoken word, and the splitting and joining of words.
 */
#include "corvane/stt/assembly/command_words.h"

#include <gtest/gtest.h>

#include <array>

#include "corvane/tests/stt/assembly/words_fixture.h"

namespace corvane {
namespace {

using namespace assembly;
using test::u32;

TEST(CommandWords, NormalFormFoldsLowersAndKeepsOnlyAsciiLettersAndDigits) {
  struct Case {
    const char* word;
    const char* norm;
  };
  // An accented letter keeps its base letter, so "Côlon," equals "colon". Characters with no ASCII
  // letter or digit behind them vanish, which makes "μg" just "g" and a lone dash empty.
  const std::array cases{
      Case{"Paragraph.", "paragraph"}, Case{"Thru,", "thru"},   Case{"new-line", "newline"},
      Case{"Señor", "senor"},          Case{"3:00", "300"},     Case{"—", ""},
      Case{"Côlon,", "colon"},         Case{"You.", "you"},     Case{"ÉCHO", "echo"},
      Case{"μg", "g"},                 Case{"", ""},            Case{"?!", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(test::utf8(normalize_cmd_word(u32(c.word))), c.norm) << c.word;
  EXPECT_EQ(normalize_cmd_word(U"Côlon,"), normalize_cmd_word(U"colon"));
}

TEST(CommandWords, PhraseNormalisationDropsPiecesThatVanish) {
  EXPECT_EQ(normalize_cmd_phrase(U" New  — Paragraph. "), (CommandPhrase{U"new", U"paragraph"}));
  // Splitting is done on white space alone, so a hyphenated form becomes one word and differs from
  // the phrase "new line".
  EXPECT_EQ(normalize_cmd_phrase(U"new-line"), (CommandPhrase{U"newline"}));
  EXPECT_TRUE(normalize_cmd_phrase(U"... —").empty());
}

TEST(CommandWords, IncompleteWordNeedsThreeCharactersOfAStrictPrefix) {
  struct Case {
    const char* partial;
    const char* expected;
    bool incomplete;
  };
  // Both arguments must already be in normal form: "Par" fails on its capital. The full word does
  // not count as incomplete.
  const std::array cases{
      Case{"par", "paragraph", true},  Case{"para", "paragraph", true}, Case{"pa", "paragraph", false},
      Case{"line", "line", false},     Case{"lines", "line", false},    Case{"Par", "paragraph", false},
      Case{"pas", "paragraph", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_incomplete_command_word(u32(c.partial), u32(c.expected)), c.incomplete) << c.partial << " " << c.expected;
}

TEST(CommandWords, WordSplittingAndDeltaForm) {
  EXPECT_EQ(split_words(U"  review\tof \n systems  "), (Words{U"review", U"of", U"systems"}));
  EXPECT_TRUE(split_words(U" \t ").empty());
  EXPECT_EQ(spaced_delta(Words{U"of", U"present"}), U" of present");
  EXPECT_EQ(join_words(Words{U"of", U"present"}), U"of present");
  // No words give an empty string, not a lone space, so appending the result changes nothing.
  EXPECT_EQ(spaced_delta(Words{}), U"");
}

}  // namespace
}  // namespace corvane

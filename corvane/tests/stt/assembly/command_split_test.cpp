/*
 * Checks that a piece of text is cut so that each spoken command stands in a segment of its own,
 * with the ordinary words before and after it in theirs. Matching works on normalised words, while
 * the segments keep the spelling and punctuation of the input.
 */
#include "corvane/stt/assembly/command_split.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "corvane/stt/assembly/command_holdback.h"
#include "corvane/tests/stt/assembly/words_fixture.h"

namespace corvane {
namespace {

using namespace assembly;
using test::u32;
using test::utf8;

std::vector<std::string> split(const char* text, const CommandPhraseTable& table) {
  std::vector<std::string> out;
  // Segments are turned into UTF-8 so that they can be compared with the plain literals of the
  // table.
  for (const auto& segment : split_at_command_boundaries(u32(text), table.phrases)) out.push_back(utf8(segment));
  return out;
}

TEST(CommandSplit, EveryRegisteredPhraseBecomesItsOwnSegment) {
  const std::vector<std::u32string> phrases{U"new line", U"next line", U"new paragraph", U"go to",
                                            U"go to end", U"go to end of line", U"start numbered list"};
  const CommandPhraseTable table = CommandPhraseTable::build(phrases);
  struct Case {
    const char* text;
    std::vector<std::string> segments;
  };
  // The longest registered phrase wins, but just as far as the words match: "go to end of the day"
  // gives "go to end" and leaves "of the day". Text of several words is rebuilt with single spaces
  // and a leading one, while a lone word or blank text comes back as it was. "new-line" is one
  // word, so it does not match the two-word phrase.
  const std::vector<Case> cases{
      {" and tone. next line review of systems", {" and tone.", " next line", " review of systems"}},
      {" new paragraph review of", {" new paragraph", " review of"}},
      {" review of systems", {" review of systems"}},
      {"review  of   systems", {" review of systems"}},
      {" start numbered list. New paragraph. Next line", {" start numbered list.", " New paragraph.", " Next line"}},
      {" new line new line", {" new line", " new line"}},
      {" Go to end of line.", {" Go to end of line."}},
      {" go to end of the day", {" go to end", " of the day"}},
      {" go to the plan", {" go to", " the plan"}},
      {" she said new", {" she said new"}},
      {"word", {"word"}},
      {" word", {" word"}},
      {"   ", {"   "}},
      {" she said new-line today", {" she said new-line today"}},
      {" Côlon then New, paragraph", {" Côlon then", " New, paragraph"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.text, table), c.segments) << c.text;
}

TEST(CommandSplit, WithoutPhrasesTheWordsAreOnlyRespaced) {
  const CommandPhraseTable none;
  // Even with no phrase to look for, the leading space is added and the double space reduced.
  EXPECT_EQ(split("review  of systems", none), (std::vector<std::string>{" review of systems"}));
  EXPECT_EQ(split(" new paragraph here", none), (std::vector<std::string>{" new paragraph here"}));
}

}  // namespace
}  // namespace corvane

// The rules shared with the re-casing after a command strip, and the
// helpers whose edges the processor's own rows do not reach.
#include "app/injection/transcript/chunk_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace app {
namespace {

const ChunkRuleSet& rules() { return ChunkRuleSet::shared(); }

TEST(ChunkRulesTest, SentenceStarts) {
  struct Case {
    const char* name;
    Text before;
    bool start;
  };
  const std::vector<Case> cases = {
      {"nothing", U"", true},
      {"only white space", U" \t\u00A0\u0085", true},
      {"a line break and spaces", U"Plan\n \t", true},
      {"CR alone", U"Plan\r", true},
      {"a hyphen marker", U"- ", true},
      {"a numbered marker on a later line", U"Plan\n 4)", true},
      {"a bullet", U"\u2022", true},
      {"a terminator and a space", U"Done! ", true},
      {"a terminator before a line separator", U"Done?\u2028", true},
      {"a word", U"Pain is", false},
      {"a colon", U"Plan:", false},
      {"a hyphen inside a line", U"well- ", false},
      {"a line separator is no line break", U"Plan\u2028", false},
      {"a number without its marker", U"Plan\n4", false},
  };
  for (const Case& c : cases) EXPECT_EQ(rules().isSentenceStart(c.before), c.start) << c.name;
}

TEST(ChunkRulesTest, LineBreakOpenings) {
  struct Case {
    const char* name;
    Text text;
    bool startsWithBreak;
    bool opensWithBreak;
  };
  const std::vector<Case> cases = {
      {"a break", U"\nNext", true, true},
      {"spaces, periods, then a break", U" .\t.\r\nNext", true, true},
      {"a non-breaking space before the break", U"\u00A0\nNext", false, true},
      {"a line separator is skipped, not a break", U"\u2028Next", false, false},
      {"a word first", U"Next\n", false, false},
      {"nothing", U"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rules().startsWithLineBreak(c.text), c.startsWithBreak) << c.name;
    EXPECT_EQ(opensWithLineBreak(c.text), c.opensWithBreak) << c.name;
  }
}

TEST(ChunkRulesTest, Capitalisation) {
  struct Case {
    const char* name;
    Text text;
    Text capitalized;
  };
  const std::vector<Case> cases = {
      {"a plain word", U"pain", U"Pain"},
      {"past quotes, brackets and periods", U" \n\"([{. pain", U" \n\"([{. Pain"},
      {"already upper case", U"Pain", U"Pain"},
      {"a digit first", U"2 tablets", U"2 tablets"},
      {"a dash first", U"- pain", U"- pain"},
      {"a unit word", U"mmhg", U"mmhg"},
      {"a unit word in another case", U"mMHg", U"mMHg"},
      {"a TNM stage", U"ypT1miN0", U"ypT1miN0"},
      {"a TNM stage with a comma", U"cTis, N1", U"cTis, N1"},
      {"not a TNM stage", U"pt5", U"Pt5"},
      {"a non-ASCII letter", U"\u00E9tat", U"\u00C9tat"},
      {"a letter with a combining mark", U"e\u0301tat", U"E\u0301tat"},
      {"nothing", U"", U""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toUtf8(rules().capitalizeFirstLetter(c.text)), toUtf8(c.capitalized)) << c.name;
  }
}

TEST(ChunkRulesTest, Recasing) {
  struct Case {
    const char* name;
    Text text;
    Text before;
    Text recased;
  };
  const std::vector<Case> cases = {
      {"after a sentence", U" pain", U"Done.", U" Pain"},
      {"a doubled space goes", U" pain", U"Done. ", U"Pain"},
      {"after a list marker", U"\tpain", U"1.\t", U"Pain"},
      {"mid-sentence, a break in the text", U" \nnext", U"Pain", U" \nNext"},
      {"mid-sentence", U" pain", U"Severe", U" pain"},
      {"mid-sentence, spaces meet", U" pain", U"Severe ", U"pain"},
  };
  for (const Case& c : cases) EXPECT_EQ(toUtf8(rules().recaseChunk(c.text, c.before)), toUtf8(c.recased)) << c.name;
}

TEST(ChunkRulesTest, LoweringTheFirstWord) {
  struct Case {
    const char* name;
    Text text;
    LoweredWords words;
    Text lowered;
  };
  const std::vector<Case> cases = {
      {"any word", U" Patient", LoweredWords::any, U" patient"},
      {"past non-letters", U"(2) Severe", LoweredWords::any, U"(2) severe"},
      {"one letter stays", U"A patient", LoweredWords::any, U"A patient"},
      {"an acronym stays", U"NSAID", LoweredWords::any, U"NSAID"},
      {"mixed case stays", U"McDonald", LoweredWords::any, U"McDonald"},
      {"a continuation word", U"With food", LoweredWords::continuationOnly, U"with food"},
      {"not a continuation word", U"Patient", LoweredWords::continuationOnly, U"Patient"},
      {"no ASCII letter", U"\u00C9tat", LoweredWords::any, U"\u00C9tat"},
  };
  for (const Case& c : cases) EXPECT_EQ(toUtf8(lowerFirstWord(c.text, c.words)), toUtf8(c.lowered)) << c.name;
}

TEST(ChunkRulesTest, SpacesBeforeTheChunk) {
  struct Case {
    const char* name;
    Text chunk;
    Text before;
    bool space;
  };
  const std::vector<Case> cases = {
      {"after a word", U"pain", U"Severe", true},
      {"after nothing", U"pain", U"", false},
      {"after a slash", U"day", U"mg/", false},
      {"after an em dash", U"then", U"Wait\u2014", false},
      {"after a lone quote", U"fine", U"'", false},
      {"after a quote that opens a bracket's text", U"fine", U"(\"", false},
      {"after a closing quote", U"and", U"said 'fine'", true},
      {"before a percent sign", U"% of cases", U"50", false},
      {"before a degree sign", U"\u00B0C", U"37", false},
      {"before a line separator", U"\u2028next", U"Pain", false},
  };
  for (const Case& c : cases) EXPECT_EQ(needsSpace(c.chunk, c.before), c.space) << c.name;
}

TEST(ChunkRulesTest, TighteningAtALineStart) {
  // A line's first space before punctuation stays; the rest go.
  EXPECT_EQ(toUtf8(tightenSpacing(U"Plan\n   , next")), "Plan\n , next");
  EXPECT_EQ(toUtf8(tightenSpacing(U"Plan\n , next")), "Plan\n , next");
  EXPECT_EQ(toUtf8(tightenSpacing(U"Plan \t, next")), "Plan, next");
}

TEST(ChunkRulesTest, TwoWords) {
  struct Case {
    const char* name;
    Text text;
    bool twoWords;
  };
  const std::vector<Case> cases = {
      {"two words", U"THE PATIENT", true},
      {"across a line break", U"THE\nPATIENT", true},
      {"a later line", U"1\nTHE PATIENT", true},
      {"one word", U"NSAID", false},
      {"a word and a number", U"PT 2", false},
      {"a break before the white space", U"A\u2028- B", false},
      {"a break inside the white space", U"A \u2028 B", true},
  };
  for (const Case& c : cases) EXPECT_EQ(holdsTwoWords(c.text), c.twoWords) << c.name;
}

}  // namespace
}  // namespace app

#include "app/voice_actions/matching/command_phrase_matcher.h"

#include <gtest/gtest.h>

#include "app/voice_actions/matching/voice_command_rules.h"

namespace app {
namespace {

struct PhraseCase {
  const char* name;
  const char32_t* text;
  // Empty: no command at all.
  const char32_t* trigger;
  const char32_t* before;
  const char32_t* after;
};

class PhraseMatchTest : public testing::TestWithParam<PhraseCase> {};

TEST_P(PhraseMatchTest, FindsTheBestCommand) {
  const PhraseCase& c = GetParam();
  const CommandPhraseMatcher matcher([] { return false; });
  const auto match = matcher.findBestMatch(c.text);
  if (TextView{c.trigger}.empty()) {
    EXPECT_FALSE(match) << toUtf8(match->command->trigger);
    return;
  }
  ASSERT_TRUE(match);
  EXPECT_EQ(match->command->trigger, TextView{c.trigger});
  EXPECT_EQ(match->textBefore, c.before);
  EXPECT_EQ(match->textAfter, c.after);
  EXPECT_FALSE(match->crossChunk);
  EXPECT_EQ(match->lookbackConsumed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Phrases, PhraseMatchTest,
    testing::Values(PhraseCase{"CommaBetweenWords", U"hello, comma, world", U"comma", U"hello", U" world"},
                    PhraseCase{"NextLine", U"next line", U"next line", U"", U""},
                    PhraseCase{"NextLineRunTogether", U"nextline", U"next line", U"", U""},
                    PhraseCase{"NextLineHyphened", U"next-line", U"next line", U"", U""},
                    PhraseCase{"NextLinesIsNoWord", U"next lines", U"", U"", U""},
                    PhraseCase{"DollarsAfterNumber", U"it costs 5 dollars", U"dollars", U"it costs 5", U""},
                    PhraseCase{"DollarsWithoutNumber", U"dollars for you", U"", U"", U""},
                    // "percent" is also "per cent" run together: the longer
                    // trigger at the same start, with the same sign.
                    PhraseCase{"PercentAfterNumber", U"50 percent", U"per cent", U"50", U""},
                    PhraseCase{"PercentWithoutNumber", U"a percent", U"", U"", U""},
                    PhraseCase{"PercentSignIsLonger", U"50 percent sign", U"percent sign", U"50", U""},
                    PhraseCase{"ColonBetweenNumbers", U"10 colon 30", U"colon", U"10", U"30"},
                    PhraseCase{"ColonSqueezed", U"10colon30", U"colon", U"10", U"30"},
                    PhraseCase{"ColonAfterWord", U"note colon", U"", U"", U""},
                    PhraseCase{"InsertColonAnywhere", U"note insert colon here", U"insert colon", U"note",
                               U" here"},
                    PhraseCase{"OverBetweenNumbers", U"3 over 4", U"over", U"3", U"4"},
                    PhraseCase{"OverAsWord", U"over there", U"", U"", U""},
                    PhraseCase{"PointBetweenNumbers", U"2 point 5", U"", U"", U""},
                    PhraseCase{"PointAlone", U"the point is", U"", U"", U""},
                    PhraseCase{"OpenParenthesis", U"see open parenthesis note", U"open parenthesis", U"see",
                               U" note"},
                    PhraseCase{"OnlyTheFirstColonIsExamined", U"note colon, 10 colon 30", U"", U"", U""},
                    PhraseCase{"EarliestWins", U"one comma two period", U"comma", U"one", U" two period"},
                    PhraseCase{"CaseDoesNotMatter", U"Scratch That", U"scratch that", U"", U""},
                    PhraseCase{"GapKeptAfterReplacement", U"new line line two", U"new line", U"", U" line two"},
                    PhraseCase{"Empty", U"", U"", U"", U""},
                    PhraseCase{"MarksOnly", U".,;", U"", U"", U""},
                    PhraseCase{"InsideAWord", U"commander", U"", U"", U""},
                    PhraseCase{"Braces", U"{{comma}}", U"comma", U"{{", U""},
                    PhraseCase{"OtherScript", U"привет comma мир", U"comma", U"привет", U" мир"}),
    [](const auto& info) { return info.param.name; });

TEST(CommandPhraseMatcherTest, ShorterTriggerInsideALongerCommandIsRefused) {
  const CommandPhraseMatcher matcher([] { return false; });
  const auto& defs = matcher.definitions();
  const auto parenthesis = std::find_if(defs.begin(), defs.end(), [](auto* r) { return r->trigger == U"parenthesis"; });
  ASSERT_NE(parenthesis, defs.end());
  const TextView text = U"open parenthesis";
  EXPECT_FALSE(matcher.acceptsContext(**parenthesis, text, 5, text.size(), false));
  EXPECT_TRUE(matcher.acceptsContext(**parenthesis, U"a parenthesis", 2, 13, false));
}

TEST(CommandPhraseMatcherTest, MacroScopedCommandNeedsATrackedMacro) {
  bool tracked = false;
  const CommandPhraseMatcher matcher([&] { return tracked; });
  EXPECT_FALSE(matcher.findBestMatch(U"except all fields"));
  tracked = true;
  const auto match = matcher.findBestMatch(U"except all fields");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->command->action, VoiceCommandAction::acceptAllPlaceholders);
  EXPECT_FALSE(matcher.findBestMatch(U"except all fields", false));
}

TEST(CommandPhraseMatcherTest, MarksBetweenDigitsJoinTheNextChunk) {
  const CommandPhraseMatcher matcher([] { return false; });
  EXPECT_TRUE(matcher.findBestMatch(U"10 colon 30")->joinsDigits());
  EXPECT_FALSE(matcher.findBestMatch(U"hello comma world")->joinsDigits());
  EXPECT_FALSE(matcher.findBestMatch(U"insert colon here")->joinsDigits());
}

TEST(CommandPhraseMatcherTest, LongCommitFindsItsCommand) {
  Text text;
  for (int i = 0; i < 1000; ++i) text += U"word word ";
  text += U"comma end";
  const CommandPhraseMatcher matcher([] { return false; });
  const auto match = matcher.findBestMatch(text);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->command->trigger, TextView{U"comma"});
  EXPECT_EQ(match->textAfter, U" end");
}

// Across commits: the held words "please select the" / "go to", the
// current commit after them.
struct AcrossCase {
  const char* name;
  const char32_t* held;
  const char32_t* commit;
  const char32_t* trigger;
  bool crossChunk;
  std::int64_t consumed;
  std::optional<Text> lookbackText;
  const char32_t* before;
  const char32_t* after;
};

class AcrossChunksTest : public testing::TestWithParam<AcrossCase> {};

TEST_P(AcrossChunksTest, MapsTheMatchIntoTheCommit) {
  const AcrossCase& c = GetParam();
  CommandLookbackBuffer buffer;
  buffer.joinWithHeld(U"x");
  buffer.recordTail(U"x", Text{c.held});
  const CommandLookbackText lookback = buffer.joinWithHeld(c.commit);
  const CommandPhraseMatcher matcher([] { return false; });
  const auto match = matcher.findBestMatchAcrossChunks(lookback);
  if (TextView{c.trigger}.empty()) {
    EXPECT_FALSE(match) << toUtf8(match->command->trigger);
    return;
  }
  ASSERT_TRUE(match);
  EXPECT_EQ(match->command->trigger, TextView{c.trigger});
  EXPECT_EQ(match->crossChunk, c.crossChunk);
  EXPECT_EQ(match->lookbackConsumed, c.consumed);
  EXPECT_EQ(match->lookbackText, c.lookbackText);
  EXPECT_EQ(match->textBefore, c.before);
  EXPECT_EQ(match->textAfter, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Lookback, AcrossChunksTest,
    testing::Values(
        AcrossCase{"Crossing", U"and then scratch", U"that please", U"scratch that", true, 8, Text{U"scratch "}, U"",
                   U"please"},
        AcrossCase{"HeldMarksDoNotBreakThePhrase", U"the new.", U"line here", U"new line", true, 5, Text{U"new. "},
                   U"", U" here"},
        AcrossCase{"InsideTheCommit", U"some words", U"hello comma world", U"comma", false, 0, std::nullopt,
                   U"hello", U" world"},
        AcrossCase{"WhollyHeldIsNeverReported", U"one comma two", U"three four", U"", false, 0, std::nullopt, U"",
                   U""},
        AcrossCase{"CrossingBeatsAnEarlierInside", U"hello next", U"line then comma", U"next line", true, 5,
                   Text{U"next "}, U"", U"then comma"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace app

#include "app/voice_actions/matching/macro_trigger_matcher.h"

#include <gtest/gtest.h>

namespace app {
namespace {

Macro blockMacro(const char32_t* trigger, const char32_t* name = U"") {
  return Macro({.name = *name ? Text{name} : Text{trigger}, .text = U"Line one\nLine two", .audioTrigger = trigger});
}

Macro inlineMacro(const char32_t* trigger, const char32_t* text = U"inserted") {
  return Macro({.name = trigger, .text = text, .audioTrigger = trigger});
}

struct TriggerCase {
  const char* name;
  List<Macro> macros;
  const char32_t* text;
  // Empty: no match.
  const char32_t* macroName;
  const char32_t* before;
  const char32_t* after;
};

class MacroTriggerTest : public testing::TestWithParam<TriggerCase> {};

TEST_P(MacroTriggerTest, FindsTheTrigger) {
  const TriggerCase& c = GetParam();
  const auto match = matchMacroTrigger(c.text, c.macros);
  if (TextView{c.macroName}.empty()) {
    EXPECT_FALSE(match) << toUtf8((*match)->macro->name);
    return;
  }
  ASSERT_TRUE(match);
  EXPECT_EQ((*match)->macro->name, c.macroName);
  EXPECT_EQ((*match)->textBefore, c.before);
  EXPECT_EQ((*match)->textAfter, c.after);
  EXPECT_FALSE((*match)->crossChunk);
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, MacroTriggerTest,
    testing::Values(
        TriggerCase{"ListOrderWins", {blockMacro(U"normal exam"), blockMacro(U"exam")},
                    U"patient has a normal exam today", U"normal exam", U"patient has a", U"today"},
        TriggerCase{"ListOrderWinsReversed", {blockMacro(U"exam"), blockMacro(U"normal exam")},
                    U"patient has a normal exam today", U"exam", U"patient has a normal", U"today"},
        TriggerCase{"PunctuationAndCaseIgnored", {blockMacro(U"chest x-ray normal")}, U"Chest X ray, normal. Next",
                    U"chest x-ray normal", U"", U"Next"},
        TriggerCase{"WordsRunTogether", {blockMacro(U"chest x-ray normal")}, U"chest xray normal", U"chest x-ray normal",
                    U"", U""},
        TriggerCase{"FirstWordRunIntoTheNext", {blockMacro(U"chest x-ray normal")}, U"Seen. Chestxray normal",
                    U"chest x-ray normal", U"Seen.", U""},
        TriggerCase{"FirstWordNotAtAWordStart", {blockMacro(U"chest x-ray normal")}, U"Seen. Bigchest xray normal",
                    U"", U"", U""},
        TriggerCase{"FirstWordWithAMark", {blockMacro(U"t-cell count low")}, U"the T-cell count low again",
                    U"t-cell count low", U"the", U"again"},
        TriggerCase{"SoundAlike", {blockMacro(U"left knee pain")}, U"patient has lefft nee pain", U"left knee pain",
                    U"patient has", U""},
        // "pericarditis" and "pericardial" share their first four sounds
        // and are close in spelling; they still sound different.
        TriggerCase{"LongWordsApartAfterTheirFirstSounds", {blockMacro(U"pericardial effusion noted")},
                    U"pericarditis effusion noted", U"", U"", U""},
        TriggerCase{"OneWordWrongOfThree", {blockMacro(U"left knee pain")}, U"left knee rash", U"", U"", U""},
        TriggerCase{"TwoWordsNeverFuzzy", {blockMacro(U"knee pain")}, U"nee pain", U"", U"", U""},
        // Two triggers scoring 0.9 and 1.0 are too close to tell apart in
        // either list order: the window a better one displaces stays the
        // second best.
        TriggerCase{"ABetterLaterWindowIsStillAmbiguous",
                    {blockMacro(U"one two three four five six seven eight nine zebra", U"a"),
                     blockMacro(U"one two three four five six seven eight nine ten", U"b")},
                    U"one two three four five six seven eight nine tenn", U"", U"", U""},
        TriggerCase{"ABetterEarlierWindowIsAmbiguous",
                    {blockMacro(U"one two three four five six seven eight nine ten", U"b"),
                     blockMacro(U"one two three four five six seven eight nine zebra", U"a")},
                    U"one two three four five six seven eight nine tenn", U"", U"", U""},
        // Far enough ahead of the displaced one, the better window is clear.
        TriggerCase{"ABetterLaterWindowFarAheadIsClear",
                    {blockMacro(U"one two three four five six seven zebra yak wolf", U"a"),
                     blockMacro(U"one two three four five six seven eight nine ten", U"b")},
                    U"one two three four five six seven eight nine tenn", U"b", U"", U""},
        TriggerCase{"TwoPerfectWindowsAreAmbiguous",
                    {blockMacro(U"left knee pain", U"a"), blockMacro(U"left knee pain", U"b")},
                    U"lefft knee pain", U"", U"", U""},
        TriggerCase{"EmptyTriggerFallsBackToName", {Macro({.name = U"knee exam", .text = U"a\nb"})},
                    U"add knee exam", U"knee exam", U"add", U""},
        TriggerCase{"NoWordsNeverMatch", {Macro({.text = U"a\nb"})}, U"anything at all", U"", U"", U""},
        TriggerCase{"PunctuationOnlyTrigger", {blockMacro(U"?!")}, U"what ?! now", U"", U"", U""},
        TriggerCase{"InsideAWord", {blockMacro(U"exam")}, U"examination", U"", U"", U""},
        TriggerCase{"InlineMacroIsNotABlockCandidate", {inlineMacro(U"normal exam")}, U"normal exam", U"", U"",
                    U""},
        TriggerCase{"LeadingMarksAfterGo", {blockMacro(U"normal exam")}, U"normal exam... ,then", U"normal exam",
                    U"", U"then"}),
    [](const auto& info) { return info.param.name; });

TEST(MacroTriggerMatcherTest, PlainMacros) {
  EXPECT_TRUE(isPlainMacro(inlineMacro(U"a", U"one line")));
  EXPECT_TRUE(isPlainMacro(inlineMacro(U"a", U"only {{ opening")));
  EXPECT_FALSE(isPlainMacro(inlineMacro(U"a", U"a {{field}} b")));
  EXPECT_FALSE(isPlainMacro(inlineMacro(U"a", U"two\rlines")));
  // The original body decides.
  EXPECT_FALSE(isPlainMacro(Macro({.text = U"plain", .originalText = Text{U"a\nb"}})));
  const auto match = matchMacroTrigger(U"say only open here", {inlineMacro(U"only open", U"x {{ y")},
                                       {.inlineOnly = true});
  ASSERT_TRUE(match);
  EXPECT_EQ((*match)->textAfter, U"here");
}

TEST(MacroTriggerMatcherTest, WholeText) {
  const List<Macro> macros{blockMacro(U"normal exam")};
  for (const char32_t* text : {U"Normal exam.", U"normalexam", U"NORMAL  EXAM"}) {
    EXPECT_TRUE(matchMacroTrigger(text, macros, {.wholeText = true})) << toUtf8(text);
  }
  EXPECT_FALSE(matchMacroTrigger(U"a normal exam", macros, {.wholeText = true}));
  EXPECT_FALSE(matchMacroTrigger(U"", {Macro({.text = U"a\nb"})}, {.wholeText = true}));
}

TEST(MacroTriggerMatcherTest, ManyMacrosKeepListOrder) {
  std::vector<Macro> many;
  for (int i = 0; i < 500; ++i) many.push_back(blockMacro(toText("macro " + std::to_string(i)).c_str()));
  const List<Macro> macros(std::move(many));
  const auto match = matchMacroTrigger(U"then macro 499 now", macros);
  ASSERT_TRUE(match);
  EXPECT_EQ((*match)->macro->name, U"macro 499");
}

TEST(MacroTriggerMatcherTest, AcrossChunks) {
  CommandLookbackBuffer buffer;
  buffer.joinWithHeld(U"x");
  buffer.recordTail(U"x", Text{U"she has a normal"});
  const CommandLookbackText lookback = buffer.joinWithHeld(U"exam today");
  // Reversed list order: the longer trigger still comes first across
  // commits.
  const List<Macro> macros{blockMacro(U"exam"), blockMacro(U"normal exam")};
  const auto match = matchMacroTriggerAcrossChunks(lookback, macros);
  ASSERT_TRUE(match);
  EXPECT_EQ((*match)->macro->name, U"normal exam");
  EXPECT_TRUE((*match)->crossChunk);
  EXPECT_EQ((*match)->lookbackConsumed, 7);
  EXPECT_EQ((*match)->lookbackText, U"normal ");
  EXPECT_EQ((*match)->textBefore, U"");
  EXPECT_EQ((*match)->textAfter, U"today");

  // Wholly in the held words: ignored, and the candidate with it, even when
  // the trigger comes again in this commit.
  EXPECT_FALSE(matchMacroTriggerAcrossChunks(lookback, {blockMacro(U"has a")}));
  const CommandLookbackText again = buffer.joinWithHeld(U"and has a cough");
  EXPECT_FALSE(matchMacroTriggerAcrossChunks(again, {blockMacro(U"has a")}));
  const auto inside = matchMacroTriggerAcrossChunks(lookback, {blockMacro(U"today")});
  ASSERT_TRUE(inside);
  EXPECT_FALSE((*inside)->crossChunk);
  EXPECT_EQ((*inside)->textBefore, U"exam");
}

TEST(MacroTriggerMatcherTest, OptimalStringAlignmentDistance) {
  struct Case {
    const char32_t* a;
    const char32_t* b;
    std::size_t distance;
  };
  for (const auto& c : {Case{U"", U"abc", 3}, Case{U"abc", U"abc", 0}, Case{U"abc", U"acb", 1},
                        Case{U"ca", U"abc", 3}, Case{U"kitten", U"sitting", 3}}) {
    EXPECT_EQ(optimalStringAlignmentDistance(c.a, c.b), c.distance) << toUtf8(c.a) << " " << toUtf8(c.b);
  }
}

}  // namespace
}  // namespace app
